#include "ui/editor/CommandLineFiles.h"

#include "storage/BoundedXml.h"
#include "ui/editor/VirnEditor.h"

#include <cstring>

namespace virn::ui
{

namespace
{
// The absolute path of a rig or preset file a token names, when it exists (or, with `missing`,
// when it does not).
juce::String qualifyingPath(const juce::String& token, bool missing)
{
    const auto text = token.trim().unquoted();
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return {};
    const juce::File file(text);
    const auto path = file.getFullPathName();
    if (path.isEmpty() || !file.hasFileExtension("virnrig;virnpreset"))
        return {};
    if (missing ? file.exists() : !file.existsAsFile())
        return {};
    return path;
}

// A file name in another encoding than UTF-8 reaches the command line as bytes that are no
// UTF-8 text, and the framework's walk through such text trusts lead bytes: a quote or the end
// of the text after one is stepped over. Such a line is read as files are (Windows-1252), so
// that its file is named as not found instead of lost without a word.
juce::String readableLine(const juce::String& commandLine)
{
    const auto* raw = commandLine.toRawUTF8();
    const auto size = std::strlen(raw);
    if (isStrictUtf8(raw, size))
        return commandLine;
    try
    {
        juce::MemoryBlock bytes(raw, size);
        return textOfFileBytes(bytes);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

juce::StringArray findTokens(const juce::String& commandLine, bool missing)
{
    juce::StringArray found;
    for (const auto& token : juce::StringArray::fromTokens(commandLine, " \n\r\t", "\""))
        if (const auto path = qualifyingPath(token, missing); path.isNotEmpty())
            found.add(path);
    return found;
}

// The tokens of that kind; when no token names a rig or preset file at all, the whole line as
// one unquoted path with spaces.
juce::StringArray findFiles(const juce::String& given, bool missing)
{
    const auto commandLine = readableLine(given);
    auto found = findTokens(commandLine, missing);
    if (found.isEmpty() && findTokens(commandLine, !missing).isEmpty())
        if (const auto path = qualifyingPath(commandLine, missing); path.isNotEmpty())
            found.add(path);
    return found;
}
} // namespace

juce::StringArray findCommandLineFiles(const juce::String& commandLine) { return findFiles(commandLine, false); }

juce::StringArray findMissingCommandLineFiles(const juce::String& commandLine) { return findFiles(commandLine, true); }

bool commandLineNamesRigOrPreset(const juce::String& commandLine)
{
    return commandLine.containsIgnoreCase(".virnrig") || commandLine.containsIgnoreCase(".virnpreset");
}

void virnStandaloneOpenFiles(const juce::String& commandLine)
{
    auto paths = findCommandLineFiles(commandLine);
    paths.addArray(findMissingCommandLineFiles(commandLine));
    for (const auto& path : paths)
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
