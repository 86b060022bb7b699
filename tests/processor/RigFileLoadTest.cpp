// The rig road's asynchronous loads against its synchronous ones: the same rig leaves the same
// parameters, state, slots and problem text; only the newest request answers; a processor that
// goes with a load under way neither crashes nor answers; and the message thread stays free while
// the captures are built and the IRs read, the chain silent until they are in.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "RigRoadSupport.h"
#include "params/ParameterChoices.h"
#include "processor/services/RigFilePrepare.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "storage/ContentFolders.h"
#include "support/AmpCaptureFiles.h"
#include "support/NamedPipe.h"
#include "support/TempUserFolder.h"
#include "support/WavFiles.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace virn::test
{
namespace
{

// Everything a rig load leaves behind on one chain, as text to compare.
juce::String chainLook(VirnProcessor& p)
{
    juce::String look;
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            look << withId->getParameterID() << "=" << juce::String(parameter->getValue(), 6) << "\n";
    const auto& state = p.parameters.state;
    for (int i = 0; i < state.getNumProperties(); ++i)
        look << "state " << state.getPropertyName(i).toString() << "=" << state[state.getPropertyName(i)].toString()
             << "\n";
    auto& captures = p.captures();
    look << "amp " << captures.loadedAmpCapture().getFullPathName() << " slot " << captures.ampCaptureInfo().path << " "
         << int(p.ampSlot.hasCapture.load()) << " fullRig " << captures.getFullRigChoice() << "\n";
    for (int slot = 0; slot < 4; ++slot)
        look << "pedal " << slot << " " << captures.pedalCapturePath(slot) << " slot "
             << captures.pedalCaptureInfo(slot).path << " " << int(p.pedalSlots[slot].hasCapture.load()) << "\n";
    for (int cab = 0; cab < 2; ++cab)
        for (int mic = 0; mic < 2; ++mic)
            look << "cab " << cab << " mic " << mic << " " << p.cabinets().cabIrPath(cab, mic) << "\n";
    look << "space " << p.cabinets().getSpaceIrPath() << "\nlast " << captures.getLastCaptureMessage() << "\n";
    return look;
}

juce::String pairLook(VirnProcessor& p)
{
    auto look = chainLook(p);
    if (auto* b = p.getChainB())
        look << "--- chain B\n" << chainLook(*b);
    return look << "--- key " << p.rigs().rigSnapshotKey();
}

struct Answer
{
    bool came = false;
    juce::String problems;
    int count = 0;
};

RigService::RigLoadAnswer recordInto(std::shared_ptr<Answer> answer)
{
    return [answer](const juce::String& problems) {
        answer->came = true;
        answer->problems = problems;
        ++answer->count;
    };
}

// The rigs whose loads the comparison walks: one with a pedal capture, one that plays an amp
// capture, a bass rig, and the dual rig whose chain B takes chain A's captures.
std::vector<int> comparedFactoryRigs()
{
    std::vector<int> picked;
    const auto& rigs = factoryRigs();
    auto first = [&](auto&& wanted) {
        for (int i = 0; i < int(rigs.size()); ++i)
            if (wanted(i))
                return i;
        return -1;
    };
    for (const int index :
         { first([&](int i) { return rigs[size_t(i)].pedalCaptureFile != nullptr; }),
           first([&](int i) { return rigs[size_t(i)].captureFile != nullptr; }),
           first([&](int i) { return isBassFactoryRig(i); }), findFactoryRigIndex("DUAL ZOZEROZOVO + DAZU") })
        if (index >= 0)
            picked.push_back(index);
    return picked;
}

// Renders one block of a sine through the processor; the peak of its output.
float renderBlock(VirnProcessor& p, int block)
{
    juce::AudioBuffer<float> buffer(2, block);
    static double phase = 0.0;
    for (int i = 0; i < block; ++i)
    {
        const float x = 0.25f * float(std::sin(phase));
        phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
        buffer.setSample(0, i, x);
        buffer.setSample(1, i, x);
    }
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    return buffer.getMagnitude(0, block);
}

// The first guitar factory rig that plays a capture of its own: -1 when there is none.
int firstGuitarRigWithACapture()
{
    const auto& rigs = factoryRigs();
    for (int i = 0; i < int(rigs.size()); ++i)
        if (rigs[size_t(i)].captureFile != nullptr && !isBassFactoryRig(i))
            return i;
    return -1;
}

} // namespace

TEST(RigFileLoad, AnAsynchronousFactoryRigLeavesWhatTheSynchronousLoadLeaves)
{
    const auto rigs = comparedFactoryRigs();
    ASSERT_GE(rigs.size(), 3u);
    for (const int index : rigs)
    {
        const auto name = juce::String(factoryRigs()[size_t(index)].name);
        auto synchronous = makePrepared(48000.0, 256);
        auto asynchronous = makePrepared(48000.0, 256);
        const auto problems = synchronous->rigs().loadFactoryRig(index);

        auto answer = std::make_shared<Answer>();
        asynchronous->rigs().loadFactoryRigAsync(index, recordInto(answer));
        ASSERT_TRUE(pumpUntil([&] { return answer->came; }, 60000)) << name;
        EXPECT_EQ(answer->problems, problems) << name;
        EXPECT_EQ(pairLook(*asynchronous), pairLook(*synchronous)) << name;
    }
}

// A user rig whose files are partly missing or broken: the same lines in the same order, the
// same slots cleared, from either road.
TEST(RigFileLoad, AnAsynchronousUserRigLeavesWhatTheSynchronousLoadLeaves)
{
    ScratchUser user;
    const int pedalRig = comparedFactoryRigs().front();
    auto source = makePrepared(48000.0, 256);
    source->rigs().loadFactoryRig(findFactoryRigIndex("DUAL ZOZEROZOVO + DAZU"));
    source->rigs().loadFactoryRig(pedalRig);
    auto rig = source->rigs().makeRigTree("Mixed");
    auto files = rig.getChildWithName("FILES");
    files.setProperty("pedalCapture1", user.junk("caps/broken.nam", "{ not a capture").getFullPathName(), nullptr);
    files.setProperty("ir1", user.root.getChildFile("gone/Missing Cab.wav").getFullPathName(), nullptr);
    files.setProperty("irB", user.wav("irs/cab b.wav").getFullPathName(), nullptr);
    files.setProperty("spaceIr", user.junk("irs/room.wav").getFullPathName(), nullptr);

    auto synchronous = makePrepared(48000.0, 256);
    auto asynchronous = makePrepared(48000.0, 256);
    juce::String message;
    synchronous->rigs().applyUserRig(message, rig.createCopy());
    EXPECT_TRUE(message.contains("Missing Cab.wav")) << message;
    EXPECT_TRUE(message.contains("broken.nam")) << message;

    auto answer = std::make_shared<Answer>();
    asynchronous->rigs().applyUserRigAsync(rig.createCopy(), recordInto(answer));
    ASSERT_TRUE(pumpUntil([&] { return answer->came; }, 60000));
    EXPECT_EQ(answer->problems, message);
    EXPECT_EQ(pairLook(*asynchronous), pairLook(*synchronous));

    // A tree that is no rig is answered before the call returns, with the synchronous text.
    auto notARig = std::make_shared<Answer>();
    asynchronous->rigs().applyUserRigAsync(juce::ValueTree("VIRN_PRESET"), recordInto(notARig));
    EXPECT_TRUE(notARig->came);
    EXPECT_EQ(notARig->problems, "Not a VIRN rig file");
}

// A host may take the state at any moment, an undo step or an autosave right after a rig change
// among them. A load still preparing its files is finished first, so that the state holds the rig
// being loaded and not its settings with the files of what played before it (a restore then
// played the new rig's CAPTURE amp without its capture). The same for a capture the AMP page is
// still building.
TEST(RigFileLoadThreads, AStateTakenDuringALoadHoldsWhatIsBeingLoaded)
{
    ScratchUser user;
    const auto markPlayersRig = [](VirnProcessor& p, const juce::String& name) {
        // What the rig bar writes as it asks for the load.
        p.parameters.state.setProperty("rigName", name, nullptr);
        p.parameters.state.setProperty("rigKind", "user", nullptr);
        p.parameters.state.setProperty("rigEdited", false, nullptr);
    };
    const auto restoredAmp = [](const juce::MemoryBlock& state) {
        auto q = makePrepared(48000.0, 256);
        q->setStateInformation(state.getData(), int(state.getSize()));
        return q->captures().loadedAmpCapture().getFileName();
    };

    // A player's rig whose amp is a capture (saved from BASSMAN CRUNCH), loaded over the default
    // rig, which has none.
    juce::ValueTree rig;
    juce::String rigCapture;
    {
        auto source = makePrepared(48000.0, 256);
        source->rigs().loadFactoryRig(findFactoryRigIndex("BASSMAN CRUNCH"));
        rig = source->rigs().makeRigTree("Mine");
        rigCapture = source->captures().loadedAmpCapture().getFileName();
    }
    ASSERT_TRUE(rigCapture.isNotEmpty());
    auto p = makePrepared(48000.0, 256);
    auto answer = std::make_shared<Answer>();
    p->rigs().applyUserRigAsync(rig, recordInto(answer));
    markPlayersRig(*p, "Mine");
    juce::MemoryBlock during;
    p->getStateInformation(during); // before the message loop has run at all
    EXPECT_TRUE(answer->came) << "the state was taken before the rig was in";
    EXPECT_FALSE(p->rigs().rigFilesPending());
    EXPECT_EQ(restoredAmp(during), rigCapture);
    pumpMessages(100);
    EXPECT_EQ(answer->count, 1) << "the load answered once, not again when its message came";

    CaptureFolder folder;
    const auto picked = writeLinearCapture(folder.dir, "picked.nam", { 0.5f, 0.25f });
    int answers = 0;
    p->captures().loadAmpCaptureAsync(picked, [&](const auto&) { ++answers; });
    juce::MemoryBlock duringPick;
    p->getStateInformation(duringPick);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(restoredAmp(duringPick), "picked.nam");
    pumpMessages(100);
    EXPECT_EQ(answers, 1);
}

// A capture listed in its folder and swapped for a named pipe before the player picks it: the
// pick answers with a reason instead of holding the loader (and every later pick, and a host's
// save, which waits for the load) until some writer came; the capture that played plays on.
TEST(RigFileLoadThreads, ACaptureSwappedForAPipeAnswersAndTheNextPickLoads)
{
    CaptureFolder folder;
    const auto first = writeLinearCapture(folder.dir, "first.nam", { 0.5f, 0.25f });
    const auto listed = writeLinearCapture(folder.dir, "listed.nam", { 0.25f });
    const auto next = writeLinearCapture(folder.dir, "next.nam", { 0.125f });
    auto p = makePrepared(48000.0, 256);
    bool answered = false;
    CaptureControls::AmpCaptureOutcome outcome;
    const auto pick = [&](const juce::File& file) {
        answered = false;
        p->captures().loadAmpCaptureAsync(file, [&](const CaptureControls::AmpCaptureOutcome& o) {
            answered = true;
            outcome = o;
        });
    };
    pick(first);
    ASSERT_TRUE(pumpUntil([&] { return answered; }, 60000));
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    ASSERT_TRUE(swapInPipe(listed));
    pick(listed);
    const bool inTime = pumpUntil([&] { return answered; }, 10000);
    EXPECT_TRUE(inTime) << "the loader waited on the pipe";
    if (!inTime)
    {
        PipeWatchdog release(listed, std::chrono::milliseconds(0));
        ASSERT_TRUE(pumpUntil([&] { return answered; }, 60000));
    }
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.error, "This .nam file can't be read (it isn't a plain file).");
    EXPECT_EQ(p->captures().loadedAmpCapture(), first);
    juce::MemoryBlock state;
    p->getStateInformation(state);
    EXPECT_GT(state.getSize(), 0u);

    pick(next);
    ASSERT_TRUE(pumpUntil([&] { return answered; }, 60000));
    EXPECT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(p->captures().loadedAmpCapture(), next);
}

TEST(RigFileLoadThreads, ANewerRequestWinsAndTheOlderAnswerNeverComes)
{
    const auto rigs = comparedFactoryRigs();
    ASSERT_GE(rigs.size(), 2u);
    auto expected = makePrepared(48000.0, 256);
    expected->rigs().loadFactoryRig(rigs[1]);

    auto p = makePrepared(48000.0, 256);
    auto older = std::make_shared<Answer>();
    auto newer = std::make_shared<Answer>();
    p->rigs().loadFactoryRigAsync(rigs[0], recordInto(older));
    p->rigs().loadFactoryRigAsync(rigs[1], recordInto(newer));
    ASSERT_TRUE(pumpUntil([&] { return newer->came; }, 60000));
    EXPECT_FALSE(p->rigs().rigFilesPending());
    // Anything the older load posted was queued before the newer answer and has run by now.
    EXPECT_FALSE(older->came);
    EXPECT_EQ(newer->count, 1);
    EXPECT_EQ(pairLook(*p), pairLook(*expected));

    // A synchronous load drops one under way just the same.
    auto dropped = std::make_shared<Answer>();
    p->rigs().loadFactoryRigAsync(rigs[0], recordInto(dropped));
    p->rigs().loadFactoryRig(rigs[1]);
    EXPECT_FALSE(p->rigs().rigFilesPending());
    bool flushed = false;
    juce::MessageManager::callAsync([&flushed] { flushed = true; });
    ASSERT_TRUE(pumpUntil([&] { return flushed; }));
    ASSERT_TRUE(pumpUntil([&] { return !p->rigs().rigFilesPending(); }));
    EXPECT_FALSE(dropped->came);
    EXPECT_EQ(pairLook(*p), pairLook(*expected)) << "the dropped load's files never arrive";

    // And so does a session restore: the restored files stay.
    juce::MemoryBlock session;
    expected->getStateInformation(session);
    auto beforeRestore = std::make_shared<Answer>();
    p->rigs().loadFactoryRigAsync(rigs[0], recordInto(beforeRestore));
    p->setStateInformation(session.getData(), int(session.getSize()));
    const auto restored = pairLook(*p);
    flushed = false;
    juce::MessageManager::callAsync([&flushed] { flushed = true; });
    ASSERT_TRUE(pumpUntil([&] { return flushed; }));
    EXPECT_FALSE(beforeRestore->came);
    EXPECT_EQ(pairLook(*p), restored);
}

TEST(RigFileLoadThreads, AProcessorThatGoesWithALoadUnderWayNeitherCrashesNorAnswers)
{
    const auto rigs = comparedFactoryRigs();
    ASSERT_FALSE(rigs.empty());
    // At once, and after the message loop has run for a while with the loader at work. How far
    // the loader got by then is the machine's affair: a newer load may have answered while its
    // processor was there, which is its right; no answer may come once the processor is gone,
    // and the superseded one never.
    for (const int pumpedMs : { 0, 2, 20 })
    {
        auto answer = std::make_shared<Answer>();
        auto gone = std::make_shared<bool>(false);
        auto cameAfterGone = std::make_shared<bool>(false);
        const auto record = [answer, gone, cameAfterGone](const juce::String& problems) {
            *cameAfterGone = *cameAfterGone || *gone;
            recordInto(answer)(problems);
        };
        {
            auto p = makePrepared(48000.0, 256);
            p->rigs().loadFactoryRigAsync(findFactoryRigIndex("DUAL ZOZEROZOVO + DAZU"), record);
            p->rigs().loadFactoryRigAsync(rigs.front(), record);
            if (pumpedMs > 0)
                pumpMessages(pumpedMs);
            *gone = true; // the processor goes at the end of this scope
        }
        // The loader's thread was joined with the processor; whatever it posted is queued before this.
        bool flushed = false;
        juce::MessageManager::callAsync([&flushed] { flushed = true; });
        ASSERT_TRUE(pumpUntil([&] { return flushed; }));
        EXPECT_FALSE(*cameAfterGone) << pumpedMs;
        EXPECT_LE(answer->count, 1) << pumpedMs;
        if (pumpedMs == 0)
        {
            EXPECT_FALSE(answer->came) << "no message ran while the processor was there";
        }
    }
}

// The call returns with the settings in place and the old capture still in the slot; the new
// capture is in the slot only after the answer. Meanwhile the chain plays silence, and after the
// answer the new rig is heard.
// The prepare reads the cab IRs a rig names, and the install plays what it read without opening
// the file again: the message thread neither reads nor conditions an IR.
TEST(RigFileLoad, ThePrepareReadsTheCabIrsAndTheInstallPlaysWhatItRead)
{
    TempUserFolder folder;
    juce::AudioBuffer<float> impulse(1, 2048);
    impulse.clear();
    for (int i = 0; i < impulse.getNumSamples(); ++i)
        impulse.setSample(0, i, std::exp(-float(i) / 200.0f) * (i % 2 == 0 ? 1.0f : -0.5f));
    const auto file = folder.dir.getChildFile("Test Cab.wav");
    writeWav(file, impulse);

    RigFileRequest request;
    request.chainA.cabIrFiles[1] = file;
    request.chainA.cabIrFiles[2] = folder.dir.getChildFile("Missing.wav");
    auto prepared = prepareRigFiles(request, {});
    ASSERT_NE(prepared.chainA.cabIrs[1].read, nullptr);
    EXPECT_TRUE(prepared.chainA.cabIrs[1].read->error.isEmpty()) << prepared.chainA.cabIrs[1].read->error;
    ASSERT_NE(prepared.chainA.cabIrs[2].read, nullptr);
    EXPECT_FALSE(prepared.chainA.cabIrs[2].read->error.isEmpty()) << "a missing IR is a failed read, named";
    EXPECT_EQ(prepared.chainA.cabIrs[0].read, nullptr) << "nothing named, nothing read";
    EXPECT_EQ(prepared.chainA.cabIrs[1].take(folder.dir.getChildFile("Other.wav")), nullptr)
        << "an IR read for another file is never played";

    const auto read = prepared.chainA.cabIrs[1].take(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(prepared.chainA.cabIrs[1].take(file), nullptr) << "taken once";
    ASSERT_TRUE(file.deleteFile());
    VirnProcessor p(false);
    juce::String error;
    p.cabinets().loadCabIr(error, 1, file, read.get());
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_EQ(p.cabinets().cabIrPath(0, 1), file.getFullPathName());
    const auto view = p.cabinets().cabIrView(0);
    EXPECT_TRUE(view.userIr[1]);
    EXPECT_GT(view.irLength[1], 0);
}

TEST(RigFileLoadThreads, TheMessageThreadIsFreeWhileTheCapturesAndIrsAreRead)
{
    const auto& rigs = factoryRigs();
    int index = -1;
    for (int i = 0; i < int(rigs.size()) && index < 0; ++i)
        if (rigs[size_t(i)].captureFile != nullptr && rigs[size_t(i)].irFiles[0] != nullptr && !isBassFactoryRig(i))
            index = i;
    ASSERT_GE(index, 0);
    const auto capture = resolveFactoryContent(Library::Kind::captures, rigs[size_t(index)].captureFile);
    const auto ir = resolveFactoryContent(Library::Kind::irs, rigs[size_t(index)].irFiles[0]);
    if (!capture.existsAsFile() || !ir.existsAsFile())
        GTEST_SKIP() << "this build carries no factory captures or IRs";

    auto p = makePrepared(48000.0, 256);
    p->rigs().loadFactoryRig(findFactoryRigIndex("BLUES CRUNCH"));
    ASSERT_EQ(p->captures().loadedAmpCapture(), juce::File());
    for (int i = 0; i < 40; ++i)
        renderBlock(*p, 256);
    ASSERT_GT(renderBlock(*p, 256), 1.0e-3f) << "the start rig plays";

    auto answer = std::make_shared<Answer>();
    const auto expectedOutGain = [&] {
        auto other = makePrepared(48000.0, 256);
        other->rigs().loadFactoryRig(index);
        return other->parameters.getParameter("outGain")->getValue();
    }();
    p->rigs().loadFactoryRigAsync(index, recordInto(answer));
    EXPECT_FALSE(answer->came);
    EXPECT_TRUE(p->rigs().rigFilesPending());
    EXPECT_EQ(p->parameters.getParameter("outGain")->getValue(), expectedOutGain) << "the settings apply at once";
    EXPECT_EQ(p->captures().loadedAmpCapture(), juce::File());
    EXPECT_FALSE(p->ampSlot.hasCapture.load());
    const auto irBefore = p->cabinets().cabIrPath(0, 0);
    EXPECT_NE(irBefore, ir.getFullPathName()) << "the IR, too, waits for the install";

    // Past the fade-out the chain is silent for as long as the files are being prepared.
    for (int i = 0; i < 20; ++i)
        renderBlock(*p, 256);
    float loudestWhilePreparing = 0.0f;
    for (int i = 0; i < 100000 && p->rigs().rigFilesPending(); ++i)
    {
        loudestWhilePreparing = std::max(loudestWhilePreparing, renderBlock(*p, 256));
        pumpMessages(1);
    }
    ASSERT_TRUE(pumpUntil([&] { return answer->came; }, 60000));
    EXPECT_EQ(loudestWhilePreparing, 0.0f);
    EXPECT_EQ(p->captures().loadedAmpCapture(), capture);
    EXPECT_EQ(p->captures().ampCaptureInfo().path, capture.getFullPathName());
    EXPECT_EQ(p->cabinets().cabIrPath(0, 0), ir.getFullPathName());

    float loudestAfter = 0.0f;
    for (int i = 0; i < 400 && loudestAfter <= 1.0e-3f; ++i)
        loudestAfter = renderBlock(*p, 256);
    EXPECT_GT(loudestAfter, 1.0e-3f) << "the new rig is heard once its files are in";
}

// The amp slot goes to the newer of the player's pick on the AMP page and a rig load: a pick
// made while a rig prepares plays once the rig is in, and a pick still loading when a rig is
// chosen never lands on the rig.
TEST(RigFileLoadThreads, TheNewerOfAPickAndARigLoadKeepsTheAmpSlot)
{
    const auto& rigs = factoryRigs();
    const int index = firstGuitarRigWithACapture();
    ASSERT_GE(index, 0);
    const auto rigCapture = resolveFactoryContent(Library::Kind::captures, rigs[size_t(index)].captureFile);
    if (!rigCapture.existsAsFile())
        GTEST_SKIP() << "this build carries no factory captures";
    CaptureFolder folder;
    const auto picked = writeLinearCapture(folder.dir, "picked.nam", { 0.5f, 0.25f });
    const int captureAmp = choiceIndex(AmpModel::capture);

    struct Case
    {
        const char* what;
        bool pickFirst;
        bool asynchronousRig;
    };
    for (const auto& c :
         { Case { "pick while the rig prepares", false, true }, Case { "rig chosen while the pick loads", true, true },
           Case { "rig loaded at once while the pick loads", true, false } })
    {
        auto p = makePrepared(48000.0, 256);
        p->rigs().loadFactoryRig(findFactoryRigIndex("BLUES CRUNCH"));
        auto rigAnswer = std::make_shared<Answer>();
        bool pickAnswered = false;
        CaptureControls::AmpCaptureOutcome pickOutcome;
        auto pick = [&] {
            p->captures().loadAmpCaptureAsync(picked, [&](const CaptureControls::AmpCaptureOutcome& o) {
                pickAnswered = true;
                pickOutcome = o;
            });
        };
        auto loadRig = [&] {
            if (c.asynchronousRig)
                p->rigs().loadFactoryRigAsync(index, recordInto(rigAnswer));
            else
                rigAnswer->came = p->rigs().loadFactoryRig(index).isEmpty();
        };
        if (c.pickFirst)
        {
            pick();
            loadRig();
        }
        else
        {
            loadRig();
            pick();
        }
        ASSERT_TRUE(pumpUntil([&] { return rigAnswer->came && pickAnswered; }, 60000)) << c.what;
        const auto expected = c.pickFirst ? rigCapture : picked;
        EXPECT_EQ(p->captures().loadedAmpCapture(), expected) << c.what;
        EXPECT_EQ(p->captures().ampCaptureInfo().path, expected.getFullPathName()) << c.what;
        EXPECT_EQ(int(p->parameters.getRawParameterValue("ampModel")->load()), captureAmp) << c.what;
        EXPECT_EQ(pickOutcome.superseded, c.pickFirst) << c.what;
        EXPECT_EQ(pickOutcome.loaded, !c.pickFirst) << c.what;
    }
}

// An undo step, a flip between A and B, a return to a rig's saved settings and a host's restore
// of its session apply their rig at once, building its captures and reading its IRs on the
// message thread (or the host's) while the audio device plays on. For as long as that takes the chain is silent, as it
// is for a rig prepared on the loader's thread: the new rig's gain and tone never play through the old rig's amp, and
// the switch is one dip instead of the old rig, the new settings over the old amp, then the new rig.
TEST(RigFileLoadThreads, ARigAppliedAtOnceIsSilentUntilItsFilesAreIn)
{
    const auto& rigs = factoryRigs();
    const int index = firstGuitarRigWithACapture();
    ASSERT_GE(index, 0);
    if (!resolveFactoryContent(Library::Kind::captures, rigs[size_t(index)].captureFile).existsAsFile())
        GTEST_SKIP() << "this build carries no factory captures";
    const int start = findFactoryRigIndex("BLUES CRUNCH");
    const auto rigTreeOf = [](int rig) {
        auto source = makePrepared(48000.0, 256);
        source->rigs().loadFactoryRig(rig);
        return source->rigs().makeRigTree("rig");
    };

    struct Case
    {
        const char* what;
        std::function<void(VirnProcessor&)> apply;
    };
    const auto tree = rigTreeOf(index);
    juce::MemoryBlock state;
    {
        auto source = makePrepared(48000.0, 256);
        source->rigs().loadFactoryRig(index);
        // What the rig bar writes as it asks for the load.
        source->parameters.state.setProperty("rigName", juce::String(rigs[size_t(index)].name), nullptr);
        source->parameters.state.setProperty("rigKind", "factory", nullptr);
        source->parameters.state.setProperty("rigEdited", false, nullptr);
        source->getStateInformation(state);
    }
    for (const auto& c : { Case { "a rig tree",
                                  [&](VirnProcessor& p) {
                                      juce::String message;
                                      p.rigs().applyRigTree(message, tree);
                                  } },
                           Case { "a factory rig", [&](VirnProcessor& p) { p.rigs().loadFactoryRig(index); } },
                           Case { "a host's session state", [&](VirnProcessor& p) {
                                     p.setStateInformation(state.getData(), int(state.getSize()));
                                 } } })
    {
        SCOPED_TRACE(c.what);
        // On a loaded machine the audio thread can get too few turns while the call runs to show
        // the switch: the case is played again until the call has outlasted the fade-out.
        int beforeCapture = 0, heardOverTheOldAmp = 0;
        float loudestAfter = 0.0f;
        bool captureInAtEnd = false;
        for (int attempt = 0; attempt < 5 && beforeCapture <= 4; ++attempt)
        {
            auto p = makePrepared(48000.0, 256);
            p->rigs().loadFactoryRig(start);
            ASSERT_FALSE(p->ampSlot.hasCapture.load());
            for (int i = 0; i < 60; ++i)
                renderBlock(*p, 256);
            ASSERT_GT(renderBlock(*p, 256), 1.0e-3f) << "the start rig plays";

            // The audio device's thread: blocks as fast as it can take them, each noted with its
            // peak and whether the call had begun and the new capture was in by then.
            struct Block
            {
                float peak;
                bool during, captureIn;
            };
            std::vector<Block> blocks(size_t(1) << 18);
            std::atomic<size_t> count { 0 };
            std::atomic<bool> during { false }, stop { false };
            std::thread audio([&] {
                for (size_t i = 0; !stop.load() && i < blocks.size(); count.store(++i))
                {
                    const bool inCall = during.load();
                    const bool captureIn = p->ampSlot.hasCapture.load();
                    blocks[i] = { renderBlock(*p, 256), inCall, captureIn };
                }
            });
            const auto waitFor = [&](size_t n) {
                while (count.load() < std::min(n, blocks.size()))
                    std::this_thread::yield();
            };
            waitFor(20);
            during = true;
            c.apply(*p);
            during = false;
            const auto afterCall = count.load();
            waitFor(afterCall + 400);
            stop = true;
            audio.join();
            blocks.resize(count.load());

            // A 15 ms fade-out is three blocks of 256; past it nothing sounds until the capture is in.
            beforeCapture = heardOverTheOldAmp = 0;
            for (const auto& b : blocks)
                if (b.during && !b.captureIn && ++beforeCapture > 4 && b.peak > 1.0e-4f)
                    ++heardOverTheOldAmp;
            loudestAfter = 0.0f;
            for (size_t i = afterCall; i < blocks.size(); ++i)
                loudestAfter = std::max(loudestAfter, blocks[i].peak);
            captureInAtEnd = p->ampSlot.hasCapture.load();
        }
        EXPECT_GT(beforeCapture, 4) << "the call outlasted the fade-out";
        EXPECT_EQ(heardOverTheOldAmp, 0) << "of " << beforeCapture << " blocks rendered before the capture was in";
        EXPECT_GT(loudestAfter, 1.0e-3f) << "the new rig is heard once its files are in";
        EXPECT_TRUE(captureInAtEnd);
    }
}

// The files of a rig load arrive after the chain's own fade cycle has run its course behind the
// hold, and the install fades the chain out once more before the new rig comes in. The hold lets
// go only once that fade-out has reached silence, at every block size: the part of the last block
// that still played the fade-out stays silent too, where it used to come through as a short blip
// in the middle of the switch's silence.
TEST(RigFileLoad, TheSilenceOfARigLoadHasNoBlipInIt)
{
    const int index = findFactoryRigIndex("TWIN EDGE");
    ASSERT_GE(index, 0);
    struct Case
    {
        double rate;
        int block;
    };
    for (const auto& c :
         { Case { 48000.0, 64 }, Case { 48000.0, 97 }, Case { 48000.0, 256 }, Case { 48000.0, 512 },
           Case { 48000.0, 2048 }, Case { 44100.0, 512 }, Case { 96000.0, 512 }, Case { 192000.0, 128 } })
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, blocks of " + juce::String(c.block));
        const double rate = c.rate;
        const int block = c.block;
        auto p = makePrepared(rate, block);
        p->rigs().loadFactoryRig(findFactoryRigIndex("BLUES CRUNCH"));
        const auto render = [&] {
            juce::AudioBuffer<float> buffer(2, block);
            static double phase = 0.0;
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.25f * float(std::sin(phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            juce::MidiBuffer midi;
            p->processBlock(buffer, midi);
            std::vector<float> out(buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            return out;
        };
        const auto blocksFor = [&](double seconds) { return int(std::ceil(seconds * rate / block)); };
        for (int i = 0; i < blocksFor(1.0); ++i)
            render();

        auto answer = std::make_shared<Answer>();
        p->rigs().loadFactoryRigAsync(index, recordInto(answer));
        // The loader prepares while the message loop stands still: the chain's fade cycle runs
        // through behind the hold before the files are installed.
        for (int i = 0; i < blocksFor(0.3); ++i)
            render();
        ASSERT_TRUE(pumpUntil([&] { return answer->came; }, 60000));

        // From here on: silence, then the new rig's fade-in, and nothing in between.
        std::vector<float> out;
        for (int i = 0; i < blocksFor(0.5); ++i)
        {
            const auto next = render();
            out.insert(out.end(), next.begin(), next.end());
        }
        size_t lastSilent = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] == 0.0f)
                lastSilent = i;
        float leaked = 0.0f;
        size_t leakedAt = 0;
        for (size_t i = 0; i < lastSilent; ++i)
            if (std::abs(out[i]) > leaked)
            {
                leaked = std::abs(out[i]);
                leakedAt = i;
            }
        EXPECT_EQ(leaked, 0.0f) << "heard " << leakedAt << " samples after the install, before the silence ending at "
                                << lastSilent;
        EXPECT_GT(lastSilent, size_t(0.03 * rate)) << "the install's own fade held the chain silent";
        float loudestAfter = 0.0f;
        for (size_t i = lastSilent; i < out.size(); ++i)
            loudestAfter = std::max(loudestAfter, std::abs(out[i]));
        EXPECT_GT(loudestAfter, 1.0e-2f) << "the new rig comes in";
    }
}

} // namespace virn::test
