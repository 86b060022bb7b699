// A capture file (.nam) as the AMP page, a rig load and a session restore prepare it: refused
// with a message, or a model that plays finite audio at a supported rate.
#include "engines/capture/NamSlot.h"
#include "fuzz/FuzzHarness.h"

#include <cmath>
#include <vector>

const char* const virnFuzzName = "capture";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    static virn::NamSlot slot;
    static const bool prepared = [] {
        slot.prepare(48000.0, 256);
        return true;
    }();
    juce::ignoreUnused(prepared);

    const auto file = virn::fuzz::writeInput(data, size, "capture.nam");
    virn::NamSlot::Prepared p;
    slot.prepareCapture(p, file);
    if (p.model == nullptr)
    {
        require(p.error.isNotEmpty(), "refused without a message");
        virn::fuzz::note("refused: " + p.error);
        return;
    }
    require(p.error.isEmpty(), "loaded with an error: " + p.error);
    const auto& info = p.info;
    require(info.sampleRate >= 8000.0 && info.sampleRate <= 384000.0,
            "loaded at a rate of " + juce::String(info.sampleRate));
    require(std::isfinite(p.model->loudnessGain) && p.model->loudnessGain > 0.0f,
            "loudness gain " + juce::String(p.model->loudnessGain));
    require(std::isfinite(p.model->inputLevelDbu), "input level not finite");
    require(p.model->latency >= 0, "negative latency");

    std::vector<float> in(256), out(256);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.05f * float(i));
    p.model->run(in.data(), out.data(), int(in.size()));
    for (float s : out)
        require(std::isfinite(s), "plays a sample that is not finite");
    virn::fuzz::note("loaded at " + juce::String(info.sampleRate) + " Hz");
}
