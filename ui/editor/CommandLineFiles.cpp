#include "ui/editor/CommandLineFiles.h"

#include "ui/editor/VirnEditor.h"

namespace virn::ui
{

namespace
{
juce::String qualifyingPath(const juce::String& token)
{
    const auto text = token.trim().unquoted();
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return {};
    const juce::File file(text);
    const auto path = file.getFullPathName();
    if (path.isEmpty() || !file.existsAsFile() || !file.hasFileExtension("virnrig;virnpreset"))
        return {};
    return path;
}
} // namespace

juce::StringArray findCommandLineFiles(const juce::String& commandLine)
{
    juce::StringArray found;
    for (const auto& token : juce::StringArray::fromTokens(commandLine, " \n\r\t", "\""))
        if (const auto path = qualifyingPath(token); path.isNotEmpty())
            found.add(path);
    if (found.isEmpty())
        if (const auto path = qualifyingPath(commandLine); path.isNotEmpty())
            found.add(path);
    return found;
}

bool commandLineNamesRigOrPreset(const juce::String& commandLine)
{
    return commandLine.containsIgnoreCase(".virnrig") || commandLine.containsIgnoreCase(".virnpreset");
}

void virnStandaloneOpenFiles(const juce::String& commandLine)
{
    for (const auto& path : findCommandLineFiles(commandLine))
    {
        if (VirnEditor::openFileHandler())
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            if (mm == nullptr || mm->hasStopMessageBeenSent())
                continue;
            juce::MessageManager::callAsync([file = juce::File(path)] {
                if (auto& handler = VirnEditor::openFileHandler())
                    handler(file);
            });
        }
        else
        {
            VirnEditor::pendingOpenFiles().addIfNotAlreadyThere(path);
        }
    }
}

} // namespace virn::ui
