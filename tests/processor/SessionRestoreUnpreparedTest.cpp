// A session restored while the processor is not prepared, as Ardour does on opening one: it
// prepares the plug-in when it creates it, releases it, restores the session's state and
// prepares it again. The rig has to sound as it did when it was saved.
#include "ProcessorTestSupport.h"
#include "tests/support/WavFiles.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

using namespace virn;
using namespace virn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 1024;

// A cabinet-like IR: decaying noise of 80 ms at 44.1 kHz.
juce::File writeCabIr(const juce::File& folder, const juce::String& name, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise;
    const double irRate = 44100.0;
    juce::AudioBuffer<float> ir(1, int(0.08 * irRate));
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample(0, i, 0.3f * noise(rng) * float(std::exp(-i / (0.01 * irRate))));
    const auto file = folder.getChildFile(name);
    writeWav(file, ir, irRate);
    return file;
}

// Energy in dB of the signal in each of five bands, over the whole signal.
std::array<double, 5> bandLevels(const std::vector<float>& x)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft(order);
    const double edges[] = { 100.0, 300.0, 800.0, 2000.0, 4000.0, 8000.0 };
    std::array<double, 5> energy {};
    std::vector<float> frame(size * 2);
    for (size_t at = 0; at + size <= x.size(); at += size / 2)
    {
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[size_t(i)] = x[at + size_t(i)] * float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const double hz = bin * rate / size;
            for (int b = 0; b < 5; ++b)
                if (hz >= edges[b] && hz < edges[b + 1])
                    energy[size_t(b)] += double(frame[size_t(bin)]) * frame[size_t(bin)];
        }
    }
    for (auto& e : energy)
        e = 10.0 * std::log10(e + 1e-30);
    return energy;
}

// What runs while the host keeps the session open: blocks of silence with the message loop
// delivering what they ask for.
void settle(VirnProcessor& p)
{
    const std::vector<float> silence(size_t(block) * 4, 0.0f);
    for (int k = 0; k < 12; ++k)
    {
        playMonoInput(p, silence, block);
        pumpMessages(30);
    }
}
} // namespace

// User IRs on both mics with the mics moved (distance, angle): the tone is baked into the IRs
// and handed to the cabinet after the IRs themselves. Restored while not prepared, the baked
// IRs were lost under the unbaked ones at the next preparation, and the reopened session
// played the IRs without their tone for as long as it stayed open (measured: 1.9 dB too
// loud below 300 Hz, 1.5 to 2.3 dB too quiet above 800 Hz; restored right, each band is
// within 0.4 dB of the saved session's).
TEST(SessionRestoreUnprepared, UserIrsKeepTheirMicToneWhenRestoredBetweenPreparations)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("virn-unprepared-" + juce::String::toHexString(juce::Random().nextInt64()));
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto ir1 = writeCabIr(folder, "cab one.wav", 1), ir2 = writeCabIr(folder, "cab two.wav", 2);
    const auto input = test::harmonicNotePhrase(rate, 0.8, 2.5);

    VirnProcessor saved(false);
    saved.setPlayConfigDetails(2, 2, rate, block);
    saved.prepareToPlay(rate, block);
    juce::String error;
    saved.cabinets().loadCabIr(error, 0, ir1);
    ASSERT_TRUE(error.isEmpty()) << error;
    saved.cabinets().loadCabIr(error, 1, ir2);
    ASSERT_TRUE(error.isEmpty()) << error;
    setPlain(saved, "mic1Dist", 6.0f);
    setPlain(saved, "mic1Angle", 45.0f);
    setPlain(saved, "mic2Dist", 3.0f);
    settle(saved);
    juce::MemoryBlock state;
    saved.getStateInformation(state);
    const auto want = bandLevels(playMonoInput(saved, input, block)[0]);

    VirnProcessor reopened(false);
    reopened.setPlayConfigDetails(2, 2, rate, block);
    reopened.prepareToPlay(rate, block);
    settle(reopened);
    reopened.releaseResources();
    reopened.setStateInformation(state.getData(), int(state.getSize()));
    reopened.prepareToPlay(rate, block);
    settle(reopened);
    const auto got = bandLevels(playMonoInput(reopened, input, block)[0]);

    for (size_t b = 0; b < want.size(); ++b)
        EXPECT_NEAR(got[b], want[b], 0.6) << "band " << b;
    folder.deleteRecursively();
}
