// The oversampling choice switched while a chord rings reaches the captures that are playing,
// as a fresh start at that choice would set them.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include "processor/VirnProcessor.h"

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

std::unique_ptr<VirnProcessor> preparedAt(float oversample)
{
    auto p = std::make_unique<VirnProcessor>(false);
    p->parameters.getRawParameterValue("oversample")->store(oversample);
    p->parameters.getRawParameterValue("gateOn")->store(0.0f);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    test::deliverAudioThreadWork(*p, 30);
    test::playUntilOpen(*p, block);
    return p;
}

// The factor each loaded built-in amp capture runs at, -1 for an empty slot.
std::vector<int> playingFactors(VirnProcessor& p)
{
    std::vector<int> factors;
    for (auto& slot : p.builtinAmpSlots)
        factors.push_back(slot.modelLoaded.load() && slot.active != nullptr ? slot.active->oversamplingFactor : -1);
    return factors;
}
} // namespace

TEST(OversampleSwitch, PlayingCapturesTakeTheNewChoiceWhileTheChordRings)
{
    const auto chord = test::strummedChord(rate, 1.5, 0.12);
    for (const auto& [from, to] : { std::pair { 0.0f, 1.0f }, { 2.0f, 0.0f } })
    {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        auto p = preparedAt(from);
        const auto before = playingFactors(*p);
        ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](int f) { return f > 0; }))
            << "no built-in amp capture plays oversampled here";
        test::playWithSwitches(*p, chord, rate, block, { { 0.5, [&] {
                                                              test::setPlain(*p, "oversample", to);
                                                              test::deliverAudioThreadWork(*p, 5);
                                                          } } });
        auto fresh = preparedAt(to);
        EXPECT_EQ(playingFactors(*p), playingFactors(*fresh));
        EXPECT_NE(playingFactors(*p), before);
    }
}
