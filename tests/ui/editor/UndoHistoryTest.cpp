#include "ui/editor/UndoHistory.h"
#include "support/StubAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace virn;
using namespace virn::ui;

namespace
{
// A parameter that stores exactly what it is given, NaN included.
struct RawParameter : juce::AudioProcessorParameterWithID
{
    explicit RawParameter(const char* id) : juce::AudioProcessorParameterWithID(juce::ParameterID(id, 1), id) {}
    float getValue() const override { return value; }
    void setValue(float v) override { value = v; }
    float getDefaultValue() const override { return 0.5f; }
    float getValueForText(const juce::String& t) const override { return t.getFloatValue(); }
    float value = 0.5f;
};

// Two chains of three parameters (one of them a tuner setting) and a rig whose only file is
// an IR path, with a count of how often a rig tree was applied.
struct FakeChains : UndoTarget
{
    struct Chain : test::StubAudioProcessor
    {
        Chain()
        {
            for (auto* id : { "ampGain", "tunerRef", "cabMix" })
            {
                auto* p = new RawParameter(id);
                params.push_back(p);
                addParameter(p);
            }
        }
        const juce::String getName() const override { return "fake chain"; }
        std::vector<RawParameter*> params;
    } a, b;
    juce::String irPath = "cab.wav";
    int rigApplications = 0;

    juce::Array<juce::AudioProcessorParameter*> chainParameters(bool chainB) override
    {
        return (chainB ? b : a).getParameters();
    }
    juce::ValueTree makeRigTree() override
    {
        juce::ValueTree rig("VIRN_RIG");
        juce::ValueTree params("PARAMS");
        params.setProperty("ampGain", a.params[0]->value, nullptr);
        rig.appendChild(params, nullptr);
        juce::ValueTree files("FILES");
        files.setProperty("ir", irPath, nullptr);
        rig.appendChild(files, nullptr);
        return rig;
    }
    void applyRigTree(const juce::ValueTree& rig) override
    {
        ++rigApplications;
        irPath = rig.getChildWithName("FILES").getProperty("ir").toString();
    }
};

struct UndoHistorySteps : ::testing::Test
{
    UndoHistorySteps()
    {
        auto owned = std::make_unique<FakeChains>();
        chains = owned.get();
        history = std::make_unique<UndoHistory>(std::move(owned));
        history->nowMs = [this] { return now; };
        history->anyMouseButtonDown = [] { return false; };
        history->attach();
    }
    ~UndoHistorySteps() override { history->detach(); }

    // Ticks every 100 ms of the test clock for `ms`.
    void run(double ms)
    {
        for (double end = now + ms; now < end;)
        {
            now += 100.0;
            history->tick();
        }
    }
    // One user edit: press, change, release, and let the commit delay pass.
    void edit(float gain)
    {
        history->mouseDown();
        run(100);
        chains->a.params[0]->value = gain;
        run(100);
        history->mouseUp();
        run(500);
    }

    double now = 10000.0;
    FakeChains* chains = nullptr;
    std::unique_ptr<UndoHistory> history;
};
} // namespace

TEST_F(UndoHistorySteps, OneDragIsOneStepCommittedAfterTheRelease)
{
    history->mouseDown();
    for (int i = 1; i <= 20; ++i)
    {
        chains->a.params[0]->value = 0.5f + 0.02f * float(i);
        run(100);
    }
    history->mouseUp();
    run(200);
    EXPECT_FALSE(history->canUndo()) << "not before 350 ms after the release";
    run(200);
    EXPECT_EQ(history->undoableSteps(), 1);
    EXPECT_TRUE(history->undo());
    EXPECT_EQ(chains->a.params[0]->value, 0.5f);
    EXPECT_EQ(chains->rigApplications, 0) << "a knob step does not reload the rig's files";
    EXPECT_TRUE(history->redo());
    EXPECT_FLOAT_EQ(chains->a.params[0]->value, 0.9f);
}

// An undo pressed with the knob still held takes back what the drag did so far; the drag goes on,
// and its rest is one step after the release, however long it goes on.
TEST_F(UndoHistorySteps, AnUndoWhileAKnobIsHeldLeavesTheRestOfTheDragOneStep)
{
    history->mouseDown();
    chains->a.params[0]->value = 0.6f;
    run(300);
    EXPECT_TRUE(history->undo());
    EXPECT_EQ(chains->a.params[0]->value, 0.5f);
    for (int i = 1; i <= 30; ++i)
    {
        chains->a.params[0]->value = 0.6f + 0.01f * float(i);
        run(100);
    }
    EXPECT_EQ(history->undoableSteps(), 0) << "no step while the knob is held";
    history->mouseUp();
    run(500);
    EXPECT_EQ(history->undoableSteps(), 1);
    EXPECT_TRUE(history->undo());
    EXPECT_EQ(chains->a.params[0]->value, 0.5f);
    EXPECT_TRUE(history->redo());
    EXPECT_FLOAT_EQ(chains->a.params[0]->value, 0.9f);
}

TEST_F(UndoHistorySteps, AutomationAndNonRigSettingsMakeNoStep)
{
    edit(0.7f);
    run(3000);
    chains->a.params[0]->value = 0.2f; // host automation, no touch for seconds
    chains->b.params[2]->value = 0.9f;
    run(2000);
    chains->a.params[1]->value = 0.1f; // the tuner reference, even right after a touch
    history->wheelOrKey();
    run(1000);
    EXPECT_EQ(history->undoableSteps(), 1);

    ASSERT_TRUE(history->undo());
    EXPECT_EQ(chains->a.params[0]->value, 0.5f) << "undo takes back the user step and the automation after it";
    EXPECT_EQ(chains->b.params[2]->value, 0.5f);
    EXPECT_EQ(chains->a.params[1]->value, 0.1f) << "tuner settings are never undone";
}

TEST_F(UndoHistorySteps, KeepsThe200NewestStepsAndANewStepDropsTheRedoSteps)
{
    for (int i = 0; i < 230; ++i)
        edit(float(i % 2 == 0 ? 0.25 : 0.75) + float(i) * 1.0e-4f);
    EXPECT_EQ(history->undoableSteps(), UndoHistory::maxSteps);

    ASSERT_TRUE(history->undo());
    ASSERT_TRUE(history->undo());
    EXPECT_TRUE(history->canRedo());
    edit(0.1f);
    EXPECT_FALSE(history->canRedo());
}

TEST_F(UndoHistorySteps, RestoringReappliesTheRigOnlyWhenItsTextDiffers)
{
    // A file change without any parameter: found at the tenth quiet tick, a step after a touch.
    history->wheelOrKey();
    run(400);
    chains->irPath = "other.wav";
    run(1000);
    EXPECT_EQ(history->undoableSteps(), 1);
    edit(0.8f);
    EXPECT_EQ(history->undoableSteps(), 2);

    ASSERT_TRUE(history->undo());
    EXPECT_EQ(chains->rigApplications, 0);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(chains->rigApplications, 1);
    EXPECT_EQ(chains->irPath, "cab.wav");
    EXPECT_FALSE(history->undo());
}

TEST_F(UndoHistorySteps, ANanValueDoesNotMakeEveryTickAStep)
{
    chains->a.params[2]->value = std::numeric_limits<float>::quiet_NaN();
    run(3000); // adopted silently once
    history->wheelOrKey();
    run(1000);
    for (int i = 0; i < 20; ++i)
    {
        history->wheelOrKey();
        run(400);
    }
    EXPECT_EQ(history->undoableSteps(), 0);
    edit(0.3f);
    ASSERT_TRUE(history->undo());
    EXPECT_TRUE(std::isnan(chains->a.params[2]->value)) << "a NaN is left alone, not written";
}
