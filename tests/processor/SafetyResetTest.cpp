#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/CabLogger.h"

#include <cmath>
#include <thread>

namespace virn
{
namespace
{

int countLines(const VirnProcessor& p, const juce::String& ending)
{
    int n = 0;
    for (const auto& line : p.getEvents())
        n += line.endsWith(ending) ? 1 : 0;
    return n;
}

const juce::String resetLine441 = "|EVENT safety reset: non-finite audio -> chain re-prepared (44100 Hz / 256)";

// For the tests that read the event log: the cab logger's timer takes the lines out of it
// whenever it fires while the test runs the message loop.
std::unique_ptr<VirnProcessor> makePreparedWithoutLogger(double rate, int block)
{
    auto p = test::makePrepared(rate, block);
    test::probe(*p).cabLogger().reset();
    return p;
}

TEST(SafetyReset, SeveralFlaggedBlocksGiveOneResetWithItsEventLine)
{
    auto p = makePreparedWithoutLogger(44100.0, 256);
    const int preparedA = p->preparation.prepares.load();
    const int preparedB = p->getChainB()->preparation.prepares.load();

    // Three blocks flag non-finite audio before the message thread gets to run.
    for (int i = 0; i < 3; ++i)
    {
        test::probe(*p).safetyResetPending().store(true);
        p->triggerAsyncUpdate();
    }
    test::pumpMessages();

    EXPECT_EQ(p->preparation.safetyResets.load(), 1);
    EXPECT_FALSE(test::probe(*p).safetyResetPending().load());
    EXPECT_EQ(countLines(*p, resetLine441), 1);
    EXPECT_EQ(p->preparation.prepares.load(), preparedA + 1);
    EXPECT_EQ(p->getChainB()->preparation.prepares.load(), preparedB + 1);
    EXPECT_EQ(test::probe(*p).subBlockSize(), 256) << "re-prepared with the host's block size";
    EXPECT_FALSE(p->isSuspended());
    EXPECT_TRUE(test::probe(*p).chainFadeRequest().load()) << "the chain fades back in";
}

// A non-finite burst in chain B alone must still re-prepare the chains, even when chain B's
// own update runs first.
TEST(SafetyReset, ChainBFlagIsNotLost)
{
    auto p = makePreparedWithoutLogger(44100.0, 256);
    auto& b = *p->getChainB();
    test::probe(b).safetyResetPending().store(true);
    b.triggerAsyncUpdate();
    test::pumpMessages();

    EXPECT_EQ(p->preparation.safetyResets.load(), 1);
    EXPECT_FALSE(test::probe(b).safetyResetPending().load());
    EXPECT_EQ(countLines(*p, resetLine441), 1);
    EXPECT_EQ(b.preparation.safetyResets.load(), 0);
}

TEST(SafetyReset, NonFiniteOutputOfTheChainRaisesOneReset)
{
    auto p = makePreparedWithoutLogger(44100.0, 256);
    // A NaN fed to the chain comes out of the voicing models as NaN, the non-finite audio the
    // safety net is for; an embedded capture's network comes out finite on it.
    test::playVoicingModels(*p);
    test::playUntilOpen(*p, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    // Non-finite audio made inside the chain (the input itself is always sanitised first).
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        p->renderChain(buffer, 0, 256, 2, 2);
        buffer.setSample(0, 10, std::nanf(""));
        p->renderChain(buffer, 0, 256, 2, 2);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(buffer.getSample(0, i), 0.0f) << "non-finite blocks go silent";
    }
    // Nobody delivers the flag but the guard timer on the real message loop.
    EXPECT_TRUE(test::pumpUntil([&] { return p->preparation.safetyResets.load() > 0; }))
        << "the guard timer delivers the reset";
    test::pumpMessages(200);
    EXPECT_EQ(p->preparation.safetyResets.load(), 1);
    EXPECT_EQ(countLines(*p, resetLine441), 1);
}

// The audio thread's requests (a non-finite block, a mapped controller) raise flags and wake the
// delivery: the processor's updater posts nothing from the audio thread, and the message loop
// (without the guard timer) then does the reset and applies the controller once.
TEST(SafetyReset, AudioThreadRequestsPostNothingToTheMessageQueue)
{
    auto p = makePreparedWithoutLogger(44100.0, 256);
    auto& b = *p->getChainB();
    test::playVoicingModels(*p); // a NaN must travel through the chain, as above
    test::playUntilOpen(*p, 256);
    test::pumpMessages(); // what construction and preparation queued on the message thread
    p->stopTimer();
    ASSERT_FALSE(p->isUpdatePending());
    ASSERT_FALSE(b.isUpdatePending());
    ASSERT_EQ(test::plain(*p, "hzOn"), 0.0f);

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 0); // CC 80 drives hzOn
        buffer.clear();
        p->processBlock(buffer, midi);
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            buffer.setSample(0, 10, std::nanf(""));
            p->renderChain(buffer, 0, 256, 2, 2);
        }
    });
    audio.join();

    EXPECT_TRUE(test::probe(*p).safetyResetPending().load());
    EXPECT_TRUE(test::probe(*p).audioUpdatePending().load());
    EXPECT_FALSE(p->isUpdatePending()) << "the audio thread posted the update message";
    EXPECT_FALSE(b.isUpdatePending());

    ASSERT_TRUE(test::pumpUntil([&] { return p->preparation.safetyResets.load() == 1; }))
        << "the woken delivery did not run";
    EXPECT_EQ(p->preparation.safetyResets.load(), 1);
    EXPECT_EQ(countLines(*p, resetLine441), 1);
    EXPECT_EQ(test::plain(*p, "hzOn"), 1.0f) << "the controller event is applied";
    EXPECT_EQ(test::probe(*p).controlEvents().size(), 0);
    EXPECT_FALSE(test::probe(*p).audioUpdatePending().load());
    EXPECT_FALSE(p->isSuspended());

    p->deliverAudioThreadUpdates();
    test::pumpMessages(100);
    EXPECT_EQ(p->preparation.safetyResets.load(), 1) << "one request, one reset";
}

// Host automation arrives on the audio thread: there the parameter listener raises the flag
// only, while a change on the message thread still posts the update at once.
TEST(SafetyReset, AutomationOnTheAudioThreadPostsNothing)
{
    auto p = test::makePrepared(48000.0, 256);
    auto& b = *p->getChainB();
    test::playUntilOpen(*p, 256);
    test::pumpMessages();
    p->stopTimer();
    ASSERT_FALSE(p->isUpdatePending());

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock(buffer, midi);
        // As a host applies its automation ahead of the next block.
        test::setPlain(*p, "cabType", 1.0f);
        test::setPlain(b, "cabType", 1.0f);
    });
    audio.join();
    EXPECT_FALSE(p->isUpdatePending()) << "automation posted the update message";
    EXPECT_FALSE(b.isUpdatePending());
    EXPECT_TRUE(test::probe(*p).audioUpdatePending().load());
    EXPECT_TRUE(test::probe(b).audioUpdatePending().load());

    p->deliverAudioThreadUpdates();
    EXPECT_FALSE(test::probe(*p).audioUpdatePending().load());
    EXPECT_FALSE(test::probe(b).audioUpdatePending().load());

    test::setPlain(*p, "cabType", 0.0f);
    EXPECT_TRUE(p->isUpdatePending()) << "the message thread posts as before";
    test::pumpMessages();
    EXPECT_FALSE(p->isUpdatePending());
}

// Chain B has no timer: chain A's delivery runs chain B's update, and the reset chain B hands
// on is done in the same delivery.
TEST(SafetyReset, ChainBAudioThreadResetIsDeliveredThroughChainA)
{
    auto p = makePreparedWithoutLogger(44100.0, 256);
    auto& b = *p->getChainB();
    test::pumpMessages();
    p->stopTimer();

    std::thread audio([&] {
        for (int block = 0; block < 3; ++block)
            test::probe(b).rendererServices()->postSafetyReset();
    });
    audio.join();
    EXPECT_FALSE(b.isUpdatePending());
    EXPECT_FALSE(p->isUpdatePending());
    EXPECT_TRUE(test::probe(b).audioUpdatePending().load());

    p->deliverAudioThreadUpdates();
    EXPECT_EQ(p->preparation.safetyResets.load(), 1);
    EXPECT_FALSE(test::probe(b).safetyResetPending().load());
    EXPECT_FALSE(test::probe(b).audioUpdatePending().load());
    EXPECT_EQ(countLines(*p, resetLine441), 1);
    test::pumpMessages(100);
    EXPECT_EQ(p->preparation.safetyResets.load(), 1);
}

TEST(SafetyReset, NeverPreparedChainOnlyClearsTheFlag)
{
    VirnProcessor p(false);
    test::probe(p).safetyResetPending().store(true);
    p.triggerAsyncUpdate();
    test::pumpMessages();
    EXPECT_FALSE(test::probe(p).safetyResetPending().load());
    EXPECT_EQ(p.preparation.safetyResets.load(), 0);
    EXPECT_FALSE(test::probe(p).isPrepared());
}

// Host listeners hear about a latency change once, and never about an unchanged latency.
TEST(SafetyReset, LatencyIsReportedOnlyWhenItChanges)
{
    struct Listener final : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
    } listener;

    auto p = test::makePrepared(48000.0, 256);
    const int own = p->getLatencySamples(); // the built-in amp's oversampler: no conversion here
    EXPECT_NE(own, 37);
    p->addListener(&listener);
    p->triggerAsyncUpdate();
    test::pumpMessages();
    EXPECT_EQ(listener.latencyChanges, 0);

    test::probe(*p).processorLatency().store(37); // as the chain stage publishes a capture's latency
    p->triggerAsyncUpdate();
    test::pumpMessages();
    EXPECT_EQ(p->getLatencySamples(), 37);
    EXPECT_EQ(listener.latencyChanges, 1);

    // A re-prepare reports at once the latency the chain will play with (the built-in amp's
    // at its own rate), and its blocks find it so: nothing more is reported.
    p->prepareToPlay(48000.0, 256);
    EXPECT_EQ(p->getLatencySamples(), own);
    EXPECT_EQ(listener.latencyChanges, 2);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        buffer.clear();
        p->processBlock(buffer, midi);
    }
    p->triggerAsyncUpdate();
    test::pumpMessages();
    EXPECT_EQ(p->getLatencySamples(), own);
    EXPECT_EQ(listener.latencyChanges, 2);
    p->removeListener(&listener);
}

} // namespace
} // namespace virn
