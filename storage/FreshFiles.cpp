/*
 * Writes data under a name nobody else holds: an empty file claims the name first, then a finished
 * temporary file replaces it.
 */
#include "storage/FreshFiles.h"

#include <cerrno>
#include <cstdio>

namespace virn
{

bool claimNewFile(const juce::File& file)
{
    std::FILE* claimed = std::fopen(file.getFullPathName().toRawUTF8(), "wbx");
    if (claimed == nullptr)
        return false;
    std::fclose(claimed);
    return true;
}

juce::File claimFreshFile(const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    // With "a" and ".wav" this tries a.wav, a2.wav and so on to a1000.wav.
    for (int n = 1; n <= 1000; ++n)
    {
        const auto file = folder.getChildFile(n == 1 ? prefix + suffix : prefix + juce::String(n) + suffix);
        if (claimNewFile(file))
            return file;
        // Only a taken name is worth another number; other errors would just repeat.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

juce::File writeFreshFile(const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                          const void* data, size_t size)
{
    const auto file = claimFreshFile(folder, prefix, suffix);
    if (file == juce::File())
        return {};
    bool written = false;
    {
        juce::TemporaryFile temp(file);
        if (auto out = temp.getFile().createOutputStream())
        {
            written = out->write(data, size);
            // Closes the stream before the move, so buffered bytes are in the file.
            out.reset();
            written = written && temp.overwriteTargetFileWithTemporary();
        }
    }
    if (written && file.getSize() == juce::int64(size))
        return file;
    // The name was claimed above, so this removes our own file.
    file.deleteFile();
    return {};
}

} // namespace virn
