// The real VST3 bundle driven through its VST3 interfaces as a host like Ardour drives it:
// the bus arrangement agreed, then blocks whose channel counts may differ from it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include "Vst3BundleLoader.h"

#include <cmath>
#include <vector>

namespace
{

namespace Vst = Steinberg::Vst;
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocks = 120; // 1.28 s: past the start-up fade and the captures' settling

struct Case
{
    const char* name;
    int agreedIns, agreedOuts; // the arrangement the host asks for and the plug-in accepts
    int hostIns, hostOuts;     // the channels the host then passes in every block
};

struct Played
{
    bool agreed = false;
    std::vector<double> outRms; // per host output channel, over the last half second
};

Vst::SpeakerArrangement arrangement(int channels)
{
    return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

// Plays a 196 Hz tone on the first input channel (and a loud other tone on every input channel
// past the agreed ones, which must not be heard) through the bundle's own IAudioProcessor.
Played play(const Case& c)
{
    Played result;
    auto plugin = virn::test::loadVst3Bundle(rate, block);
    if (plugin == nullptr)
        return result;
    struct FindComponent final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { found = client.getIComponentPtr(); }
        Vst::IComponent* found = nullptr;
    } visitor;
    plugin->getExtensions(visitor);
    auto* component = visitor.found;
    Vst::IAudioProcessor* processor = nullptr;
    if (component == nullptr
        || component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor))
               != Steinberg::kResultOk)
        return result;

    auto in = arrangement(c.agreedIns);
    auto out = arrangement(c.agreedOuts);
    result.agreed = processor->setBusArrangements(&in, 1, &out, 1) == Steinberg::kResultTrue;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
    processor->setupProcessing(setup);
    component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    component->setActive(true);
    processor->setProcessing(true);

    std::vector<std::vector<float>> ins(size_t(c.hostIns), std::vector<float>(block));
    std::vector<std::vector<float>> outs(size_t(c.hostOuts), std::vector<float>(block));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& v : ins)
        inPtrs.push_back(v.data());
    for (auto& v : outs)
        outPtrs.push_back(v.data());
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = c.hostIns;
    inBus.channelBuffers32 = inPtrs.data();
    outBus.numChannels = c.hostOuts;
    outBus.channelBuffers32 = outPtrs.data();
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = block;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    std::vector<double> energy(size_t(c.hostOuts), 0.0);
    int counted = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = double(b * block + i) / rate;
            ins[0][size_t(i)] = float(0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * 196.0 * t));
            for (int ch = 1; ch < c.hostIns; ++ch)
                ins[size_t(ch)][size_t(i)] =
                    ch < c.agreedIns ? ins[0][size_t(i)]
                                     : float(0.9 * std::sin(2.0 * juce::MathConstants<double>::pi * 1500.0 * t));
        }
        for (auto& o : outs)
            std::fill(o.begin(), o.end(), 0.5f); // stale data a block must overwrite
        processor->process(data);
        if (b >= blocks - int(0.5 * rate / block))
        {
            for (int ch = 0; ch < c.hostOuts; ++ch)
                for (const float y : outs[size_t(ch)])
                    energy[size_t(ch)] += double(y) * y;
            counted += block;
        }
    }
    for (const double e : energy)
        result.outRms.push_back(std::sqrt(e / double(counted)));

    processor->setProcessing(false);
    component->setActive(false);
    processor->release();
    return result;
}

double db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// Ardour agrees to a mono input for a guitar track and then passes the two channels the bus
// info announced at load; other hosts pass fewer channels than agreed. Every such block plays
// the agreed channels (extra inputs ignored, missing ones silent), as loud as a block that
// matches the arrangement, never silence; an output channel past the agreed ones is cleared.
TEST(Vst3Bundle, PlaysTheAgreedChannelsWhateverCountTheHostPasses)
{
    const Case cases[] = {
        { "mono in, stereo out; host passes 2 in", 1, 2, 2, 2 },
        { "mono in, mono out; host passes 2 in, 2 out", 1, 1, 2, 2 },
        { "stereo in, stereo out; host passes 1 in", 2, 2, 1, 2 },
        { "stereo in, stereo out; host passes 2 in, 1 out", 2, 2, 2, 1 },
        { "mono in, stereo out; host passes 1 in, 3 out", 1, 2, 1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Case conforming { c.name, c.agreedIns, c.agreedOuts, c.agreedIns, c.agreedOuts };
        const auto reference = play(conforming);
        const auto played = play(c);
        ASSERT_TRUE(reference.agreed && played.agreed) << "the arrangement was refused";
        ASSERT_EQ(int(reference.outRms.size()), c.agreedOuts);
        for (int ch = 0; ch < c.agreedOuts; ++ch)
            EXPECT_GT(reference.outRms[size_t(ch)], 0.01) << "the conforming host hears the rig on " << ch;
        // In the stereo-in case the missing channel is silent where the reference carried the
        // tone twice; the chain plays its first input, so both match.
        for (int ch = 0; ch < std::min(c.agreedOuts, c.hostOuts); ++ch)
            EXPECT_NEAR(db(played.outRms[size_t(ch)]), db(reference.outRms[size_t(ch)]), 0.5) << "output " << ch;
        for (int ch = c.agreedOuts; ch < c.hostOuts; ++ch)
            EXPECT_EQ(played.outRms[size_t(ch)], 0.0) << "extra output " << ch << " is cleared";
    }
}

} // namespace
