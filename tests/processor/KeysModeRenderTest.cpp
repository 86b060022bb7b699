// KEYS mode through the whole processor, measured on its output: a keyboard through the KEYS
// path, with or without a pedal of the board switched on.
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/PitchMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace
{
using virn::test::setPlain;
constexpr double rate = 48000.0;
constexpr int block = 256;

// One block of the guitar input signal(t) (t counts samples from the start) on both input
// channels through the processor; its output is appended to `out`.
template <typename Signal>
void playBlock(virn::VirnProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, size_t at,
               std::vector<std::vector<float>>& out, Signal signal)
{
    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        const float v = signal(at + size_t(i));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        out[size_t(ch)].insert(out[size_t(ch)].end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
}

// Level in dB of one frequency over the samples from `from` on (a single-bin projection).
double levelDb(const std::vector<float>& y, double hz, size_t from)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += double(y[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(y.size() - from) + 1e-12);
}

// Plays a keyboard with a 41 Hz note on the left and a 1 kHz note on the right; returns the
// output channels.
std::vector<std::vector<float>> playKeys(bool bassModeSwitch)
{
    virn::VirnProcessor processor(false);
    for (const auto& [id, value] : { std::pair { "keysOn", 1.0f },
                                     { "rtOn", 0.0f },
                                     { "gateOn", 0.0f },
                                     { "tlOn", 0.0f },
                                     { "slOn", 0.0f },
                                     { "eqOn", 0.0f },
                                     { "ncOn", 1.0f },
                                     { "ncBlend", 0.0f },
                                     { "bassOn", bassModeSwitch ? 1.0f : 0.0f } })
        setPlain(processor, id, value);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out(2);
    for (int b = 0; b < int(rate) / block; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = double(b * block + i) / rate;
            buffer.setSample(0, i, 0.2f * float(std::sin(2.0 * M_PI * 41.0 * t)));
            buffer.setSample(1, i, 0.2f * float(std::sin(2.0 * M_PI * 1000.0 * t)));
        }
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    return out;
}
} // namespace

// The KEYS path never meets BASS MODE's recombination after the cab: a BASS MODE switch left on
// (a bass rig, then KEYS from a footswitch or the host) must not split the keyboard on its way
// through the pedals, or its lows are gone. The pedal board sums the keyboard to mono, so each
// note reaches both sides at the same level with the switch on or off.
TEST(KeysModeRender, BassModeSwitchLeavesTheKeyboardLowsThroughThePedals)
{
    const auto plain = playKeys(false);
    const auto bassSwitch = playKeys(true);
    const size_t from = size_t(0.5 * rate);
    for (size_t c = 0; c < 2; ++c)
    {
        const double low = levelDb(plain[c], 41.0, from);
        const double high = levelDb(plain[c], 1000.0, from);
        ASSERT_GT(low, -40.0) << "the 41 Hz note reaches the output";
        EXPECT_NEAR(low, high, 0.5) << "channel " << c << ": the board passes both notes alike";
        EXPECT_NEAR(levelDb(bassSwitch[c], 41.0, from), low, 0.5) << "channel " << c;
        EXPECT_NEAR(levelDb(bassSwitch[c], 1000.0, from), high, 0.5) << "channel " << c;
    }
}

namespace
{
// The largest |y[i] - 2 y[i-1] + y[i-2]| of either channel from `from` for `length` samples: a
// step or a kink stands out of a steady tone's curvature.
float peakCurvature(const std::vector<std::vector<float>>& out, size_t from, size_t length)
{
    float peak = 0.0f;
    for (const auto& y : out)
        for (size_t i = std::max<size_t>(from, 2); i < std::min(y.size(), from + length); ++i)
            peak = std::max(peak, std::abs(y[i] - 2.0f * y[i - 1] + y[i - 2]));
    return peak;
}
} // namespace

// KEYS mode switched on a second time (and a third) sounds as the first time: the rotary speaker
// starts again from empty lines, which answer a millisecond late with a step of the keyboard's
// note, so it must fade in under the KEYS crossfade each time, not only after a preparation.
// Every switch falls on a host block start at the same phase of the note, so that each switch-on
// meets the very same samples and the first is the measure of the others.
TEST(KeysModeRender, EverySwitchOnIsAsSmoothAsTheFirst)
{
    struct Case
    {
        double rate;
        int block;
        int period; // samples per cycle of the note
        bool dual;
    };
    const Case cases[] = {
        { 48000.0, 256, 192, false }, { 48000.0, 256, 192, true },   { 44100.0, 32, 196, false },
        { 44100.0, 97, 196, false },  { 96000.0, 2048, 384, false }, { 192000.0, 512, 768, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block << (c.dual ? ", dual rig" : ""));
        // Switches this far apart land on block starts at the same phase; at least 1.5 s apart.
        const size_t cycle = std::lcm(size_t(c.block), size_t(c.period));
        const size_t spacing = (size_t(1.5 * c.rate) / cycle + 1) * cycle;
        // The first switch is made in the middle of a block that starts near a quarter of a cycle
        // of the note: a switch at a zero crossing would hide a step.
        size_t startBlock = 0;
        for (size_t m = 1; m < size_t(c.period); ++m)
        {
            const auto offQuarter = [&](size_t b) {
                return std::abs(int((b * size_t(c.block)) % size_t(c.period)) - c.period / 4);
            };
            if (offQuarter(m) < offQuarter(startBlock))
                startBlock = m;
        }
        // A second in, past every fade of the start.
        const size_t settled = (size_t(c.rate) / cycle + 1) * cycle;
        const size_t first = settled + startBlock * size_t(c.block) + size_t(c.block) / 2 + 1;

        auto p = virn::test::makePrepared(c.rate, c.block);
        // Clean guitar chains beside the KEYS path: what curves sharply is the switch's.
        for (auto* chain : { p.get(), p->getChainB() })
            for (const char* id : { "ampOn", "cabOn", "gateOn", "tlOn", "slOn" })
                setPlain(*chain, id, 0.0f);
        setPlain(*p, "dualOn", c.dual ? 1.0f : 0.0f);
        // The rotor's drive and balance glide from nothing the first time only; at 0 they give
        // every switch-on the same rotor.
        setPlain(*p, "rtDrive", 0.0f);
        setPlain(*p, "rtBal", 0.0f);
        virn::test::deliverAudioThreadWork(*p);
        virn::test::playUntilOpen(*p, c.block);

        const size_t total = first + 5 * spacing;
        juce::AudioBuffer<float> buffer(2, c.block);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> out(2);
        std::vector<size_t> heardFrom; // the block start at which each switch-on took effect
        for (size_t at = 0; at + size_t(c.block) <= total; at += size_t(c.block))
        {
            for (size_t k = 0; k < 5; ++k)
                if (const size_t when = first + k * spacing; at <= when && when < at + size_t(c.block))
                {
                    setPlain(*p, "keysOn", k % 2 == 0 ? 1.0f : 0.0f);
                    if (k % 2 == 0)
                        heardFrom.push_back(at);
                }
            playBlock(*p, buffer, midi, at, out, [&](size_t t) {
                return 0.25f * float(std::sin(2.0 * M_PI * double(t % size_t(c.period)) / double(c.period)));
            });
        }
        ASSERT_EQ(heardFrom.size(), 3u);
        ASSERT_EQ((heardFrom[1] - heardFrom[0]) % size_t(c.period), 0u) << "the same phase at each switch";

        const size_t window = size_t(0.06 * c.rate); // past the 30 ms KEYS crossfade
        const float steady = peakCurvature(out, heardFrom[0] + spacing / 2, window);
        const float firstOn = peakCurvature(out, heardFrom[0], window);
        ASSERT_GT(steady, 0.0f);
        for (size_t k = 1; k < 3; ++k)
            EXPECT_LE(peakCurvature(out, heardFrom[k], window), 1.25f * firstOn + 0.25f * steady)
                << "switch-on " << k + 1 << " against the first (" << firstOn << ", the steady keyboard " << steady
                << ")";
    }
}

// Leaving KEYS mode brings the guitar chain back from its reset while the note plays on. Stepping
// into the amp mid-note makes it ring for tens of milliseconds, louder than the 30 ms crossfade
// hides; coming back is as smooth as going to KEYS, whose crossfade bends the same way.
TEST(KeysModeRender, LeavingKeysModeBringsTheGuitarBackWithoutAClick)
{
    struct Case
    {
        double rate;
        int block;
        bool dual;
    };
    const Case cases[] = { { 48000.0, 256, false },
                           { 48000.0, 256, true },
                           { 44100.0, 97, false },
                           { 96000.0, 2048, false },
                           { 48000.0, 32, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block << (c.dual ? ", dual rig" : ""));
        auto p = virn::test::makePrepared(c.rate, c.block);
        // The start rig's amp and cab, with nothing that rings on by itself.
        for (auto* chain : { p.get(), p->getChainB() })
            for (const char* id : { "gateOn", "tlOn", "slOn" })
                setPlain(*chain, id, 0.0f);
        setPlain(*p, "dualOn", c.dual ? 1.0f : 0.0f);
        virn::test::deliverAudioThreadWork(*p);
        virn::test::playUntilOpen(*p, c.block);

        // A 110 Hz note at -20 dBFS; KEYS on at 1.41 s, off at 3.41 s (away from zero crossings).
        const size_t onAt = size_t(1.41 * c.rate), offAt = size_t(3.41 * c.rate), total = size_t(4.4 * c.rate);
        juce::AudioBuffer<float> buffer(2, c.block);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> out(2);
        size_t heardOn = 0, heardOff = 0;
        for (size_t at = 0; at + size_t(c.block) <= total; at += size_t(c.block))
        {
            if (at <= onAt && onAt < at + size_t(c.block))
            {
                setPlain(*p, "keysOn", 1.0f);
                heardOn = at;
            }
            if (at <= offAt && offAt < at + size_t(c.block))
            {
                setPlain(*p, "keysOn", 0.0f);
                heardOff = at;
            }
            playBlock(*p, buffer, midi, at, out,
                      [&](size_t t) { return 0.1f * float(std::sin(2.0 * M_PI * 110.0 * double(t) / c.rate)); });
        }
        // A second of each before the switch block that leads to the next.
        const size_t second = size_t(c.rate);
        const float guitar = peakCurvature(out, size_t(0.3 * c.rate), second);
        const float keys = peakCurvature(out, size_t(2.3 * c.rate), second);
        const float there = peakCurvature(out, heardOn, size_t(0.1 * c.rate));
        const float back = peakCurvature(out, heardOff, size_t(0.1 * c.rate));
        ASSERT_GT(std::min(guitar, keys), 0.0f);
        EXPECT_LE(back, 3.0f * std::max({ there, guitar, keys }))
            << "the guitar's return (" << back << ") against the way to KEYS (" << there << "), the steady guitar ("
            << guitar << ") and keyboard (" << keys << ")";
    }
}

// VOICELAB on a keyboard in KEYS mode: its harmony follows the notes played whether or not a
// pedal takes the keyboard through the board. In E minor, two steps up is a minor third on A
// and a major third on D; a harmony left on the note held before (C from a fresh start, then A)
// would play A with C's major third and D with A's minor third. The right channel alone carries
// the voice, so the harmony is the right channel less the left.
TEST(KeysModeRender, VoiceLabFollowsTheKeyboardWithOrWithoutPedals)
{
    struct Note
    {
        double hz, harmonyHz, wrongHz;
    };
    const Note notes[] = { { 220.0, 261.63, 277.18 }, { 293.66, 369.99, 349.23 } };
    constexpr double noteSeconds = 1.5;
    for (const bool pedal : { false, true })
    {
        SCOPED_TRACE(pedal ? "a pedal on" : "no pedal");
        virn::VirnProcessor p(false);
        for (const auto& [id, value] : { std::pair { "keysOn", 1.0f },
                                         { "rtOn", 0.0f },
                                         { "gateOn", 0.0f },
                                         { "tlOn", 0.0f },
                                         { "slOn", 0.0f },
                                         { "eqOn", 0.0f },
                                         { "ncOn", pedal ? 1.0f : 0.0f },
                                         { "ncBlend", 0.0f },
                                         { "vlOn", 1.0f },
                                         { "vlKey", 4.0f },
                                         { "vlScale", 1.0f },
                                         { "vlMix", 1.0f },
                                         { "v1On", 1.0f },
                                         { "v1Step", 2.0f },
                                         { "v1Level", 1.0f },
                                         { "v1Pan", 1.0f },
                                         { "v2On", 0.0f },
                                         { "v3On", 0.0f },
                                         { "v4On", 0.0f } })
            setPlain(p, id, value);
        p.setPlayConfigDetails(2, 2, rate, block);
        p.prepareToPlay(rate, block);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> out(2);
        const size_t noteLength = size_t(noteSeconds * rate);
        for (size_t at = 0; at < 2 * noteLength; at += size_t(block))
            playBlock(p, buffer, midi, at, out, [&](size_t t) {
                const double f = notes[std::min<size_t>(t / noteLength, 1)].hz;
                double v = 0.0;
                for (int k = 1; k <= 4; ++k)
                    v += std::sin(2.0 * M_PI * f * k * double(t) / rate) / (k * k);
                return float(0.2 * v);
            });
        std::vector<float> harmony(out[1].size());
        for (size_t i = 0; i < harmony.size(); ++i)
            harmony[i] = out[1][i] - out[0][i];
        for (size_t k = 0; k < 2; ++k)
        {
            const size_t from = k * noteLength + noteLength / 2, length = noteLength / 2;
            const auto& n = notes[k];
            const double heard =
                virn::test::strongestFrequency(harmony, from, length, std::min(n.harmonyHz, n.wrongHz) * 0.97,
                                               std::max(n.harmonyHz, n.wrongHz) * 1.03, rate);
            EXPECT_NEAR(virn::test::cents(heard, n.harmonyHz), 0.0, 10.0)
                << "note " << n.hz << " Hz: the harmony sounds at " << heard << " Hz";
        }
    }
}
