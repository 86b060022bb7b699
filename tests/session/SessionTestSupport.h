#pragma once

#include <juce_core/juce_core.h>

namespace virn::test
{

// A scratch folder of its own per test, removed afterwards.
struct ScratchFolder
{
    ScratchFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("virn-session-tests")
                     .getChildFile(juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& relative, const juce::String& content) const
    {
        auto f = folder.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(content);
        return f;
    }

    juce::File folder;
};

// Every file below a folder, as paths relative to it.
inline juce::StringArray allFilesBelow(const juce::File& root)
{
    juce::StringArray list;
    for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFiles))
        list.add(entry.getFile().getRelativePathFrom(root));
    list.sort(false);
    return list;
}

} // namespace virn::test
