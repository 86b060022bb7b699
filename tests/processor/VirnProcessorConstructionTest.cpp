/*
 * Builds whole processors and pins down the state they have before a host prepares them, then what
 * a first preparation, an opened editor and a stream of log events add to it. Most tests make one
 * chain A, reach the chain B it owns through getChainB(), and read internal state through
 * test::probe. The tests of the built-in amps share helpers that tell what is embedded and what a
 * slot holds, and they skip when the captures they need are not embedded. Several tests touch
 * state shared by the whole process (the probe count, an environment variable, the update abort
 * flag, the temporary folder), so a processor left alive or a variable left changed reaches into
 * later tests.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/CabLogger.h"
#include "processor/UpdateCheck.h"

#include "storage/EmbeddedAssets.h"
#include "storage/UserFolders.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace virn
{
namespace
{

// Ownership runs one way: A owns B, B holds a plain pointer back, and B's own getChainB() is null,
// which ends the nesting at two. The timer and the cab logger belong to A, so B must show neither.
TEST(VirnProcessorConstruction, ChainAOwnsAChainBThatPointsBack)
{
    VirnProcessor a(false);
    auto* b = a.getChainB();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(test::probe(a).chainA(), nullptr);
    EXPECT_FALSE(a.isChainBProcessor());
    EXPECT_EQ(test::probe(*b).chainA(), &a);
    EXPECT_TRUE(b->isChainBProcessor());
    EXPECT_EQ(b->getChainB(), nullptr);
    EXPECT_TRUE(a.isTimerRunning());
    EXPECT_FALSE(b->isTimerRunning());
    EXPECT_EQ(test::probe(*b).cabLogger(), nullptr);

    // Both chains start unprepared and faded out, with a fade requested.
    for (auto* p : { &a, b })
    {
        auto internals = test::probe(*p);
        EXPECT_FALSE(internals.isPrepared());
        EXPECT_EQ(internals.chainFadeGain(), 0.0f);
        EXPECT_TRUE(internals.chainFadeRequest().load());
        // Nothing has called prepareToPlay yet, so 48000 and 512 are the values the chain falls
        // back on until a host names its own.
        EXPECT_EQ(internals.currentSampleRate(), 48000.0);
        EXPECT_EQ(internals.subBlockSize(), 512);
        EXPECT_EQ(p->transport.tempoBpm.load(), 120.0);
        EXPECT_EQ(p->parameters.state.getType().toString(), "VIRN");
        // With 420 parameters the valid indexes run from 0 to 419. ParameterTargetsNameTheirChain
        // relies on this when it uses 420 as the first index out of range, so the two numbers
        // change together.
        EXPECT_EQ(p->getParameters().size(), 420);
    }
}

// Chain A starts on the factory rig at defaultFactoryRigIndex(), row 2 of the rig table. Chain B
// starts with no rig of its own and with the listed stages switched off.
TEST(VirnProcessorConstruction, StartStateOfBothChains)
{
    VirnProcessor a(false);
    auto& b = *a.getChainB();
    EXPECT_EQ(a.parameters.state["rigName"].toString(), "BLUES CRUNCH");
    EXPECT_EQ(a.parameters.state["rigKind"].toString(), "factory");
    EXPECT_EQ(int(a.parameters.state["dbVer"]), 2);
    EXPECT_EQ(int(a.parameters.state["brightV"]), 2);
    // Asks whether the property exists, because a missing property also reads back as an empty
    // string and a text comparison could not tell the two apart.
    EXPECT_FALSE(b.parameters.state.hasProperty("rigName"));
    EXPECT_EQ(b.parameters.state["rigKind"].toString(), "factory");

    EXPECT_EQ(test::plain(b, "ampModel"), 1.0f) << "chain B starts on DAZU";
    for (const char* id : { "gateOn", "inGain", "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "outGain", "dualOn" })
        EXPECT_EQ(test::plain(b, id), 0.0f) << id;
    EXPECT_EQ(test::plain(b, "stereo"), 1.0f);
    // Compared with chain A's value and not with a number: the rule is that the two chains agree
    // on these settings, whatever their start value is.
    for (const char* id : { "inCal", "oversample", "capQuality" })
        EXPECT_EQ(test::plain(b, id), test::plain(a, id)) << id;
}

// The flags are set at construction, before any capture arrives, so they are checked on empty
// slots. The gain probe is on for the main amp slot and off for the pedal and built-in slots.
TEST(VirnProcessorConstruction, SlotFlagsAndEmptyAmpFamily)
{
    VirnProcessor a(false);
    for (auto* p : { &a, a.getChainB() })
    {
        EXPECT_TRUE(p->ampSlot.gainProbeEnabled);
        EXPECT_TRUE(p->ampSlot.noiseGuardsEnabled);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FALSE(p->pedalSlots[i].gainProbeEnabled);
            EXPECT_FALSE(p->pedalSlots[i].noiseGuardsEnabled);
            EXPECT_FALSE(p->builtinAmpSlots[i].gainProbeEnabled);
            // Built-in slots 0, 1 and 2 expect noise guards and slot 3 expects none, so the order
            // of the slots carries meaning.
            EXPECT_EQ(p->builtinAmpSlots[i].noiseGuardsEnabled, i < 3) << "built-in amp " << i;
        }
        for (int c = 0; c < RovavuradModels::numChannels; ++c)
            for (int g = 0; g < RovavuradModels::numGainSlots; ++g)
            {
                const auto& models = test::probe(*p).rovavuradModels();
                const auto& slot = models.slots[c][g];
                // Two records say that a capture is there, the table's loaded flag and the slot's
                // own hasCapture. Both must start false for each pair of channel and gain step.
                EXPECT_FALSE(models.loaded[c][g].load());
                EXPECT_FALSE(slot.hasCapture.load());
                EXPECT_TRUE(slot.noiseGuardsEnabled);
                EXPECT_EQ(slot.maxExtraInstances, 1);
            }
    }
}

// The position in this array is the slot number in builtinAmpSlots. The tests compare
// builtinEmbedded(i) with slot i, so reordering one without the other breaks them.
const char* const builtinResources[4] = { "ampcap_nebula_nam", "ampcap_vega_nam", "ampcap_betelgeuse_nam",
                                          "ampcap_virivu_nam" };

// A resource of zero length counts as absent. The pointer test stands first because size holds its
// real value only after the call has run. amp must be 0 to 3.
bool builtinEmbedded(int amp)
{
    size_t size = 0;
    return findEmbeddedResource(builtinResources[amp], size) != nullptr && size > 0;
}

// Returns 0 to 4. Zero makes the tests skip, and twice this number is what one processor must
// load, since both of its chains fill their slots.
int builtinsEmbedded()
{
    int n = 0;
    for (int amp = 0; amp < 4; ++amp)
        n += builtinEmbedded(amp) ? 1 : 0;
    return n;
}

// What a chain's built-in slots hold: how often each was given a capture, and at what rate the
// playing one runs (0 for none).
struct BuiltinSlotState
{
    int installs[4] {};
    double rate[4] {};
};

// Takes a snapshot of plain members without a lock, so call it when no preparation is running on
// the chain. A slot with no active player gives rate 0, which is what the caller expects for an
// amp that is not embedded.
BuiltinSlotState builtinState(const VirnProcessor& chain)
{
    BuiltinSlotState state;
    for (int i = 0; i < 4; ++i)
    {
        const auto& slot = chain.builtinAmpSlots[i];
        state.installs[i] = slot.installCount;
        state.rate[i] = slot.active != nullptr ? slot.active->preparedHostRate : 0.0;
    }
    return state;
}

// The built-in amps' captures are content only playing needs: construction leaves both chains'
// slots empty, the first usable preparation gives each slot its capture once, and neither a
// preparation at another rate nor a call for them afterwards loads them again.
TEST(VirnProcessorConstruction, BuiltinCapturesLoadOnceAtTheFirstPreparation)
{
    if (builtinsEmbedded() == 0)
        GTEST_SKIP() << "no built-in amp capture is embedded";
    // A first preparation and a second one. The rows cover a fall in rate (48000 to 44100, 96000
    // to 48000) and a rise (44100 to 96000), and the block size changes in each of them.
    struct Case
    {
        double rate;
        int block;
        double againRate;
        int againBlock;
    };
    const Case cases[] = { { 48000.0, 512, 44100.0, 256 },
                           { 44100.0, 128, 96000.0, 64 },
                           { 96000.0, 1024, 48000.0, 32 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz / " << c.block << ", then " << c.againRate << " Hz / "
                                        << c.againBlock);
        VirnProcessor a(false);
        // These are borrowed pointers. Chain B belongs to a, so the list must not outlive it; both
        // are made anew for each case.
        const std::vector<VirnProcessor*> chains { &a, a.getChainB() };
        const auto expectEmpty = [&](const char* when) {
            for (auto* chain : chains)
            {
                EXPECT_FALSE(chain->captures().builtinAmpCapturesLoaded()) << when;
                for (auto& slot : chain->builtinAmpSlots)
                {
                    EXPECT_FALSE(slot.hasCapture.load()) << when;
                    EXPECT_EQ(slot.installCount, 0) << when;
                    EXPECT_EQ(slot.active, nullptr) << when;
                    // pending is checked beside active, because a capture still waiting there
                    // would otherwise pass for an empty slot.
                    EXPECT_EQ(slot.pending, nullptr) << when;
                }
            }
        };
        expectEmpty("after construction");
        // A rate of 0 is not usable. The call must also leave the loaded flag unset: if it were
        // set here, the real preparation below would take the captures as loaded and the slots
        // would stay empty.
        a.prepareToPlay(0.0, c.block);
        expectEmpty("after a refused preparation");

        // The install count tells a reload from a new preparation of the capture already held. In
        // the first case a slot goes from 1 install at 48000 to 1 install at 44100: the rate
        // follows the host while the count stays.
        const auto expectLoadedOnceAt = [&](double rate, const char* when) {
            for (auto* chain : chains)
            {
                const auto side = juce::String(when) + (chain == &a ? " (chain A)" : " (chain B)");
                EXPECT_TRUE(chain->captures().builtinAmpCapturesLoaded()) << side;
                const auto state = builtinState(*chain);
                for (int i = 0; i < 4; ++i)
                {
                    // A build may embed some of the four captures. An amp without one must stay
                    // empty with 0 installs, and must not fail the test.
                    const bool carried = builtinEmbedded(i);
                    EXPECT_EQ(chain->builtinAmpSlots[i].hasCapture.load(), carried) << side << ", amp " << i;
                    EXPECT_EQ(state.installs[i], carried ? 1 : 0) << side << ", amp " << i;
                    EXPECT_EQ(state.rate[i], carried ? rate : 0.0) << side << ", amp " << i;
                }
            }
        };
        // setPlayConfigDetails stores the channel counts, rate and block size in the processor,
        // and prepareToPlay then gets the same numbers, so the two never disagree.
        a.setPlayConfigDetails(2, 2, c.rate, c.block);
        a.prepareToPlay(c.rate, c.block);
        expectLoadedOnceAt(c.rate, "after the first preparation");
        a.setPlayConfigDetails(2, 2, c.againRate, c.againBlock);
        a.prepareToPlay(c.againRate, c.againBlock);
        expectLoadedOnceAt(c.againRate, "after a preparation at another rate");
        for (auto* chain : chains)
            chain->captures().loadBuiltinAmpCapturesOnce();
        expectLoadedOnceAt(c.againRate, "after a call for them");
    }
}

// Every chain probes its built-in captures with the slots as they start, not at the rate and
// block the host prepares it at, as when construction loaded them: the probes then run once for
// the process, and processors prepared later at other rates and blocks take their results.
TEST(VirnProcessorConstruction, BuiltinCapturesAreProbedOncePerProcessWhateverTheHostPrepares)
{
    if (builtinsEmbedded() == 0)
        GTEST_SKIP() << "no built-in amp capture is embedded";
    // Returns the processor by unique_ptr so that the first one can stay alive as the reference
    // while later ones are made and dropped.
    const auto prepared = [](double rate, int block) {
        auto p = std::make_unique<VirnProcessor>(VirnProcessor::Headless {});
        p->setPlayConfigDetails(2, 2, rate, block);
        p->prepareToPlay(rate, block);
        return p;
    };
    auto first = prepared(48000.0, 256);
    // The count covers the whole process, so an earlier test may already have raised it. The test
    // therefore takes its value here as a baseline and asks for no further growth, not for an
    // exact number.
    const int probed = probesMeasuredSoFar();
    bool anyProbed = false;
    for (auto& slot : first->builtinAmpSlots)
        anyProbed = anyProbed || slot.hasSaturation.load();
    if (!anyProbed)
        GTEST_SKIP() << "the hiss limiter is off: the built-in captures are not probed";
    EXPECT_GT(probed, 0) << "this processor's probes, or those of one before it in the process";

    // Rate and block vary separately: 48000 with 1024 keeps the first processor's rate and changes
    // the block alone, while 33 is a block size that is not a power of two.
    const std::pair<double, int> later[] = { { 44100.0, 128 }, { 96000.0, 64 }, { 48000.0, 1024 }, { 88200.0, 33 } };
    for (const auto& [rate, block] : later)
    {
        auto p = prepared(rate, block);
        EXPECT_EQ(probesMeasuredSoFar(), probed) << rate << " Hz / " << block;
        for (int amp = 0; amp < 4; ++amp)
            for (int i = 0; i < kSaturationPoints; ++i)
                EXPECT_EQ(p->builtinAmpSlots[amp].saturationDb[i].load(),
                          first->builtinAmpSlots[amp].saturationDb[i].load())
                    << rate << " Hz / " << block << ", amp " << amp;
    }
}

// The built-in amp captures go through files in the temporary folder: a file an earlier run left
// there stays, and preparations running at once (a loudness measurement's processor beside the
// player's, another instance of the program) never take each other's files away.
TEST(VirnProcessorConstruction, BuiltinCapturesLoadBesideLeftFilesAndFromSeveralThreadsAtOnce)
{
    // Amp 0 in particular is needed, because the file planted below carries that amp's name.
    if (!builtinEmbedded(0))
        GTEST_SKIP() << "no built-in amp capture is embedded";
    const auto folder = builtinContentFolder();
    ASSERT_TRUE(folder.isDirectory());
    // This name also fits the pattern virn-*.nam used at the end, so the closing count of 1 is
    // this very file. Another file of that pattern in the folder would make the count fail.
    const auto left = folder.getChildFile("virn-nebula-.nam");
    ASSERT_TRUE(left.replaceWithText("left by an earlier run"));

    constexpr int processors = 6;
    std::atomic<int> ready { 0 };
    std::atomic<int> loaded[processors] {};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads already run.
    // The other captures are references, which hold since all threads are joined before the locals
    // go away.
    for (int t = 0; t < processors; ++t)
        threads.emplace_back([&, t] {
            VirnProcessor p { VirnProcessor::Headless {} };
            ready.fetch_add(1);
            // A start barrier: each thread builds its processor first and then waits for the other
            // five, so that the preparations overlap. Without it an early thread could be done
            // before the last one starts, and no file would be contended.
            while (ready.load() < processors)
                std::this_thread::yield();
            p.setPlayConfigDetails(2, 2, 48000.0, 256);
            p.prepareToPlay(48000.0, 256);
            for (auto* chain : { &p, p.getChainB() })
                for (auto& slot : chain->builtinAmpSlots)
                    loaded[t].fetch_add(slot.hasCapture.load() ? 1 : 0);
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < processors; ++t)
        EXPECT_EQ(loaded[t].load(), 2 * builtinsEmbedded())
            << "processor " << t << ": every built-in slot of both chains";
    EXPECT_EQ(left.loadFileAsString(), "left by an earlier run");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "virn-*.nam").size(), 1)
        << "each preparation deleted its own files";
}

// Stages dereference the table without a null test: every slot must name a parameter of the
// layout, and the five older cab B mic 1 IDs must share one value in both of their slots.
TEST(VirnProcessorConstruction, EveryParameterSlotPointsIntoTheTree)
{
    VirnProcessor a(false);
    for (auto* p : { &a, a.getChainB() })
        for (int i = 0; i < numParamSlots; ++i)
        {
            // getRawParameterValue returns null for an unknown ID, so a misspelt ID would give
            // null on both sides and pass the comparison. The assertion on null has to come first.
            const auto& table = test::probe(*p).paramSlots();
            ASSERT_NE(table[size_t(i)], nullptr) << "slot " << i << " " << paramSlotIds[i];
            EXPECT_EQ(table[size_t(i)], p->parameters.getRawParameterValue(paramSlotIds[i]));
        }

    // Compares addresses, not values: both slots must point at the same atomic, so that a change
    // made under one name is seen by a stage reading the other.
    const std::pair<int, int> shared[] = { { slot::cabBVoice, slot::cabBm1Voice },
                                           { slot::cabBPos, slot::cabBm1Pos },
                                           { slot::cabBDist, slot::cabBm1Dist },
                                           { slot::cabBAngle, slot::cabBm1Angle },
                                           { slot::cabBIrOn, slot::cabBm1IrOn } };
    for (auto [first, second] : shared)
        EXPECT_EQ(test::probe(a).paramSlots()[size_t(first)], test::probe(a).paramSlots()[size_t(second)])
            << paramSlotIds[first];

    // Spot checks of the slot order against the ID table.
    EXPECT_STREQ(paramSlotIds[0], "inGain");
    // The loop above takes its IDs from the same table it checks, so a row inserted there would
    // shift the rest unnoticed. Fixed numbers catch such a shift.
    EXPECT_STREQ(paramSlotIds[135], "ampModel");
    EXPECT_STREQ(paramSlotIds[278], "cabBPos");
    EXPECT_STREQ(paramSlotIds[297], "teqG1");
    EXPECT_STREQ(paramSlotIds[307], "teqF1");
    EXPECT_STREQ(paramSlotIds[415], "auSustain");
}

// Controllers 80 to 93 switch the fourteen IDs in array order, so the ID for a controller is
// ids[cc - 80]: 80 gives hzOn, 91 gives tunerOn and 93 gives ecOn. The other controllers start
// unbound.
TEST(VirnProcessorConstruction, DefaultMidiMapOnChainAOnly)
{
    VirnProcessor a(false);
    const char* ids[] = { "hzOn", "puOn", "quOn", "orOn", "cpOn",    "mgOn",   "ncOn",
                          "eqOn", "tlOn", "slOn", "vlOn", "tunerOn", "rtFast", "ecOn" };
    // Rebuilds the text stored in the state, in rising controller order and with a semicolon after
    // the last entry too: "80=hzOn;81=puOn;" and so on up to "93=ecOn;".
    juce::String expected;
    for (int cc = 0; cc < 128; ++cc)
    {
        if (cc >= 80 && cc <= 93)
        {
            EXPECT_EQ(a.midiControllerMap()[cc].load(), a.midi().findParameterTarget(ids[cc - 80], ChainSide::a)) << cc;
            EXPECT_TRUE(a.midiControllerMap()[cc].load().isValid());
            expected << cc << "=" << ids[cc - 80] << ";";
        }
        else
        {
            EXPECT_FALSE(a.midiControllerMap()[cc].load().isValid()) << cc;
        }
        // Chain B's binding is read through the probe, since its midiControllerMap() gives null
        // and cannot be indexed.
        EXPECT_FALSE(test::probe(*a.getChainB()).midiBinding(cc).load().isValid()) << cc;
    }
    EXPECT_EQ(a.parameters.state["midiMap"].toString(), expected);
    EXPECT_EQ(a.getChainB()->midiControllerMap(), nullptr) << "the bindings are chain A's";
    EXPECT_FALSE(test::probe(a).midiLearnTarget().load().isValid());
}

// A binding names its chain; the same ID has the same index on both chains, and either chain
// answers for the pair.
TEST(VirnProcessorConstruction, ParameterTargetsNameTheirChain)
{
    VirnProcessor a(false);
    auto& b = *a.getChainB();
    EXPECT_FALSE(a.midi().findParameterTarget("nope", ChainSide::a).isValid());
    EXPECT_FALSE(a.midi().findParameterTarget("nope", ChainSide::b).isValid());
    // Index 0 is a real parameter, so code must ask isValid() and must not take a zero index for
    // "no target".
    EXPECT_EQ(a.midi().findParameterTarget("inGain", ChainSide::b), (ParameterTarget { 0, ChainSide::b }));

    for (const char* id : { "inGain", "ampBass", "anVoicing" })
        for (const auto side : { ChainSide::a, ChainSide::b })
        {
            const auto target = a.midi().findParameterTarget(id, side);
            ASSERT_TRUE(target.isValid()) << id;
            EXPECT_EQ(target.index, a.midi().findParameterTarget(id, ChainSide::a).index) << id;
            // The side argument decides the chain, not the object that is asked: b, asked for side
            // a, still names chain A's parameter.
            EXPECT_EQ(b.midi().findParameterTarget(id, side), target) << id;
            auto& owner = side == ChainSide::a ? a : b;
            EXPECT_EQ(a.midi().parameterFor(target), owner.parameters.getParameter(id)) << id;
            EXPECT_EQ(b.midi().parameterFor(target), owner.parameters.getParameter(id)) << id;
        }
    // A default target and an index one past the last both give null, so a caller has to test the
    // result before using it.
    EXPECT_EQ(a.midi().parameterFor({}), nullptr);
    EXPECT_EQ(a.midi().parameterFor({ 420, ChainSide::a }), nullptr);
    EXPECT_EQ(a.midi().parameterFor({ 420, ChainSide::b }), nullptr);
}

TEST(VirnProcessorConstruction, CabLoggerFollowsTheSwitch)
{
    const auto* old = std::getenv("VIRN_NO_CABLOG");
    // The value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned. Afterwards old serves only to tell whether the variable was set at all.
    const std::string saved = old != nullptr ? old : "";

    // The variable is set before the processor is built, as construction decides whether there is
    // a logger. The inner scope destroys that processor before the switch changes again.
    setenv("VIRN_NO_CABLOG", "1", 1);
    {
        VirnProcessor a(false);
        EXPECT_EQ(test::probe(a).cabLogger(), nullptr);
    }
    setenv("VIRN_NO_CABLOG", "", 1);
    {
        VirnProcessor a(false);
        auto& logger = test::probe(a).cabLogger();
        ASSERT_NE(logger, nullptr);
        EXPECT_TRUE(logger->isTimerRunning());
        // The interval is in milliseconds, so the logger ticks once a second.
        EXPECT_EQ(logger->getTimerInterval(), 1000);
        EXPECT_EQ(test::probe(*a.getChainB()).cabLogger(), nullptr);
    }
    // Puts the variable back, or removes it if it was not set before, so that processors in later
    // tests see the environment the run started with.
    if (old != nullptr)
        setenv("VIRN_NO_CABLOG", saved.c_str(), 1);
    else
        unsetenv("VIRN_NO_CABLOG");
}

// What counts is the number of chain A processors alive, not how many were ever made. The flag is
// raised by hand before each construction, so that a clearing shows as a change.
TEST(VirnProcessorConstruction, OnlyTheFirstChainAClearsTheUpdateAbortFlag)
{
    update::updateAbortFlag.store(true);
    {
        VirnProcessor first(false);
        EXPECT_FALSE(update::updateAbortFlag.load());
        update::updateAbortFlag.store(true);
        VirnProcessor second(false);
        EXPECT_TRUE(update::updateAbortFlag.load()) << "a second chain A leaves the flag alone";
    }
    // Back to 0 once both are destroyed. A chain A still alive from elsewhere would break this,
    // and the first processor here would then not be the first.
    EXPECT_EQ(test::ProcessorProbe::liveChainACount().load(), 0);
}

TEST(VirnProcessorConstruction, IdentityAndPrograms)
{
    VirnProcessor a(false);
    EXPECT_EQ(a.getName(), "VIRN Rig Player");
    EXPECT_EQ(a.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE(a.acceptsMidi());
    EXPECT_FALSE(a.producesMidi());
    EXPECT_FALSE(a.isMidiEffect());
    EXPECT_FALSE(a.supportsDoublePrecisionProcessing());
    EXPECT_TRUE(a.hasEditor());
    EXPECT_EQ(a.getNumPrograms(), 1);
    EXPECT_EQ(a.getCurrentProgram(), 0);
    // There is a single fixed program: selecting 3 and renaming 0 must both have no effect, and
    // any index asked, such as 7, gives the same name.
    a.setCurrentProgram(3);
    a.changeProgramName(0, "Other");
    EXPECT_EQ(a.getCurrentProgram(), 0);
    EXPECT_EQ(a.getProgramName(0), "Default");
    EXPECT_EQ(a.getProgramName(7), "Default");
    EXPECT_EQ(a.getBypassParameter(), nullptr);

    auto stereo = juce::AudioChannelSet::stereo();
    auto mono = juce::AudioChannelSet::mono();
    // One layout is edited in place, so each expectation builds on the edits before it. The order
    // is stereo to stereo, mono to stereo, mono to mono and stereo to mono, all accepted, then a
    // three-channel output and no output at all, both refused.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(stereo);
    layout.outputBuses.add(stereo);
    EXPECT_TRUE(a.isBusesLayoutSupported(layout));
    layout.inputBuses.getReference(0) = mono;
    EXPECT_TRUE(a.isBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = mono;
    EXPECT_TRUE(a.isBusesLayoutSupported(layout));
    layout.inputBuses.getReference(0) = stereo;
    EXPECT_TRUE(a.isBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::createLCR();
    EXPECT_FALSE(a.isBusesLayoutSupported(layout));
    layout.outputBuses.clear();
    EXPECT_FALSE(a.isBusesLayoutSupported(layout)) << "no main output bus";
}

TEST(VirnProcessorConstruction, AMonoOutputCarriesTheRig)
{
    VirnProcessor p(false);
    p.setPlayConfigDetails(1, 1, 48000, 256);
    p.prepareToPlay(48000, 256);
    juce::AudioBuffer<float> buffer(1, 256);
    juce::MidiBuffer midi;
    double energy = 0.0;
    bool finite = true;
    // 200 blocks of 256 are 51200 samples, a little over a second at 48000 Hz. That leaves time
    // for the chain to fade in from its start gain of 0.
    for (int block = 0; block < 200; ++block)
    {
        // processBlock writes its output over the input, so the sine is filled in afresh for each
        // block. The phase runs on block * 256 + i, which keeps the tone unbroken across block
        // borders.
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i,
                             0.2f
                                 * float(std::sin(2.0 * juce::MathConstants<double>::pi * 196.0
                                                  * double(block * 256 + i) / 48000.0)));
        p.processBlock(buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            finite = finite && std::isfinite(buffer.getSample(0, i));
            energy += double(buffer.getSample(0, i)) * buffer.getSample(0, i);
        }
    }
    EXPECT_TRUE(finite);
    // The bound only rules out silence. Spread over 51200 samples it is a mean square of about
    // 2e-8, while the input sine at 0.2 has one of 0.02.
    EXPECT_GT(energy, 1.0e-3);
}

TEST(VirnProcessorConstruction, EditorOpensRepeatedlyAndStartsTheModelLoadOnce)
{
    VirnProcessor a(false);
    for (int i = 0; i < 2; ++i)
    {
        // createEditor hands over ownership. The pointer dies at the end of each pass, so the
        // second editor opens after the first is gone, never beside it.
        std::unique_ptr<juce::AudioProcessorEditor> editor(a.createEditor());
        ASSERT_NE(editor, nullptr);
    }
    int opened = 0;
    for (const auto& line : a.getEvents())
        opened += line.endsWith("|EVENT editor opened (ROVAVURAD models preload in the background)") ? 1 : 0;
    EXPECT_EQ(opened, 2);
    // The preload begins once the editor has had its moment (the guard timer's tick half a second
    // on): it has started (1) and may already have finished (2), but only once.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    // Timer callbacks arrive on the message thread, which is the one running this test, so the
    // loop has to dispatch messages itself or the state would stay idle. The 30 second limit keeps
    // a load that never starts from hanging the run.
    while (test::probe(a).rovavuradLoadState().load() == RovavuradLoader::LoadState::idle
           && juce::Time::getMillisecondCounterHiRes() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_NE(test::probe(a).rovavuradLoadState().load(), RovavuradLoader::LoadState::idle);
    // Two editors were opened but one start is expected: the second opening must not launch the
    // load again.
    int started = 0;
    for (const auto& line : a.getEvents())
        started += line.endsWith("|EVENT ROVAVURAD model load started") ? 1 : 0;
    EXPECT_EQ(started, 1);
}

TEST(VirnProcessorConstruction, EventLogKeepsAtMost401LinesAndChainBForwards)
{
    VirnProcessor a(false);
    a.getChainB()->logEvent("from B");
    EXPECT_TRUE(a.getEvents().strings.getLast().endsWith("|EVENT [chain B] from B"));
    for (int i = 0; i < 450; ++i)
        a.logEvent("line " + juce::String(i));
    const auto lines = a.getEvents();
    // An upper bound and not an exact count, because lines logged during construction decide when
    // the log last dropped its oldest hundred.
    EXPECT_LE(lines.size(), 401);
    EXPECT_TRUE(lines.strings.getLast().endsWith("|EVENT line 449"));
    // Chain B passes its events on with the [chain B] tag and keeps no copy, so its own list stays
    // empty.
    EXPECT_TRUE(a.getChainB()->getEvents().isEmpty());
}

} // namespace
} // namespace virn
