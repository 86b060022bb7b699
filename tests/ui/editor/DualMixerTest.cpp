// The dual mixer strip in a real editor: what repaints it, what it draws, and its phase button.
#include "ui/editor/DualMixer.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PanelShots.h"

#include <gtest/gtest.h>

namespace
{
using namespace virn;
using virn::test::setPlain;

TEST(DualMixer, OnlyTheLinkChangesTheStripsSignature)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    auto& mixer = *editor.dualMixer;
    const auto unlinked = mixer.stateSignature();
    setPlain(processor, "aLevel", -12.0f);
    setPlain(processor, "bPan", 0.0f);
    setPlain(processor, "bPhase", 1.0f);
    mixer.ampNameA = "DAZU";
    EXPECT_EQ(mixer.stateSignature(), unlinked) << "levels, pans, phase and names repaint elsewhere";
    setPlain(processor, "dualLink", 1.0f);
    EXPECT_NE(mixer.stateSignature(), unlinked);
    EXPECT_TRUE(mixer.linked());
    // The fold of one value: llround(1000 * 0) ^ seed, times the prime, modulo 2^64.
    setPlain(processor, "dualLink", 0.0f);
    EXPECT_EQ(unlinked, 0x14650fb0739d0383ull * 0x100000001b3ull);
}

TEST(DualMixer, PaintsTheLinkStateAndThePhaseButtonHeadless)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    auto& mixer = *editor.dualMixer;
    mixer.ampNameA = "DOVUDO";
    mixer.ampNameB = "VIRIVU BX";

    // The state word: amber when linked, dim when not; probed as the brightest pixel's hue
    // in its box, at 1x and under 2x.
    const auto stateInk = [&](float scale) {
        const auto image = test::paintAt(mixer, scale);
        juce::Colour best;
        for (int y = int(246 * scale); y < int(260 * scale); ++y)
            for (int x = int(480 * scale); x < int(580 * scale); ++x)
                if (const auto c = image.getPixelAt(x, y); c.getBrightness() > best.getBrightness())
                    best = c;
        return best;
    };
    for (const float scale : { 1.0f, 2.0f })
    {
        setPlain(processor, "dualLink", 0.0f);
        const auto dim = stateInk(scale);
        EXPECT_LT(std::abs(int(dim.getRed()) - int(dim.getBlue())), 30) << "INDEPENDENT is grey at " << scale;
        setPlain(processor, "dualLink", 1.0f);
        EXPECT_TRUE(test::isOrangeish(stateInk(scale))) << "LINKED is amber at " << scale;
        const auto image = test::paintAt(mixer, scale);
        EXPECT_EQ(test::pixelAt(image, scale, 100.0f, 300.0f), juce::Colour(0xff0b0b0d)) << "the strip's ground";
    }
    test::writeShot(test::paintAt(mixer, 1.0f), "dual-mixer.png");

    // The phase button: lit amber while bPhase is on (also through automation), dark when off,
    // and its face sinks by one unit while pressed.
    auto& phase = *mixer.phaseButton;
    const auto faceAt = [&](float y, bool down) {
        juce::Image image(juce::Image::ARGB, phase.getWidth(), phase.getHeight(), true);
        juce::Graphics g(image);
        phase.paintButton(g, false, down);
        return image.getPixelAt(60, int(y));
    };
    setPlain(processor, "bPhase", 1.0f);
    EXPECT_TRUE(phase.getToggleState()) << "automation lights the button";
    EXPECT_TRUE(test::isOrangeish(faceAt(10.0f, false)));
    EXPECT_GT(faceAt(4.0f, false).getRed(), 220) << "the lit face's top row";
    EXPECT_LT(faceAt(4.0f, true).getRed(), 160) << "pressed, the face starts one unit lower";
    setPlain(processor, "bPhase", 0.0f);
    EXPECT_FALSE(phase.getToggleState());
    EXPECT_LT(faceAt(10.0f, false).getBrightness(), 0.25f);
}

} // namespace
