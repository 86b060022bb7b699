/*
 * Plays MIDI messages into the processor and checks what they change: parameters, the controller
 * map, the loaded rig and the status lines. Control passes through two stages: sendMidi() runs one
 * audio block, which puts controller events in a queue, and test::deliverAudioThreadWork() then
 * does the message thread's part, after which parameters and statuses can be read. A test that
 * looks at the queue itself must do so between the two. Program changes also load files, so those
 * tests wait for the files before they read the rig's state.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "rig/FactoryRig.h"

#include <cmath>
#include <cstdlib>

namespace virn
{
namespace
{

// Plays all the messages in one silent block of 64 samples, one message per sample. Up to 64
// messages keep their order; beyond that the positions wrap, so message 64 goes to sample 0, right
// behind message 0 and ahead of message 1. A test that sends more must not depend on the order.
void sendMidi(VirnProcessor& p, const std::vector<juce::MidiMessage>& messages)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    int t = 0;
    for (const auto& m : messages)
        midi.addEvent(m, t++ % 64);
    p.processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty()) << "chain A empties the MIDI buffer";
}

// The number is the controller and the value runs from 0 to 127; the channel is always 1.
juce::MidiMessage cc(int number, int value) { return juce::MidiMessage::controllerEvent(1, number, value); }

// Each test gets a new prepared processor with the default controller map, and collects its status
// lines in order, so the last entry is the newest message.
struct MidiFixture : ::testing::Test
{
    std::unique_ptr<VirnProcessor> p = test::makePrepared(48000.0, 64);
    juce::StringArray statuses;

    void SetUp() override
    {
        p->statusCallback = [this](const juce::String& s) { statuses.add(s); };
    }
};

// A switch turns on from the middle of the controller's range: 64/127 is about 0.504 and 63/127
// about 0.496, so these two neighbouring values lie on either side of one half.
TEST_F(MidiFixture, DefaultControllersMoveTheirSwitches)
{
    // CC 80 drives hzOn: 64/127 is on, 63/127 is off.
    sendMidi(*p, { cc(80, 64) });
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(test::plain(*p, "hzOn"), 1.0f);
    sendMidi(*p, { cc(80, 63) });
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(test::plain(*p, "hzOn"), 0.0f);
    sendMidi(*p, { cc(87, 127) }); // eqOn
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(test::plain(*p, "eqOn"), 1.0f);
    // An unmapped controller moves nothing and queues nothing.
    sendMidi(*p, { cc(20, 100) });
    // Read without a delivery first, because delivering empties the queue and would hide an event
    // that should not be there.
    EXPECT_EQ(test::probe(*p).controlEvents().size(), 0);
}

// The controller's 0 to 127 becomes the parameter's normalised 0 to 1, whatever its plain range
// is. Both ends must be reached exactly, as 127/127 and 0/127.
TEST_F(MidiFixture, ContinuousControllerSetsTheNormalisedValue)
{
    p->midiControllerMap()[7].store(p->midi().findParameterTarget("ampGain", ChainSide::a));
    sendMidi(*p, { cc(7, 127) });
    test::deliverAudioThreadWork(*p);
    EXPECT_FLOAT_EQ(p->parameters.getParameter("ampGain")->getValue(), 1.0f);
    sendMidi(*p, { cc(7, 0) });
    test::deliverAudioThreadWork(*p);
    EXPECT_FLOAT_EQ(p->parameters.getParameter("ampGain")->getValue(), 0.0f);
}

TEST_F(MidiFixture, LearnBindsTheNextControllerAndUnmapsTheOldOne)
{
    const auto index = p->midi().findParameterTarget("ampGain", ChainSide::a);
    // The parameter starts out on CC 5, so the learn has an old binding to remove: a parameter
    // that is learned again moves to the new controller and does not answer to both.
    p->midiControllerMap()[5].store(index);
    p->midi().armMidiLearn(index);

    // Bank select leaves the learn pending.
    sendMidi(*p, { cc(0, 1), cc(32, 1) });
    // Controllers 0 and 32 are the two halves of a bank select, which many foot controllers send
    // along with a program change. Taking either for the learned controller would bind the
    // parameter to a message the player never meant.
    EXPECT_EQ(test::probe(*p).midiLearnTarget().load(), index);

    sendMidi(*p, { cc(12, 90) });
    test::deliverAudioThreadWork(*p);
    // A learn is used up by the first controller it accepts, so the next one moved does not take
    // the parameter over.
    EXPECT_FALSE(test::probe(*p).midiLearnTarget().load().isValid());
    EXPECT_EQ(p->midiControllerMap()[12].load(), index);
    EXPECT_FALSE(p->midiControllerMap()[5].load().isValid());
    ASSERT_FALSE(statuses.isEmpty());
    const auto name = p->parameters.getParameter("ampGain")->getName(40);
    EXPECT_EQ(statuses.strings.getLast(), "MIDI CC 12 " + juce::String::fromUTF8("\xe2\x86\x92") + " " + name);
    EXPECT_TRUE(p->parameters.state["midiMap"].toString().contains("12=ampGain;"));
    EXPECT_FALSE(p->parameters.state["midiMap"].toString().contains("5=ampGain;"));

    // A chain B parameter shows "B: " and is stored with "B:".
    p->midi().armMidiLearn(p->midi().findParameterTarget("ampBass", ChainSide::b));
    sendMidi(*p, { cc(14, 10) });
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(statuses.strings.getLast(), "MIDI CC 14 " + juce::String::fromUTF8("\xe2\x86\x92") + " B: "
                                              + p->getChainB()->parameters.getParameter("ampBass")->getName(40));
    EXPECT_TRUE(p->parameters.state["midiMap"].toString().contains("14=B:ampBass;"));

    // Having been learned, CC 14 must also drive the parameter in chain B's own tree: 127/127
    // gives 1.0 there.
    sendMidi(*p, { cc(14, 127) });
    test::deliverAudioThreadWork(*p);
    EXPECT_FLOAT_EQ(p->getChainB()->parameters.getParameter("ampBass")->getValue(), 1.0f);
}

// The queue holds 255 events. Of 300 sent in one block, with no delivery in between, 45 are lost,
// and one delivery then empties the queue completely.
TEST_F(MidiFixture, AFullRingDropsTheRest)
{
    std::vector<juce::MidiMessage> messages;
    for (int i = 0; i < 300; ++i)
        messages.push_back(cc(80, i % 128));
    sendMidi(*p, messages);
    EXPECT_EQ(test::probe(*p).controlEvents().size(), 255);
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(test::probe(*p).controlEvents().size(), 0);
}

// A learn that arrives while the message thread has not yet emptied a full ring: the controller
// drives the parameter at once, so the stored map, the session and the status line must know it.
TEST_F(MidiFixture, ALearnWhileTheRingIsFullIsStillSavedAndShown)
{
    std::vector<juce::MidiMessage> burst;
    for (int i = 0; i < 300; ++i)
        burst.push_back(cc(11, i % 128));
    // CC 11 needs a target here, since an unmapped controller queues nothing and the ring would
    // stay empty.
    p->midiControllerMap()[11].store(p->midi().findParameterTarget("wmTreadle", ChainSide::a));
    sendMidi(*p, burst);
    ASSERT_EQ(test::probe(*p).controlEvents().size(), 255);

    const auto gain = p->midi().findParameterTarget("ampGain", ChainSide::a);
    p->midi().armMidiLearn(gain);
    sendMidi(*p, { cc(12, 30) });
    // Checked before the delivery: the audio block itself makes the binding, although the ring has
    // no room left for an event that would announce it.
    ASSERT_EQ(p->midiControllerMap()[12].load(), gain);
    test::deliverAudioThreadWork(*p);

    EXPECT_TRUE(p->parameters.state["midiMap"].toString().contains("12=ampGain;"))
        << p->parameters.state["midiMap"].toString();
    EXPECT_TRUE(statuses.strings.contains("MIDI CC 12 " + juce::String::fromUTF8("\xe2\x86\x92") + " "
                                          + p->parameters.getParameter("ampGain")->getName(40)))
        << statuses.joinIntoString(" | ");

    // A round trip through a second processor shows that the binding is in the saved session and
    // not just in the first processor's live map.
    juce::MemoryBlock session;
    p->getStateInformation(session);
    auto reopened = test::makePrepared(48000.0, 64);
    reopened->setStateInformation(session.getData(), int(session.getSize()));
    EXPECT_EQ(reopened->midiControllerMap()[12].load(), gain) << "the reopened session keeps the binding";
}

// The reset must work both ways: CC 80, which was cleared, gets its default target back, and CC 3,
// which has no default, loses the one it was given. A map with no bindings at all is stored as the
// word "none", not as an empty text.
TEST_F(MidiFixture, ResetMidiMapRestoresTheDefaults)
{
    p->midiControllerMap()[80].store({});
    p->midiControllerMap()[3].store({ 5, ChainSide::a });
    p->midi().resetMidiMap();
    EXPECT_FALSE(p->midiControllerMap()[3].load().isValid());
    EXPECT_EQ(p->midiControllerMap()[80].load(), p->midi().findParameterTarget("hzOn", ChainSide::a));
    for (int i = 0; i < 128; ++i)
        p->midiControllerMap()[i].store({});
    p->midi().saveMidiMap();
    EXPECT_EQ(p->parameters.state["midiMap"].toString(), "none");
}

// An expression pedal: one controller message a block, all 127 steps, on the real chain. The
// output may bend no more sharply during the sweep than the same chain does standing at either
// end (a click or a zipper step shows as a spike several times that), and the sweep ends
// exactly at the pedal's end.
TEST(MidiExpression, SweepsMoveTheirParameterWithoutClicks)
{
    struct Case
    {
        // The switch is null where the parameter needs nothing turned on before it can be swept.
        const char* id;
        const char* switchId;
    };
    const int block = 64;
    for (const Case c : { Case { "ampGain", nullptr }, Case { "outGain", nullptr }, Case { "wmTreadle", "wmOn" },
                          Case { "tlMix", "tlOn" }, Case { "cpVolume", "cpOn" } })
        for (const bool down : { false, true })
        {
            auto p = test::makePrepared(48000.0, block);
            if (c.switchId != nullptr)
                test::setPlain(*p, c.switchId, 1.0f);
            p->midiControllerMap()[11].store(p->midi().findParameterTarget(c.id, ChainSide::a));
            test::deliverAudioThreadWork(*p);
            test::playUntilOpen(*p, block);

            juce::AudioBuffer<float> buffer(2, block);
            // The sample count runs on through all the calls, so the sine is continuous from block
            // to block and the input adds no step of its own.
            long n = 0;
            std::vector<float> out;
            // Plays one block of the sine and keeps the left output. A negative value sends no
            // controller. The updates are delivered after each block, as a running message thread
            // would do, so the parameter follows the pedal during the sweep.
            auto play = [&](int controllerValue) {
                for (int i = 0; i < block; ++i, ++n)
                {
                    const auto v = float(0.1 * std::sin(2.0 * M_PI * 220.0 * double(n) / 48000.0));
                    buffer.setSample(0, i, v);
                    buffer.setSample(1, i, v);
                }
                juce::MidiBuffer midi;
                if (controllerValue >= 0)
                    midi.addEvent(juce::MidiMessage::controllerEvent(1 + n % 16, 11, controllerValue), 0);
                p->processBlock(buffer, midi);
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
                p->deliverAudioThreadUpdates();
                test::pumpMessages(0);
            };
            // The largest second difference in the collected output, which is then cleared so that
            // the next reading covers only its own stretch. A straight ramp gives 0 and a sudden
            // step of 0.01 gives 0.01, while the input sine itself, 0.1 high at 220 Hz, stays near
            // 0.00008, so a click stands out clearly.
            auto sharpestBend = [&] {
                double m = 0.0;
                for (size_t i = 2; i < out.size(); ++i)
                    m = std::max(m, std::abs(double(out[i]) - 2.0 * out[i - 1] + out[i - 2]));
                out.clear();
                return m;
            };
            // The pedal is put at its starting end in the first block, then the chain gets time to
            // settle. Only the last 100 of the 300 blocks count as the standing sound.
            for (int b = 0; b < 300; ++b)
                play(b == 0 ? (down ? 127 : 0) : -1);
            out.erase(out.begin(), out.end() - 100 * block);
            const double before = sharpestBend();
            for (int step = 0; step < 128; ++step)
                play(down ? 127 - step : step);
            // These blocks belong to the sweep's reading, so that a click in whatever still moves
            // after the last pedal step is caught too.
            for (int b = 0; b < 50; ++b)
                play(-1);
            const double sweep = sharpestBend();
            for (int b = 0; b < 200; ++b)
                play(-1);
            const double after = sharpestBend();

            const auto what = juce::String(c.id) + (down ? " down" : " up");
            EXPECT_LT(sweep, 2.5 * std::max(before, after)) << what;
            EXPECT_EQ(p->parameters.getParameter(c.id)->getValue(), down ? 0.0f : 1.0f) << what;
        }
}

// Program changes count the factory rigs first, then the player's rigs in list order.
struct ProgramChangeFixture : MidiFixture
{
    // Only the unique name is used: SetUp makes a directory of it, which is why TearDown has to
    // delete it with its contents.
    juce::TemporaryFile userDir;
    std::string savedUserDir;
    // Tells a variable that was not set from one that was set to an empty text, so TearDown can
    // restore either state.
    bool hadUserDir = false;

    // The old value is saved before anything can fail, because TearDown runs even after a failed
    // assertion here. It is copied into a string, since setenv may invalidate the pointer getenv
    // returned. The names are written out of order on purpose: sorted, they are Alpha, Middle,
    // Zed.
    void SetUp() override
    {
        MidiFixture::SetUp();
        if (const char* old = std::getenv("VIRN_USER_DIR"))
        {
            hadUserDir = true;
            savedUserDir = old;
        }
        const auto rigs = userDir.getFile().getChildFile("Rigs");
        ASSERT_TRUE(rigs.createDirectory());
        for (const char* name : { "Zed", "Alpha", "Middle" })
            ASSERT_TRUE(rigs.getChildFile(juce::String(name) + ".virnrig")
                            .replaceWithText("<VIRN_RIG name=\"" + juce::String(name) + "\" bpm=\"90\"/>"));
        setenv("VIRN_USER_DIR", userDir.getFile().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (hadUserDir)
            setenv("VIRN_USER_DIR", savedUserDir.c_str(), 1);
        else
            unsetenv("VIRN_USER_DIR");
        userDir.getFile().deleteRecursively();
    }
};

// With F factory rigs, programs 0 to F-1 are factory rigs, F is Alpha, F+1 Middle and F+2 Zed. F+3
// is the first number without a rig and, counting from 0, also the total that the status line
// gives. A program number has 7 bits, so F+3 must not pass 127.
TEST_F(ProgramChangeFixture, FactoryThenPlayerRigsThenNothing)
{
    const int factory = int(factoryRigs().size());
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");

    sendMidi(*p, { juce::MidiMessage::programChange(1, 0) });
    test::deliverAudioThreadWork(*p);
    ASSERT_TRUE(test::waitForRigFiles(*p));
    // Without the factory content installed the load's own line stands in for the program line.
    const auto& first = statuses.strings.getLast();
    EXPECT_TRUE(first == "PROGRAM 0" + dot + factoryRigs()[0].name
                || first.startsWith("Rig needs the factory captures: "))
        << first;
    EXPECT_EQ(p->parameters.state["rigKind"].toString(), "factory");
    EXPECT_FALSE(bool(p->parameters.state["rigEdited"]));

    sendMidi(*p, { juce::MidiMessage::programChange(1, factory) });
    test::deliverAudioThreadWork(*p);
    ASSERT_TRUE(test::waitForRigFiles(*p));
    EXPECT_EQ(statuses.strings.getLast(), "PROGRAM " + juce::String(factory) + dot + "Alpha");
    EXPECT_EQ(p->parameters.state["rigName"].toString(), "Alpha");
    EXPECT_EQ(p->parameters.state["rigKind"].toString(), "user");
    // The tempo comes from the bpm attribute that SetUp wrote into the rig file.
    EXPECT_EQ(p->transport.tempoBpm.load(), 90.0);

    sendMidi(*p, { juce::MidiMessage::programChange(1, factory + 2) });
    test::deliverAudioThreadWork(*p);
    ASSERT_TRUE(test::waitForRigFiles(*p));
    EXPECT_EQ(p->parameters.state["rigName"].toString(), "Zed");

    sendMidi(*p, { juce::MidiMessage::programChange(1, factory + 3) });
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(statuses.strings.getLast(), "PROGRAM " + juce::String(factory + 3) + ": no rig at that number ("
                                              + juce::String(factory + 3) + " rigs)");
    EXPECT_EQ(p->parameters.state["rigName"].toString(), "Zed") << "the current rig stays";
}

// A file that cannot be loaded still keeps its place in the list, so Middle stays at F+1 behind
// the broken Alpha. The first file is not XML; the second is, but with another root tag, and gets
// its own message. Both times the name of the rig from the start must remain.
TEST_F(ProgramChangeFixture, UnreadableOrForeignRigKeepsTheCurrentRig)
{
    const int factory = int(factoryRigs().size());
    const auto rigs = userDir.getFile().getChildFile("Rigs");
    // "Alpha" sorts first; make it unreadable.
    ASSERT_TRUE(rigs.getChildFile("Alpha.virnrig").replaceWithText("<<< not xml"));
    ASSERT_TRUE(rigs.getChildFile("Middle.virnrig").replaceWithText("<VIRN_PRESET name=\"Middle\"/>"));

    sendMidi(*p, { juce::MidiMessage::programChange(1, factory) });
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(statuses.strings.getLast(), "Couldn't read rig \"Alpha\"");
    EXPECT_EQ(p->parameters.state["rigName"].toString(), "BLUES CRUNCH");

    sendMidi(*p, { juce::MidiMessage::programChange(1, factory + 1) });
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(statuses.strings.getLast(), "Not a VIRN rig file");
    EXPECT_EQ(p->parameters.state["rigName"].toString(), "BLUES CRUNCH");
}

// The status callback may be empty, and loading must not depend on it: with nobody to tell, the
// rig is still loaded and its name and kind are still recorded.
TEST_F(ProgramChangeFixture, ProgramChangeWithoutAnEditorStillLoads)
{
    p->statusCallback = nullptr;
    sendMidi(*p, { juce::MidiMessage::programChange(1, int(factoryRigs().size()) + 1) });
    test::deliverAudioThreadWork(*p);
    ASSERT_TRUE(test::waitForRigFiles(*p));
    EXPECT_EQ(p->parameters.state["rigName"].toString(), "Middle");
    EXPECT_EQ(p->parameters.state["rigKind"].toString(), "user");
}

// A foot controller switches rigs and the expression pedal moves at once: the pedal's value
// arrives right behind the program change, in the same block, while the rig's files still load.
// It must land on the new rig, not be undone when the rig's files arrive.
TEST_F(ProgramChangeFixture, AControllerRightAfterAProgramChangeLandsOnTheNewRig)
{
    struct Case
    {
        const char* what;
        int program;
        const char* id;
        ChainSide side;
    };
    const int factory = int(factoryRigs().size());
    const Case cases[] = {
        { "factory rig, chain B control", 0, "ampGain", ChainSide::b },
        { "player rig, chain B control", factory, "ampGain", ChainSide::b },
        { "factory rig, chain A control", 0, "ampGain", ChainSide::a },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        p->midiControllerMap()[11].store(p->midi().findParameterTarget(c.id, c.side));
        ASSERT_TRUE(p->midiControllerMap()[11].load().isValid());
        // Each chain keeps its own parameter tree, so the value has to be read from the chain the
        // controller was mapped to.
        auto& owner = c.side == ChainSide::b ? *p->getChainB() : *p;
        sendMidi(*p, { juce::MidiMessage::programChange(1, c.program), cc(11, 127) });
        test::deliverAudioThreadWork(*p);
        ASSERT_TRUE(test::waitForRigFiles(*p));
        // The second delivery comes after the files have arrived, so the value is read once
        // nothing of the load is left to overwrite it.
        test::deliverAudioThreadWork(*p);
        EXPECT_FLOAT_EQ(owner.parameters.getParameter(c.id)->getValue(), 1.0f);
    }
}

// Chain B is called directly with a controller that moves a switch on chain A by default. It must
// queue nothing and leave the event in the buffer, whereas chain A empties it; for that reason
// sendMidi(), which expects an empty buffer, cannot be used here.
TEST(MidiControlChainB, ChainBIgnoresMidi)
{
    auto a = test::makePrepared(48000.0, 64);
    auto& b = *a->getChainB();
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(cc(80, 127), 0);
    b.processBlock(buffer, midi);
    EXPECT_EQ(midi.getNumEvents(), 1);
    EXPECT_EQ(test::probe(b).controlEvents().size(), 0);
}

} // namespace
} // namespace virn
