#pragma once

// A fresh user data folder (VIRN_USER_DIR) under the test's temporary folder for as long as it
// lives; the variable goes back to unset and the folder is removed at the end.
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace virn::test
{

struct TempUserFolder
{
    TempUserFolder()
        : dir(juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("virn-user-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
        setenv("VIRN_USER_DIR", dir.getFullPathName().toRawUTF8(), 1);
    }
    ~TempUserFolder()
    {
        unsetenv("VIRN_USER_DIR");
        dir.deleteRecursively();
    }
    TempUserFolder(const TempUserFolder&) = delete;
    TempUserFolder& operator=(const TempUserFolder&) = delete;

    juce::File write(const juce::String& relative, const juce::MemoryBlock& bytes) const
    {
        const auto file = dir.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }
    juce::File writeText(const juce::String& relative, const juce::String& text) const
    {
        const auto file = dir.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    const juce::File dir;
};

// n bytes that do not compress: a fixed linear congruential sequence.
inline juce::MemoryBlock noiseBytes(size_t n, uint32_t seed = 12345)
{
    juce::MemoryBlock block(n);
    auto* p = static_cast<uint8_t*>(block.getData());
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        p[i] = uint8_t(seed >> 24);
    }
    return block;
}

} // namespace virn::test
