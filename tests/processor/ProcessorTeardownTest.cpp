#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/UpdateCheck.h"

namespace virn
{
namespace
{

// Repeated construction and destruction in every state a host leaves a processor in; under the
// address sanitizer this is what finds a thread or callback outliving its processor.
TEST(ProcessorTeardown, RepeatedLifecyclesLeaveNothingBehind)
{
    for (int round = 0; round < 6; ++round)
    {
        auto p = test::makePrepared(round % 2 == 0 ? 48000.0 : 44100.0, 64 << (round % 3));
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 0);
        buffer.clear();
        p->processBlock(buffer, midi);
        // Leave work queued for the message thread: a pending update, events and a flag.
        test::probe(*p).safetyResetPending().store(true);
        p->triggerAsyncUpdate();
        test::setPlain(*p, "cabType", 1.0f);
        std::unique_ptr<juce::AudioProcessorEditor> editor(round == 3 ? p->createEditor() : nullptr);
        editor.reset();
        p.reset();
        test::pumpMessages(5);
    }
    EXPECT_EQ(test::ProcessorProbe::liveChainACount().load(), 0);
}

TEST(ProcessorTeardown, UpdateCheckStopsWithTheLastProcessorOnly)
{
    auto first = std::make_unique<VirnProcessor>(false);
    auto second = std::make_unique<VirnProcessor>(false);
    EXPECT_FALSE(update::updateAbortFlag.load());
    first.reset();
    EXPECT_FALSE(update::updateAbortFlag.load()) << "the other instance still runs the check";
    second.reset();
    EXPECT_TRUE(update::updateAbortFlag.load());
}

} // namespace
} // namespace virn
