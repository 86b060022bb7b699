#pragma once

#include "dsp/synth/ViolinBankZone.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace virn::dsp
{

// The violin multi-sample bank of the SOLO VIOLIN patch: a little-endian "VVLN" image (16-byte
// header, 28 zone records of 24 bytes, then 16-bit PCM) that is read in place; only the zone
// directory is copied out. An image is trusted only after read() has checked its header, its
// size against the header and the fixed sample count, and every zone's runs and loop against
// the data it really holds. No allocation; any thread.
struct ViolinBank
{
    static constexpr uint32_t magic = 0x4E4C5656u; // "VVLN" as a little-endian word
    static constexpr uint32_t version = 1;
    static constexpr uint32_t zoneCount = 28;
    static constexpr uint32_t sampleRate = 48000;
    static constexpr size_t headerBytes = 16;
    static constexpr size_t zoneBytes = 24;
    static constexpr size_t dataOffset = headerBytes + zoneBytes * zoneCount; // 688
    // The samples the player may address: the shipped bank's count, fixed rather than taken from
    // the directory, so an image must hold at least this many.
    static constexpr uint32_t sampleCount = 5054140;
    static constexpr size_t minimumBytes = dataOffset + size_t(sampleCount) * 2;

    enum class Verdict
    {
        accepted,
        missing,
        misaligned,
        shorterThanDirectory,
        wrongMagic,
        wrongVersion,
        wrongZoneCount,
        wrongSampleRate,
        shorterThanSampleCount,
        zoneRunOutsideData,
        zoneLoopOutsideRun,
    };

    using Zones = std::array<ViolinBankZone, zoneCount>;

    // Checks the image of size bytes and, when it is accepted, copies its directory into zones
    // (zones is left untouched otherwise). samples receives the first sample's address.
    static Verdict read(const void* image, size_t size, Zones& zones, const int16_t*& samples) noexcept;

    // A short English reason for a log line.
    static const char* describe(Verdict v) noexcept;
};

} // namespace virn::dsp
