#pragma once

#include "ProcessorProbe.h"
#include "engines/capture/RovavuradNames.h"
#include "processor/VirnProcessor.h"
#include "storage/EmbeddedAssets.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChordSignals.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace virn::test
{

// Sets a parameter to a plain value the way a page or the host does.
inline void setPlain(VirnProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

inline float plain(VirnProcessor& p, const char* id)
{
    auto* raw = p.parameters.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : std::numeric_limits<float>::quiet_NaN();
}

// Plays a mono input, copied to both input channels, block by block; the output channels as
// played, left then right.
inline std::vector<std::vector<float>> playMonoInput(VirnProcessor& p, const std::vector<float>& input, int block)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out(2);
    for (size_t at = 0; at < input.size(); at += size_t(block))
    {
        for (int i = 0; i < block; ++i)
        {
            const float v = at + size_t(i) < input.size() ? input[at + size_t(i)] : 0.0f;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    return out;
}

// Lets the real message loop deliver what is pending (async updates, timers).
inline void pumpMessages(int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop in short slices until the condition holds or the time is up.
template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpMessages(10);
    }
    return true;
}

// Runs the message loop until the processor's asynchronous rig load has installed its files
// and answered.
inline bool waitForRigFiles(VirnProcessor& p, int timeoutMilliseconds = 60000)
{
    return pumpUntil([&p] { return !p.rigs().rigFilesPending(); }, timeoutMilliseconds);
}

// Does at once what the next guard-timer tick would: delivers the updates the audio thread
// flagged, then lets the message loop run.
inline void deliverAudioThreadWork(VirnProcessor& p, int milliseconds = 30)
{
    p.deliverAudioThreadUpdates();
    pumpMessages(milliseconds);
}

// A chain A prepared the way a host prepares it.
inline std::unique_ptr<VirnProcessor> makePrepared(double rate, int block)
{
    auto p = std::make_unique<VirnProcessor>(false);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

// The start rig levels itself with a rig trim and a left/right trim; tests that compare levels
// with the input take both out.
inline void neutraliseRigTrims(VirnProcessor& p)
{
    p.parameters.state.setProperty("rigTrimDb", 0.0, nullptr);
    p.parameters.state.setProperty("lrTrim", 0.0, nullptr);
    p.applyParamsToDsp();
}

// Empties the built-in amps' capture slots of both chains, so the built-in amps play their voicing
// model whatever content is embedded. A chain not prepared yet loads its captures first, so that
// its first preparation does not fill the slots again.
inline void playVoicingModels(VirnProcessor& p)
{
    for (auto* chain : { &p, p.getChainB() })
        if (chain != nullptr)
        {
            chain->captures().loadBuiltinAmpCapturesOnce();
            for (auto& slot : chain->builtinAmpSlots)
                slot.clear();
        }
}

// Runs blocks of a constant signal until the chain has faded in.
inline void playUntilOpen(VirnProcessor& p, int block, int maxBlocks = 200)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    auto internals = probe(p);
    for (int i = 0; i < maxBlocks && !(internals.chainFadeGain() >= 1.0f && !internals.chainFadeHold()); ++i)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
}

// Three plucked notes (G3, B3, D4) with four harmonics, loud enough to drive a high-gain amp,
// each ringing noteSeconds in turn, the phrase totalSeconds long.
inline std::vector<float> harmonicNotePhrase(double rate, double noteSeconds, double totalSeconds)
{
    std::vector<float> x(size_t(rate * totalSeconds), 0.0f);
    const double notes[] = { 196.0, 246.94, 293.66 };
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < int(rate * noteSeconds); ++i)
        {
            const double t = double(i) / rate;
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * juce::MathConstants<double>::pi * notes[k] * h * t) / h;
            x[size_t(int(k * rate * noteSeconds) + i)] += float(0.3 * std::exp(-3.0 * t) * v);
        }
    return x;
}

// A chain A with its amp, gate and cab off and the rig trims out, prepared and faded in: what it
// puts out beside the guitar is only what the test switches on (the practice tools, say).
inline std::unique_ptr<VirnProcessor> makeDryPrepared(double rate, int block)
{
    auto p = std::make_unique<VirnProcessor>(false);
    for (const auto& [id, value] :
         { std::pair<const char*, float> { "ampOn", 0.0f }, { "gateOn", 0.0f }, { "cabOn", 0.0f } })
        p->parameters.getRawParameterValue(id)->store(value);
    neutraliseRigTrims(*p);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    playUntilOpen(*p, block);
    return p;
}

// The ROVAVURAD models this build embeds, and the channels they complete (all five gain levels),
// named as the loader's summary names them.
struct EmbeddedRovavurad
{
    int models = 0;
    juce::StringArray completeChannels;
};

inline const char* const rovavuradChannelNames[] = { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };
// The channels' words in the embedded resources' names.
inline const char* const rovavuradChannelTokens[] = { "clean1", "clean2", "crunch", "blast1", "blast2" };
// The five gain levels' tags in the models' names, which complete a channel.
inline const char* const rovavuradLevelTags[] = { "010", "025", "050", "075", "100" };

inline EmbeddedRovavurad embeddedRovavurad()
{
    EmbeddedRovavurad found;
    for (int c = 0; c < 5; ++c)
    {
        bool complete = true;
        for (const char* tag : rovavuradLevelTags)
        {
            size_t size = 0;
            const auto id = juce::String("rovavurad_") + rovavuradChannelTokens[c] + "_g" + tag + "_nam";
            const bool present = findEmbeddedResource(id.toRawUTF8(), size) != nullptr && size > 0;
            found.models += present ? 1 : 0;
            complete = complete && present;
        }
        if (complete)
            found.completeChannels.add(rovavuradChannelNames[c]);
    }
    return found;
}

// The first channel the build leaves without a complete set, which a developer's folder may
// fill; -1 once every channel is embedded.
inline int firstRovavuradChannelNotEmbedded()
{
    for (int c = 0; c < 5; ++c)
        if (!rovavuradModelsEmbedded(c))
            return c;
    return -1;
}

// The channel a ROVAVURAD test plays from its own linear captures: the first the build leaves
// empty; BLAST 1, from the build's own models, once every channel is embedded.
inline int rovavuradChannelToPlay()
{
    const int empty = firstRovavuradChannelNotEmbedded();
    return empty >= 0 ? empty : 3;
}

// The anChannel and anVoicing choices that play a ROVAVURAD channel (0..4) when its models are
// loaded.
struct RovavuradChoice
{
    int anChannel = 0;
    int anVoicing = 0;
};

inline RovavuradChoice rovavuradChoiceFor(int channel)
{
    static constexpr RovavuradChoice choices[] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 2, 0 }, { 2, 1 } };
    return choices[std::clamp(channel, 0, 4)];
}

// A complete channel (all five gain levels) of small linear captures in a folder the loader reads.
inline void writeLinearRovavuradChannel(const juce::File& dir, int channel, const std::vector<float>& taps)
{
    for (const char* level : rovavuradLevelTags)
        writeLinearCapture(dir, juce::String("rovavurad_") + rovavuradChannelTokens[channel] + "_g" + level + ".nam",
                           taps);
}

// The level trims the build's own level files give, as the loader sets them.
inline void embeddedRovavuradLevelTrims(float (&levelTrimDb)[5][6])
{
    for (int c = 0; c < 5; ++c)
    {
        size_t size = 0;
        const auto id = juce::String("rovavurad_") + rovavuradChannelTokens[c] + "_levelmeta_json";
        const auto* data = static_cast<const char*>(findEmbeddedResource(id.toRawUTF8(), size));
        if (data != nullptr && size > 0)
            applyRovavuradLevelMeta(levelTrimDb, juce::JSON::parse(juce::String::fromUTF8(data, (int)size)), c);
    }
}

// The loader plays probe signals through every embedded model; under the sanitizers on a busy
// machine one model took up to ten seconds, so the wait grows with the models the build holds.
inline int rovavuradLoadTimeoutMs() { return 120000 + 30000 * embeddedRovavurad().models; }

// The loader's summary for the embedded models together with the given extra ones.
inline juce::String rovavuradSummary(int extraModels, const juce::StringArray& extraChannels)
{
    const auto embedded = embeddedRovavurad();
    const int models = embedded.models + extraModels;
    if (models == 0)
        return "ROVAVURAD: no model files in this build";
    juce::StringArray complete;
    for (const char* name : rovavuradChannelNames)
        if (embedded.completeChannels.contains(name) || extraChannels.contains(name))
            complete.add(name);
    return "ROVAVURAD: " + juce::String(models) + " models (" + complete.joinIntoString(", ") + ") loaded";
}

// A switch made while a phrase plays: `act` runs before the block that holds `seconds`.
struct SwitchAt
{
    double seconds;
    std::function<void()> act;
};

// Plays `input` (at `rate`) on both inputs through `p` in host blocks of `block` (a last part block is not
// played), making each switch before its block; `play` runs each block's processing (a test
// may wrap it, to count allocations). Gives the louder channel's magnitude at every sample.
inline std::vector<float> playWithSwitches(VirnProcessor& p, const std::vector<float>& input, double rate, int block,
                                           const std::vector<SwitchAt>& switches,
                                           const std::function<void(const std::function<void()>&)>& play = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t at = 0; at + size_t(block) <= input.size(); at += size_t(block))
    {
        for (const auto& s : switches)
            if (const auto when = size_t(s.seconds * rate); at <= when && when < at + size_t(block))
                s.act();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + at, block);
        const auto process = [&] { p.processBlock(buffer, midi); };
        play ? play(process) : process();
        for (int i = 0; i < block; ++i)
            out.push_back(std::max(std::abs(buffer.getSample(0, i)), std::abs(buffer.getSample(1, i))));
    }
    return out;
}

// The peak in dBFS of what playWithSwitches gave between two times.
inline float peakDbBetween(const std::vector<float>& out, double rate, double from, double to)
{
    float peak = 0.0f;
    for (size_t i = size_t(from * rate); i < size_t(to * rate) && i < out.size(); ++i)
        peak = std::max(peak, out[i]);
    return 20.0f * std::log10(std::max(peak, 1e-12f));
}

} // namespace virn::test
