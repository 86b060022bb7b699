// Two bass rigs named after different amps must not sound the same: after the best gain between
// them, what is left of one rig's output on the other's is at least 2 % of its energy. Measured
// on the real output of the second bass phrase (riff, soft single notes, a long low note).
#include "RigRoadSupport.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{

// The amp a bass rig's name and description call it by: the big-stack voice of the SVT rigs,
// the Bassman's bass channel, or VIRIVU BX's own voice.
juce::String namedAmp(int index)
{
    const auto& rig = factoryRigs()[size_t(index)];
    const juce::String name(rig.name), description(rig.description);
    if (name.contains("SVT") || description.contains("big-stack"))
        return "big stack";
    if (name.contains("BASSMAN"))
        return "Bassman";
    return "VIRIVU BX";
}

std::vector<double> midOf(const char* rig, const std::vector<float>& phrase)
{
    juce::AudioBuffer<float> input(1, int(phrase.size()));
    input.copyFrom(0, 0, phrase.data(), int(phrase.size()));
    OfflineRenderer::Settings settings;
    settings.blockSize = 128;
    settings.factoryRig = rig;
    juce::AudioBuffer<float> out;
    EXPECT_EQ(OfflineRenderer::render(input, dsp::TestPhrase::sampleRate, settings, out), "") << rig;
    std::vector<double> mid(size_t(out.getNumSamples()));
    for (int i = 0; i < out.getNumSamples(); ++i)
        mid[size_t(i)] = 0.5 * (double(out.getSample(0, i)) + double(out.getSample(1, i)));
    return mid;
}

// What is left of a after the gain g that brings b closest to it, over a's energy:
// 1 - (a.b)^2 / (|a|^2 |b|^2). 0 for the same sound at any level, 1 for unrelated sounds.
double residual(const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? 1.0 - ab * ab / (aa * bb) : 1.0;
}

TEST(BassRigPairs, RigsOfDifferentAmpsSoundDifferent)
{
    ScratchUser user;
    const auto phrase = dsp::TestPhrase::bassRiff();
    std::vector<int> bass;
    for (int i = 0; i < int(factoryRigs().size()); ++i)
        if (factoryRigCategory(i) == 3)
            bass.push_back(i);
    ASSERT_EQ(bass.size(), 20u);
    std::vector<std::vector<double>> outs;
    for (const int i : bass)
        outs.push_back(midOf(factoryRigs()[size_t(i)].name, phrase));
    int differentAmps = 0;
    for (size_t x = 0; x < bass.size(); ++x)
        for (size_t y = x + 1; y < bass.size(); ++y)
        {
            const double r = residual(outs[x], outs[y]);
            const char* a = factoryRigs()[size_t(bass[x])].name;
            const char* b = factoryRigs()[size_t(bass[y])].name;
            std::printf("residual %.4f  %s | %s\n", r, a, b);
            if (namedAmp(bass[x]) == namedAmp(bass[y]))
                continue;
            ++differentAmps;
            EXPECT_GE(r, 0.02) << a << " and " << b << " sound the same";
        }
    EXPECT_GT(differentAmps, 20);
}

} // namespace
