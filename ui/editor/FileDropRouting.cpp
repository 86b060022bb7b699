#include "ui/editor/FileDropRouting.h"

#include "storage/PlainFile.h"
#include "ui/panels/CaptureGearType.h"

namespace virn::ui
{

DropRoute dropRouteFor(const juce::File& file)
{
    if (file.hasFileExtension("virnrig"))
        return DropRoute::rigImport;
    if (file.hasFileExtension("virnpreset"))
        return DropRoute::presetFile;
    return DropRoute::offerToPages;
}

DropFallback dropFallbackFor(const juce::File& file, int pageCount)
{
    if (file.hasFileExtension("wav;aif;aiff;flac"))
        return { juce::jmin(pageCount, 3) - 1, { 0, 0 } };
    if (file.isDirectory())
        return { 0, { -1, -1 } };
    if (file.hasFileExtension("nam"))
    {
        const bool pedal = probeCaptureGearType(file) == "pedal";
        return { pedal ? juce::jmin(pageCount - 1, 1) : 0, { -1, -1 } };
    }
    return {};
}

bool presetHoldsSharedRig(const juce::File& file)
{
    // A pipe or a device under a preset's name would hold the window in its open or its read.
    if (!isPlainFile(file))
        return false;
    auto stream = file.createInputStream();
    if (stream == nullptr || !stream->openedOk())
        return false;
    // Eight lines, each read with a bound of its own, so one endless line cannot stall the drop.
    juce::String head;
    for (int line = 0; line < 8 && !stream->isExhausted(); ++line)
    {
        juce::MemoryOutputStream bytes;
        for (int n = 0; n < 64 * 1024 && !stream->isExhausted(); ++n)
        {
            const char c = stream->readByte();
            if (c == '\n')
                break;
            bytes.writeByte(c);
        }
        head += bytes.toString();
    }
    return head.contains("<VIRN_SHARE") || head.contains("<VIRN_RIG");
}

} // namespace virn::ui
