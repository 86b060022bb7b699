#include "storage/WholeFile.h"

#include "storage/PlainFile.h"

namespace virn
{

namespace
{
template <typename Write> bool replaceThrough(const juce::File& target, Write&& write)
{
    // Hidden, as the framework's own replace makes it: a file left by a crash is no rig in a list.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    juce::int64 expected = 0;
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !write(out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
        expected = out.getPosition();
    }
    // A write cut short by the disk sets no error in the stream; only the length shows it.
    return temp.getFile().getSize() == expected && temp.overwriteTargetFileWithTemporary();
}
} // namespace

bool replaceFileWhole(const juce::File& target, const void* data, size_t size)
{
    return replaceThrough(target, [&](juce::OutputStream& out) { return size == 0 || out.write(data, size); });
}

bool replaceFileWithText(const juce::File& target, const juce::String& text)
{
    return replaceThrough(target, [&](juce::OutputStream& out) { return out.writeText(text, false, false, "\r\n"); });
}

bool copyFileWhole(const juce::File& source, const juce::File& target)
{
    // A pipe or a device would hold the copy in its open, or never end it.
    if (!isPlainFile(source))
        return false;
    juce::FileInputStream in(source);
    if (!in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    return replaceThrough(target, [&](juce::OutputStream& out) { return out.writeFromInputStream(in, -1) == size; });
}

bool isWholeFileTemporary(const juce::File& file)
{
    // The framework's form: a full stop, the target's name, "_temp" and hex digits, the target's
    // extension. The player's own names never start with a full stop.
    const auto name = file.getFileNameWithoutExtension();
    const int mark = name.lastIndexOf("_temp");
    if (!name.startsWithChar('.') || mark < 1)
        return false;
    const auto digits = name.substring(mark + 5);
    return digits.isNotEmpty() && digits.containsOnly("0123456789abcdefABCDEF");
}

} // namespace virn
