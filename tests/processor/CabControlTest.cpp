// The parameter push of the cabinets on the real processor: how the mic parameters become
// the tones the cabinet engine bakes.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

namespace virn
{
using test::setPlain;

TEST(CabControl, MicToneFromTheParameters)
{
    auto p = test::makePrepared(48000.0, 256);
    setPlain(*p, "mic1Dist", 3.0f);
    setPlain(*p, "mic1Angle", 30.0f);
    setPlain(*p, "mic1EqLow", 4.0f);
    setPlain(*p, "cabSpk2", 2.0f);  // the second speaker choice: code 7
    setPlain(*p, "ampTap", 2.0f);   // 16 ohm tap
    setPlain(*p, "cabOhms", 0.0f);  // 4 ohm cabinet
    setPlain(*p, "ampModel", 1.0f); // a built-in amp with a high source resistance
    const MicTone t = p->cabControl->micTone(0, 0);
    EXPECT_FLOAT_EQ(t.distance, 3.0f);
    EXPECT_FLOAT_EQ(t.angle, 30.0f);
    EXPECT_FLOAT_EQ(t.lowGain, 4.0f);
    EXPECT_EQ(t.speakerTarget, 8);
    EXPECT_EQ(t.speakerSource, 1) << "a built-in IR counts as a V30";
    EXPECT_EQ(t.ampTapOhms, 16);
    EXPECT_EQ(t.cabOhms, 4);
    EXPECT_EQ(t.sourcePercent, 200);
    EXPECT_EQ(t.otherCabOhms, 0) << "no second cabinet while cab B is off";

    setPlain(*p, "cabBOn", 1.0f);
    setPlain(*p, "cabBOhms", 2.0f);
    setPlain(*p, "cabWiring", 1.0f);
    setPlain(*p, "ampModel", 0.0f);
    setPlain(*p, "cabSpkSrc", 5.0f); // the IR speaker choice names speaker code 0
    const MicTone dual = p->cabControl->micTone(0, 0);
    EXPECT_EQ(dual.otherCabOhms, 16);
    EXPECT_TRUE(dual.seriesWiring);
    EXPECT_EQ(dual.sourcePercent, 25);
    EXPECT_EQ(dual.speakerSource, 0);

    setPlain(*p, "bassOn", 1.0f);
    EXPECT_EQ(p->cabControl->micTone(0, 0).otherCabOhms, 0) << "bass mode keeps the cabinets apart";
}

TEST(CabControl, PushSetsCabTypesAndRigFlags)
{
    auto p = test::makePrepared(48000.0, 256);
    setPlain(*p, "cabType", 2.0f);
    setPlain(*p, "cabBType", 0.0f);
    p->parameters.state.setProperty("hgVoice", 20, nullptr);
    p->parameters.state.setProperty("cabVoice", true, nullptr);
    p->parameters.state.setProperty("cabCleanLows", true, nullptr);
    p->cabControl->push();
    EXPECT_EQ(p->cabSimA.builtCabType(0), 2);
    EXPECT_EQ(p->cabSimB.builtCabType(0), 0);
    EXPECT_EQ(p->postCabVoicing->rigVoicingWanted.load(), 20);
    EXPECT_TRUE(p->postCabVoicing->cabVoiceWanted.load());
    EXPECT_TRUE(p->cabStage->cabCleanLows.load());
}

} // namespace virn
