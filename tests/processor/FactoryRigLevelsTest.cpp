// Every factory rig as a player switching rigs hears it, on the real output of the offline
// renderer: at its phrase's loudness target (and near it on a second phrase of other playing),
// clear of the output limiter, centred between the speakers, with a gate that lets every played
// note through and shuts out the hiss of a pickup and interface. The 87 rigs are split over
// shards that ctest runs side by side.
#include "RigRoadSupport.h"
#include "dsp/analysis/Bs1770Loudness.h"
#include "dsp/analysis/TruePeak.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "support/TestWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace virn;
using namespace virn::test;

namespace
{

constexpr int shards = 8;
constexpr double rate = dsp::TestPhrase::sampleRate;
constexpr double guitarTarget = -13.37, bassTarget = -15.5;
// Where the output limiter starts to act, as a sample magnitude.
constexpr float limiterKnee = 0.841f;

juce::AudioBuffer<float> render(const char* rig, const std::vector<float>& phrase)
{
    juce::AudioBuffer<float> input(1, int(phrase.size()));
    input.copyFrom(0, 0, phrase.data(), int(phrase.size()));
    OfflineRenderer::Settings settings;
    settings.blockSize = 128;
    settings.factoryRig = rig;
    juce::AudioBuffer<float> out;
    const auto error = OfflineRenderer::render(input, rate, settings, out);
    EXPECT_EQ(error, "") << rig;
    return out;
}

double loudness(const juce::AudioBuffer<float>& out)
{
    return dsp::Bs1770Loudness::integrated(out.getArrayOfReadPointers(), out.getNumChannels(), out.getNumSamples());
}

// RMS of both channels over [from, to) samples, in dBFS.
double rmsDb(const juce::AudioBuffer<float>& out, int from, int to)
{
    double energy = 0.0;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            energy += double(out.getSample(c, i)) * out.getSample(c, i);
    const double mean = energy / double(std::max(1, out.getNumChannels() * (to - from)));
    return 10.0 * std::log10(mean + 1e-30);
}

// White noise with an RMS of -60 dBFS, the same on every run: a pickup and an interface with
// nothing played.
std::vector<float> inputHiss(int samples)
{
    std::vector<float> hiss(static_cast<size_t>(samples));
    juce::Random random(60);
    const float amplitude = 0.001f * std::sqrt(3.0f);
    for (auto& v : hiss)
        v = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    return hiss;
}

// The loudness measurement plays the bass phrase through a rig on the bass amp or in bass mode.
bool playsTheBassPhrase(int index)
{
    const auto& params = factoryRigs()[size_t(index)].params;
    return isBassFactoryRig(index) || std::any_of(params.begin(), params.end(), [](const FactoryParam& p) {
               return std::strcmp(p.id, "bassOn") == 0 && p.value > 0.5f;
           });
}

// A description that names an effect that plays across the speakers (a chorus, a ping-pong, a
// doubler, a dual rig, a stereo cab) promises a stereo output.
bool namesAStereoEffect(int index)
{
    const auto description = juce::String(factoryRigs()[size_t(index)].description).toLowerCase();
    for (const char* word :
         { "chorus", "ping-pong", "doubled", "doubler", "dual rig", "stereo", "between the speakers" })
        if (description.contains(word))
            return true;
    return false;
}

// How much louder the left channel reads than the right (BS.1770, each channel alone), in LU.
double leftOverRight(const juce::AudioBuffer<float>& out)
{
    const float* left = out.getReadPointer(0);
    const float* right = out.getReadPointer(1);
    const int n = out.getNumSamples();
    return dsp::Bs1770Loudness::integrated(&left, 1, n) - dsp::Bs1770Loudness::integrated(&right, 1, n);
}

// How far the two channels differ: the side (L - R) over the mid (L + R), in dB.
double sideOverMidDb(const juce::AudioBuffer<float>& out)
{
    double side = 0.0, mid = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double l = out.getSample(0, i), r = out.getSample(1, i);
        side += (l - r) * (l - r);
        mid += (l + r) * (l + r);
    }
    return 10.0 * std::log10((side + 1e-30) / (mid + 1e-30));
}

// Where each note or strum of the opening of a phrase starts: the guitar phrase's 16 strums,
// the bass phrase's 32 riff notes.
std::vector<int> openingNotes(bool bassPhrase)
{
    std::vector<int> starts;
    for (int k = 0; k < (bassPhrase ? 32 : 16); ++k)
        starts.push_back(int((0.05 + (bassPhrase ? 0.1875 : 0.375) * k) * rate));
    return starts;
}

class FactoryRigLevels : public ::testing::TestWithParam<int>
{
};

TEST_P(FactoryRigLevels, LevelledClearOfTheLimiterAndGatedWithoutLosingNotes)
{
    ScratchUser user;
    const auto& rigs = factoryRigs();
    ASSERT_EQ(rigs.size(), 87u);
    const auto guitar = dsp::TestPhrase::guitar(), bass = dsp::TestPhrase::bass();
    const auto guitarRiff = dsp::TestPhrase::guitarRiff(), bassRiff = dsp::TestPhrase::bassRiff();
    const auto notes = dsp::TestPhrase::riffNotes();
    const auto hiss = inputHiss(int(3.0 * rate));

    std::vector<int> mine;
    for (int i = GetParam(); i < int(rigs.size()); i += shards)
        mine.push_back(i);
    for (const int i : walk(mine, playsTheBassPhrase))
    {
        const char* name = rigs[size_t(i)].name;
        const bool bassRig = playsTheBassPhrase(i);
        SCOPED_TRACE(name);

        // Its own phrase: at the target, and clear of the limiter.
        const auto played = render(name, bassRig ? bass : guitar);
        ASSERT_EQ(played.getNumChannels(), 2);
        EXPECT_NEAR(loudness(played), bassRig ? bassTarget : guitarTarget, 1.5);
        long inLimiter = 0;
        float truePeak = -100.0f;
        for (int c = 0; c < 2; ++c)
        {
            for (int s = 0; s < played.getNumSamples(); ++s)
                inLimiter += std::abs(played.getSample(c, s)) > limiterKnee ? 1 : 0;
            truePeak = std::max(truePeak, dsp::truePeakDb(played.getReadPointer(c), played.getNumSamples()));
        }
        EXPECT_LE(double(inLimiter) / (2.0 * played.getNumSamples()), 0.001) << "of the samples in the limiter";
        EXPECT_LE(truePeak, -1.0f) << "dBTP";
        // Centred: a rig that leans to one side by more than a player hears has no place here
        // (the two microphones of a stereo cab differ in tone, worth a few tenths).
        EXPECT_LE(std::abs(leftOverRight(played)), 1.5) << "LU of lean to one side";
        // A stereo effect it names is heard in stereo: a mono output has no side at all.
        if (namesAStereoEffect(i))
        {
            EXPECT_GT(sideOverMidDb(played), -30.0) << "dB of side: mono";
        }
        // Every strum (every riff note) of its opening heard: a gate that eats them leaves silence.
        for (const int start : openingNotes(bassRig))
            EXPECT_GT(rmsDb(played, start, start + int(0.15 * rate)), -50.0)
                << "dBFS at the note at " << double(start) / rate << " s";

        // The second phrase: near the target, and every note heard. A note falls by as much at
        // the output as it fell at the input, less what the amp compresses; a gate that shuts
        // on it takes it 40 dB and more below that.
        const auto riff = render(name, bassRig ? bassRiff : guitarRiff);
        EXPECT_NEAR(loudness(riff), bassRig ? bassTarget : guitarTarget, 2.5) << "on the second phrase";
        EXPECT_LE(std::abs(leftOverRight(riff)), 1.5) << "LU of lean to one side on the second phrase";
        const auto window = [&](int start) { return rmsDb(riff, start + int(0.005 * rate), start + int(0.15 * rate)); };
        const double loud = window(notes.front().start);
        for (const auto& note : notes)
            EXPECT_GT(window(note.start), loud + (note.peakDb - notes.front().peakDb) - 12.0)
                << "the note at " << double(note.start) / rate << " s, " << note.peakDb << " dBFS";

        // Nothing played, the hiss of the input: silence from 2 s on.
        const auto quiet = render(name, hiss);
        EXPECT_LE(rmsDb(quiet, int(2.0 * rate), quiet.getNumSamples()), -60.0) << "dBFS of hiss";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FactoryRigLevels, ::testing::Range(0, shards));

} // namespace
