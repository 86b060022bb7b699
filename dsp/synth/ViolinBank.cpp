/*
 * Validates a sample bank image held in memory and hands out its zone directory and a pointer to
 * its samples. Each check in read makes the next reads legal: size before header fields, header
 * before zones. Outputs are written only at the end, so a rejected image leaves both alone, and
 * describe turns the verdict into text.
 */
#include "dsp/synth/ViolinBank.h"

namespace virn::dsp
{

namespace
{
uint32_t u32At(const uint8_t* p) noexcept
{
    // Builds the value byte by byte, so neither host byte order nor alignment matters; the casts
    // precede the shifts to avoid overflowing a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A run of count samples from start lies inside the available samples (64-bit, no overflow).
bool runInside(uint32_t start, uint32_t count, uint64_t available) noexcept
{
    return uint64_t(start) + uint64_t(count) <= available;
}
} // namespace

ViolinBank::Verdict ViolinBank::read(const void* image, size_t size, Zones& zones, const int16_t*& samples) noexcept
{
    if (image == nullptr)
        return Verdict::missing;
    // The samples are read in place as 16-bit words.
    if ((reinterpret_cast<uintptr_t>(image) & 1u) != 0)
        return Verdict::misaligned;
    if (size < dataOffset)
        return Verdict::shorterThanDirectory;

    const auto* bytes = static_cast<const uint8_t*>(image);
    if (u32At(bytes) != magic)
        return Verdict::wrongMagic;
    if (u32At(bytes + 4) != version)
        return Verdict::wrongVersion;
    if (u32At(bytes + 8) != zoneCount)
        return Verdict::wrongZoneCount;
    if (u32At(bytes + 12) != sampleRate)
        return Verdict::wrongSampleRate;

    const uint64_t available = uint64_t(size - dataOffset) / 2;
    if (available < sampleCount)
        return Verdict::shorterThanSampleCount;

    Zones found {};
    for (uint32_t z = 0; z < zoneCount; ++z)
    {
        // Zone 27 starts at 16 + 27 * 24 = 664 and ends at 688, exactly dataOffset, so the early
        // size check covers the whole directory.
        const uint8_t* r = bytes + headerBytes + size_t(z) * zoneBytes;
        auto& zone = found[z];
        zone.layer = r[0];
        zone.rootNote = r[1];
        zone.leftStart = u32At(r + 4);
        zone.rightStart = u32At(r + 8);
        zone.loopStart = u32At(r + 12);
        zone.loopEnd = u32At(r + 16);
        zone.length = u32At(r + 20);
        if (zone.length == 0 || !runInside(zone.leftStart, zone.length, available)
            || !runInside(zone.rightStart, zone.length, available))
            return Verdict::zoneRunOutsideData;
        // loopEnd may equal length but the loop may not be empty: with length 1000, 400 to 1000
        // passes and 400 to 400 fails.
        if (zone.loopStart >= zone.loopEnd || zone.loopEnd > zone.length)
            return Verdict::zoneLoopOutsideRun;
    }
    zones = found;
    // Points into the image, which must outlive its use; an even address plus the even dataOffset
    // keeps the words aligned.
    samples = reinterpret_cast<const int16_t*>(bytes + dataOffset);
    return Verdict::accepted;
}

const char* ViolinBank::describe(Verdict v) noexcept
{
    switch (v)
    {
    case Verdict::accepted:
        return "accepted";
    case Verdict::missing:
        return "not embedded";
    case Verdict::misaligned:
        return "image not aligned for 16-bit samples";
    case Verdict::shorterThanDirectory:
        return "shorter than its header and zone directory";
    case Verdict::wrongMagic:
        return "not a VVLN image";
    case Verdict::wrongVersion:
        return "unknown version";
    case Verdict::wrongZoneCount:
        return "wrong zone count";
    case Verdict::wrongSampleRate:
        return "not recorded at 48 kHz";
    case Verdict::shorterThanSampleCount:
        return "holds fewer samples than the bank's sample count";
    case Verdict::zoneRunOutsideData:
        return "a zone's sample run lies outside the data";
    case Verdict::zoneLoopOutsideRun:
        return "a zone's loop lies outside its run";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

} // namespace virn::dsp
