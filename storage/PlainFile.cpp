#include "storage/PlainFile.h"

#include "dsp/analysis/AudioFileCheck.h"

namespace virn
{

// The audio-file checks below this layer hold the one test.
bool isPlainFile(const juce::File& file) { return isRegularFile(file); }

bool liesWithin(const juce::File& file, const juce::File& folder)
{
    const auto path = file.getFullPathName();
#if JUCE_WINDOWS
    const bool rooted = (path.length() > 2 && path[1] == ':') || path.startsWith("\\\\");
#else
    const bool rooted = path.startsWithChar('/');
#endif
    return rooted && folder != juce::File() && file.isAChildOf(folder);
}

juce::String storedPathText(const juce::var& stored)
{
    const auto text = stored.toString();
    const auto chars = text.getCharPointer().lengthUpTo(size_t(kMaxStoredPathChars) + 1);
    return chars > size_t(kMaxStoredPathChars) ? juce::String() : text;
}

juce::File withExtensionFor(const juce::File& chosen, const juce::String& extension)
{
    const auto dotted = extension.startsWithChar('.') ? extension : "." + extension;
    const auto present = chosen.getFileExtension();
    if (present.isEmpty())
        return chosen.withFileExtension(dotted);
    // An extension holds a letter and no blank; what follows a last full stop otherwise is a
    // version number or the rest of a sentence.
    bool letter = false, blank = false;
    for (auto p = present.getCharPointer() + 1; !p.isEmpty(); ++p)
    {
        letter = letter || juce::CharacterFunctions::isLetter(*p);
        blank = blank || juce::CharacterFunctions::isWhitespace(*p);
    }
    const bool isExtension = present.length() == 1 || (letter && !blank);
    return isExtension ? chosen.withFileExtension(dotted) : chosen.getSiblingFile(chosen.getFileName() + dotted);
}

juce::File withNameExtension(const juce::File& chosen, const juce::String& extension)
{
    const auto dotted = extension.startsWithChar('.') ? extension : "." + extension;
    const auto fileName = chosen.getFileName();
    if (fileName.endsWithIgnoreCase(dotted) && fileName.length() > dotted.length())
        return chosen;
    // A last full stop typed on its own would stand beside the extension's.
    const auto stem = fileName.endsWithChar('.') ? fileName.dropLastCharacters(1) : fileName;
    return chosen.getSiblingFile(stem + dotted);
}

} // namespace virn
