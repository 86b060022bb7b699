// A cabinet IR file (wav, aiff, flac) read and conditioned as the CABINET page loads it:
// refused with a message, or a finite IR of at most ten seconds at a supported rate.
#include "engines/cab/CabIrFile.h"
#include "fuzz/FuzzHarness.h"

#include <cmath>

const char* const virnFuzzName = "ir-file";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto file = virn::fuzz::writeInput(data, size, "ir" + virn::fuzz::audioExtensionFor(data, size));
    const auto read = virn::readAndConditionCabIr(file);
    if (read.error.isNotEmpty())
    {
        require(read.ir.getNumSamples() == 0, "refused but kept samples");
        virn::fuzz::note("refused: " + read.error);
        return;
    }
    const auto& info = read.info;
    require(info.sampleRate >= 8000.0 && info.sampleRate <= 384000.0,
            "read at a rate of " + juce::String(info.sampleRate));
    require(read.ir.getNumSamples() > 0, "read an empty IR without a message");
    require(read.ir.getNumSamples() <= int(std::ceil(10.0 * info.sampleRate)) + 1,
            "read an IR longer than ten seconds");
    require(read.ir.getNumSamples() <= virn::fuzz::framesTheBytesCanHold(data, size, info.sampleRate, info.sampleRate),
            "read more frames than the file's bytes hold");
    require(std::isfinite(read.gain) && read.gain > 0.0f, "conditioning gain " + juce::String(read.gain));
    virn::fuzz::requireFinite(read.ir, "the IR");
    virn::fuzz::note("read " + juce::String(read.ir.getNumSamples()) + " samples");
}
