// The real VST3 bundle, loaded the way a host loads it: through JUCE's VST3 hosting.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"
#include "processor/UpdateVersion.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TestWalk.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{

using virn::test::hostStateHolding;
using virn::test::loadVst3Bundle;

TEST(Vst3Bundle, LoadsWithItsIdentity)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, VIRN_VST3_BUNDLE);
    ASSERT_EQ(found.size(), 1) << "no plug-in found in " << VIRN_VST3_BUNDLE;
    EXPECT_EQ(found[0]->name, "VIRN Rig Player");
    EXPECT_FALSE(found[0]->isInstrument);
    EXPECT_EQ(found[0]->version, virn::update::currentVersion()) << "hosts read the program's own version";

    auto plugin = loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "VIRN Rig Player");
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 8.0);
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);
}

// The processor has exactly one program, "Default". JUCE's VST3 wrapper publishes a program list
// only for two or more programs, so what a host really sees is no program list at all: nothing
// to select or rename, which is what a single program means.
TEST(Vst3Bundle, HostSeesNoProgramListForTheSingleDefaultProgram)
{
    auto plugin = loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getNumPrograms(), 0);
    EXPECT_EQ(plugin->getCurrentProgram(), 0);
    plugin->setCurrentProgram(0);
    EXPECT_EQ(plugin->getCurrentProgram(), 0);

    virn::VirnProcessor direct(false);
    EXPECT_EQ(direct.getNumPrograms(), 1);
    EXPECT_EQ(direct.getProgramName(0), "Default");
}

// Every switch, choice and whole-number parameter reaches the host in its steps, so a host draws
// its fader and automation lane in those steps: each step's value lands on that step, shows the
// step's own text, and that text typed in gives the step back; the host resets it to the layout's
// default. Transpose and the VoiceLab intervals reached hosts without steps, as continuous faders.
TEST(Vst3Bundle, HostSeesEverySwitchChoiceAndWholeNumberInItsSteps)
{
    auto plugin = loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    virn::VirnProcessor direct(false);
    const auto& hosted = plugin->getParameters();
    const auto& own = direct.getParameters();
    ASSERT_GE(hosted.size(), own.size());
    int switches = 0, choices = 0, wholeNumbers = 0;
    for (int i = 0; i < own.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(own[i]);
        ASSERT_NE(parameter, nullptr);
        int count = 0;
        if (dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr)
            count = 2, ++switches;
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
            count = choice->choices.size(), ++choices;
        else if (auto* whole = dynamic_cast<juce::AudioParameterInt*>(parameter))
            count = whole->getRange().getLength() + 1, ++wholeNumbers;
        else
            continue;
        SCOPED_TRACE(parameter->paramID);
        auto* host = hosted[i];
        EXPECT_TRUE(host->isDiscrete());
        EXPECT_EQ(host->getNumSteps(), count);
        for (int step = 0; step < count; ++step)
        {
            const float value = float(step) / float(count - 1);
            const auto text = host->getText(value, 128);
            EXPECT_EQ(text, parameter->getText(value, 128));
            EXPECT_FLOAT_EQ(host->getValueForText(text), value) << text;
        }
        EXPECT_FLOAT_EQ(host->getDefaultValue(), parameter->getDefaultValue());
    }
    EXPECT_EQ(switches, 120);
    EXPECT_EQ(choices, 39);
    EXPECT_EQ(wholeNumbers, 5);
}

// The latency the host reads is the one the processor works out for that rate.
TEST(Vst3Bundle, ReportsTheProcessorLatencyAtEachRate)
{
    for (const double rate : virn::test::walk({ 44100.0, 48000.0, 96000.0 }, virn::test::atCaptureRate))
    {
        auto plugin = loadVst3Bundle(rate, 512);
        ASSERT_NE(plugin, nullptr);
        plugin->setPlayConfigDetails(2, 2, rate, 512);
        plugin->prepareToPlay(rate, 512);

        virn::VirnProcessor direct(false);
        direct.setPlayConfigDetails(2, 2, rate, 512);
        direct.prepareToPlay(rate, 512);
        // The plug-in announces a changed latency to its host asynchronously, on the message
        // thread; give that announcement the time a host's message loop would.
        for (int i = 0; i < 50 && plugin->getLatencySamples() != direct.getLatencySamples(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(plugin->getLatencySamples(), direct.getLatencySamples()) << rate;
        EXPECT_GE(plugin->getLatencySamples(), 0);
        if (rate == 48000.0)
        {
            // No resampling at the chain's native rate: the capture oversampler's filters only.
            EXPECT_LE(plugin->getLatencySamples(), 5);
        }
        plugin->releaseResources();
    }
}

// A host's bypass (the switch the VST3 wrapper adds, the plug-in having none of its own) plays the
// input as it came in, a mono track on both sides as the rig plays it, delayed by the latency the
// plug-in reports: the host's latency compensation then keeps a bypassed track where the played
// one sat (passed straight through, a 44.1 kHz track jumped 65 samples early and a mono track
// played on the left only).
TEST(Vst3Bundle, ABypassedTrackKeepsItsPlaceAndPlaysOnBothSides)
{
    constexpr int block = 256;
    for (const double rate : virn::test::walk({ 44100.0, 48000.0 }, virn::test::atCaptureRate))
        for (const int inputs : { 1, 2 })
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, " + juce::String(inputs) + " input(s)");
            auto plugin = loadVst3Bundle(rate, block);
            ASSERT_NE(plugin, nullptr);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputs));
            layout.outputBuses.add(juce::AudioChannelSet::stereo());
            ASSERT_TRUE(plugin->setBusesLayout(layout));
            plugin->prepareToPlay(rate, block);
            virn::VirnProcessor direct(false);
            direct.setPlayConfigDetails(inputs, 2, rate, block);
            direct.prepareToPlay(rate, block);
            for (int i = 0; i < 50 && plugin->getLatencySamples() != direct.getLatencySamples(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            const int latency = plugin->getLatencySamples();
            EXPECT_EQ(latency, direct.getLatencySamples());
            if (rate != 48000.0)
            {
                EXPECT_GT(latency, 0) << "the captures' rate conversion has a delay to keep";
            }

            auto* bypass = plugin->getBypassParameter();
            ASSERT_NE(bypass, nullptr) << "the host finds no bypass switch";
            bypass->setValueNotifyingHost(1.0f);

            // Two different signals on the two inputs; what came out against what went in.
            const int blocks = 6;
            std::vector<float> in[2], out[2];
            juce::Random random(17);
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                    {
                        const float x = c < inputs ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f;
                        buffer.setSample(c, i, x);
                        in[c].push_back(x);
                    }
                plugin->processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    out[c].insert(out[c].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
            }
            // The bypass is in force from the first block on; its first `latency` samples are
            // the silence the delay starts with.
            for (int c = 0; c < 2; ++c)
            {
                const auto& source = in[inputs == 1 ? 0 : c];
                int wrong = 0;
                for (int t = block; t < blocks * block; ++t)
                    wrong += out[c][size_t(t)] != (t >= latency ? source[size_t(t - latency)] : 0.0f) ? 1 : 0;
                EXPECT_EQ(wrong, 0) << "samples of output " << c << " not the input " << latency << " samples later";
            }
            plugin->releaseResources();
        }
}

// Every common rate, and block sizes from 1 to the prepared maximum of 4096, in a host-like
// irregular sequence: the output is always finite and the chain does pass the signal.
TEST(Vst3Bundle, ProcessesEveryRateAndBlockSizeWithFiniteOutput)
{
    const int blocks[] = { 1,   2,   3,   7,   16,  31,   32,   33,   64,   100, 128,
                           255, 256, 511, 512, 777, 1024, 2047, 2048, 4095, 4096 };
    // The block sequence is one host's, walked whole; a family walk plays it at the captures' rate
    // and at a converted one.
    for (const double rate : virn::test::walk({ 44100.0, 48000.0, 96000.0 }, virn::test::atCaptureRate))
    {
        auto plugin = loadVst3Bundle(rate, 4096);
        ASSERT_NE(plugin, nullptr);
        plugin->setPlayConfigDetails(2, 2, rate, 4096);
        plugin->prepareToPlay(rate, 4096);

        juce::AudioBuffer<float> buffer(2, 4096);
        juce::MidiBuffer midi;
        double phase = 0.0, energy = 0.0;
        for (int round = 0; round < 3; ++round)
            for (const int n : blocks)
            {
                buffer.setSize(2, n, false, false, true);
                for (int i = 0; i < n; ++i, phase += 2.0 * 3.14159265358979 * 220.0 / rate)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, 0.25f * float(std::sin(phase)));
                midi.clear();
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, n % 128), 0);
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float y = buffer.getSample(ch, i);
                        ASSERT_TRUE(std::isfinite(y)) << rate << " Hz, block " << n;
                        energy += double(y) * y;
                    }
            }
        EXPECT_GT(energy, 1.0) << rate << " Hz: the chain passed the signal";
        plugin->releaseResources();
    }
}

TEST(Vst3Bundle, ProcessesAudioAndMidiWithFiniteOutput)
{
    auto plugin = loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    plugin->setPlayConfigDetails(2, 2, 48000.0, 512);
    plugin->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, 0.25f * std::sin(0.05f * float(block * 512 + i)));
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, block % 128), 3);
        plugin->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    plugin->releaseResources();
}

TEST(Vst3Bundle, StateSurvivesARoundTripIntoASecondInstance)
{
    auto first = loadVst3Bundle(48000.0, 256);
    ASSERT_NE(first, nullptr);
    // A knob moved by the host must come back in the second instance.
    const int gainIndex = virn::VirnProcessor(false).midi().findParameterTarget("ampGain", virn::ChainSide::a).index;
    ASSERT_GE(gainIndex, 0);
    auto* gain = first->getParameters()[gainIndex];
    ASSERT_NE(gain, nullptr);
    gain->setValueNotifyingHost(0.8f);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 0u);

    auto second = loadVst3Bundle(48000.0, 256);
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_NEAR(second->getParameters()[gainIndex]->getValue(), 0.8f, 1e-6f);
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(saved, again);
}

} // namespace

namespace
{

// A host reads the latency right after activating the plug-in, before its message loop has run
// and before the first block: on every path that adds latency (rate conversion of the
// captures, transpose, the dual rig) that first reading is the one the plug-in keeps once it
// plays.
TEST(Vst3Bundle, ReportsItsLatencyRightAfterPrepareOnEveryPath)
{
    struct Path
    {
        const char* name;
        double rate;
        std::vector<std::pair<const char*, float>> settings; // ID, plain value
    };
    const Path paths[] = {
        { "captures at their own rate", 48000.0, {} },
        { "captures converted", 44100.0, {} },
        { "transpose", 48000.0, { { "transpose", 7.0f } } },
        { "transpose, converted", 96000.0, { { "transpose", -5.0f } } },
        { "dual rig", 44100.0, { { "dualOn", 1.0f } } },
        { "dual rig with transpose", 48000.0, { { "dualOn", 1.0f }, { "transpose", 3.0f } } },
        // Chain B's DAZU is converted, chain A without an amp is not: the host hears of chain B's.
        { "dual rig, chain A without its amp", 44100.0, { { "dualOn", 1.0f }, { "ampOn", 0.0f } } },
    };
    virn::VirnProcessor direct(false);
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.name);
        auto plugin = loadVst3Bundle(path.rate, 512);
        ASSERT_NE(plugin, nullptr);
        for (const auto& [id, value] : path.settings)
        {
            const int index = direct.midi().findParameterTarget(id, virn::ChainSide::a).index;
            ASSERT_GE(index, 0) << id;
            auto* parameter = plugin->getParameters()[index];
            auto* own = direct.parameters.getParameter(id);
            parameter->setValueNotifyingHost(own->convertTo0to1(value));
        }
        plugin->setPlayConfigDetails(2, 2, path.rate, 512);
        plugin->prepareToPlay(path.rate, 512);
        const int atPrepare = plugin->getLatencySamples();

        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 100; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(ch, i, 0.1f * std::sin(0.03f * float(block * 512 + i)));
            plugin->processBlock(buffer, midi);
            if (block % 10 == 9)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(atPrepare, plugin->getLatencySamples()) << "read right after prepare vs. while playing";
        if (juce::String(path.name).contains("without its amp"))
        {
            EXPECT_GT(atPrepare, 0) << "the later chain's latency";
        }
        plugin->releaseResources();
    }
}

} // namespace

namespace
{

// A host that runs its plug-ins in the player's language switches the C library to a locale
// whose decimal mark is a comma: a session it reopens plays at its rig and left/right trims.
TEST(Vst3Bundle, ARestoredSessionPlaysTheSameUnderACommaLocale)
{
    // The start rig levels itself with a rig trim and a left/right trim; its session carries them
    // as text.
    juce::MemoryBlock session;
    {
        auto writer = loadVst3Bundle(48000.0, 512);
        ASSERT_NE(writer, nullptr);
        writer->getStateInformation(session);
    }
    auto levels = [&session]() {
        std::vector<double> db(2, 0.0);
        auto plugin = loadVst3Bundle(48000.0, 512);
        if (plugin == nullptr)
            return db;
        plugin->setPlayConfigDetails(2, 2, 48000.0, 512);
        plugin->prepareToPlay(48000.0, 512);
        plugin->setStateInformation(session.getData(), int(session.getSize()));
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        std::vector<double> sum(2, 0.0);
        for (int block = 0; block < 120; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(ch, i,
                                     0.1f
                                         * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f
                                                    * float(block * 512 + i) / 48000.0f));
            plugin->processBlock(buffer, midi);
            if (block >= 60)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        sum[size_t(ch)] += double(buffer.getSample(ch, i)) * double(buffer.getSample(ch, i));
        }
        plugin->releaseResources();
        for (size_t ch = 0; ch < 2; ++ch)
            db[ch] = 10.0 * std::log10(sum[ch] / (60.0 * 512.0) + 1.0e-30);
        return db;
    };
    const auto underC = levels();
    virn::test::CommaLocale comma;
    ASSERT_TRUE(comma.inForce());
    const auto underComma = levels();
    EXPECT_LT(underC[0], -10.0) << "the chain plays";
    EXPECT_NEAR(underComma[0], underC[0], 0.01) << "left, dB";
    EXPECT_NEAR(underComma[1], underC[1], 0.01) << "right, dB";
}

int factoryRigNamed(const char* name)
{
    const auto& rigs = virn::factoryRigs();
    for (size_t i = 0; i < rigs.size(); ++i)
        if (juce::String(rigs[i].name) == name)
            return int(i);
    return -1;
}

// A session whose rig brings a capture pedal (or drops one) while the host plays: at 44.1 kHz
// each capture pedal adds its own rate conversion, and the host must hear of it once the pedal
// plays, not only at its next prepare. Else the track's delay compensation stays off by the
// pedal's conversion for as long as nothing else moves.
TEST(Vst3Bundle, ReportsTheCapturePedalsLatencyOnceARigWithOnePlays)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    const int withPedal = factoryRigNamed("NASHVILLE SESSION LEAD");
    const int withoutPedal = factoryRigNamed("ROCKABILLY TAPE ECHO");
    ASSERT_GE(withPedal, 0);
    ASSERT_GE(withoutPedal, 0);
    const auto stateOf = [](int rig) {
        virn::VirnProcessor source(false);
        EXPECT_TRUE(source.rigs().loadFactoryRig(rig).isEmpty());
        // As the rig bar marks the rig it loaded.
        source.parameters.state.setProperty("rigName", virn::factoryRigs()[size_t(rig)].name, nullptr);
        source.parameters.state.setProperty("rigKind", "factory", nullptr);
        source.parameters.state.setProperty("rigEdited", false, nullptr);
        juce::MemoryBlock state;
        source.getStateInformation(state);
        return state;
    };
    const juce::MemoryBlock states[] = { stateOf(withoutPedal), stateOf(withPedal) };

    // What a host reads for each rig when it prepares a track that holds it, its files loaded.
    int prepared[2] {};
    for (int k = 0; k < 2; ++k)
    {
        virn::VirnProcessor reference(false);
        reference.rigs().loadFactoryRigAsync(k == 0 ? withoutPedal : withPedal, {});
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (reference.rigs().rigFilesPending() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        ASSERT_FALSE(reference.rigs().rigFilesPending());
        reference.setPlayConfigDetails(2, 2, rate, block);
        reference.prepareToPlay(rate, block);
        prepared[k] = reference.getLatencySamples();
        reference.releaseResources();
    }
    ASSERT_GT(prepared[1], prepared[0]) << "the capture pedal's rate conversion adds to the rig's";

    auto plugin = loadVst3Bundle(rate, block);
    ASSERT_NE(plugin, nullptr);
    plugin->setPlayConfigDetails(2, 2, rate, block);
    plugin->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    int played = 0;
    // Plays (the host's message loop running between blocks) until the host holds `latency`,
    // for at most 20 s.
    const auto playUntilLatencyIs = [&](int latency) {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (plugin->getLatencySamples() != latency && juce::Time::getMillisecondCounter() < end)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(ch, i, 0.1f * std::sin(0.03f * float(played * block + i)));
            plugin->processBlock(buffer, midi);
            ++played;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        return plugin->getLatencySamples();
    };
    for (int k : { 0, 1, 0 })
    {
        SCOPED_TRACE(k == 1 ? "the rig with the capture pedal" : "the rig without");
        const auto wrapped = hostStateHolding(*plugin, states[k]);
        ASSERT_GT(wrapped.getSize(), 0u);
        plugin->setStateInformation(wrapped.getData(), int(wrapped.getSize()));
        EXPECT_EQ(playUntilLatencyIs(prepared[k]), prepared[k]) << "the latency the host holds while the rig plays";
    }

    // The host's automation switching the pedal off and on again: the amp's conversion alone (both
    // rigs play a capture amp, converted alike, so that is the rig without the pedal's), then both.
    const auto wrapped = hostStateHolding(*plugin, states[1]);
    plugin->setStateInformation(wrapped.getData(), int(wrapped.getSize()));
    ASSERT_EQ(playUntilLatencyIs(prepared[1]), prepared[1]);
    virn::VirnProcessor layout(false);
    const int pedalOn = layout.midi().findParameterTarget("pcap1On", virn::ChainSide::a).index;
    ASSERT_GE(pedalOn, 0);
    plugin->getParameters()[pedalOn]->setValueNotifyingHost(0.0f);
    EXPECT_EQ(playUntilLatencyIs(prepared[0]), prepared[0]) << "the pedal switched off: the amp's conversion alone";
    plugin->getParameters()[pedalOn]->setValueNotifyingHost(1.0f);
    EXPECT_EQ(playUntilLatencyIs(prepared[1]), prepared[1]) << "the pedal switched on again";
    plugin->releaseResources();
}

} // namespace
