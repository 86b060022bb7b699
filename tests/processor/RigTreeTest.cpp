// The rig tree on the live processor: the writer's text, the round trip through XML on both
// chains, the report of missing and failing files, and the values older or hostile trees hold.
#include "RigRoadSupport.h"
#include "params/RigParameterScope.h"

#include <gtest/gtest.h>

using namespace virn;
using namespace virn::test;

namespace
{

// Trees built by hand here need this because PARAMS stores each value normalised to 0..1, not in
// plain units. The id must exist in the layout: getParameter gives null for an unknown one, and
// the result is dereferenced at once.
float normalisedOf(VirnProcessor& p, const char* id, float plainValue)
{
    return p.parameters.getParameter(id)->convertTo0to1(plainValue);
}

// The tree with what depends on the machine or on the layout taken out: PARAMS values (checked
// on their own) and the paths of files that exist.
juce::ValueTree masked(juce::ValueTree rig)
{
    // A ValueTree is a handle to shared data, so without the deep copy the masking would strip the
    // caller's own tree. The golden test still reads PARAMS from that tree afterwards.
    rig = rig.createCopy();
    // Held in a std::function so the lambda can call itself. The walk goes down to every depth, so
    // the PARAMS and FILES of a rig nested under CHAIN_B are masked too.
    std::function<void(juce::ValueTree)> mask = [&](juce::ValueTree t) {
        if (t.hasType("PARAMS"))
            t.removeAllProperties(nullptr);
        // Only entries with text are replaced, so the golden text still tells a filled slot from
        // an empty one. Setting a property that is already there keeps the count and order, which
        // lets the loop go by index while it writes.
        if (t.hasType("FILES"))
            for (int i = 0; i < t.getNumProperties(); ++i)
                if (t[t.getPropertyName(i)].toString().isNotEmpty())
                    t.setProperty(t.getPropertyName(i), "<path>", nullptr);
        for (auto child : t)
            mask(child);
    };
    mask(rig);
    return rig;
}

// Compares two rig trees node by node, order included, and descends into the children. `where`
// grows into a path such as "rig/PARAMS", so a failure names its node. An ASSERT leaves only the
// current call: the rest of that node is skipped, but its siblings are still compared.
void expectSameRig(const juce::ValueTree& want, const juce::ValueTree& got, const juce::String& where)
{
    ASSERT_EQ(want.getType(), got.getType()) << where;
    // The counts must agree before the loop, which uses one index for both trees.
    ASSERT_EQ(want.getNumProperties(), got.getNumProperties()) << where;
    for (int i = 0; i < want.getNumProperties(); ++i)
    {
        const auto key = want.getPropertyName(i);
        ASSERT_EQ(got.getPropertyName(i), key) << where << ": property order";
        // Parameter values have been through text and back, hence the small tolerance. Everything
        // else is compared as text, because a value read from XML comes back as a string where the
        // original may hold a number or a bool.
        if (want.hasType("PARAMS"))
            EXPECT_NEAR(double(got[key]), double(want[key]), 1.0e-6) << where << " " << key.toString();
        else
            EXPECT_EQ(got[key].toString(), want[key].toString()) << where << " " << key.toString();
    }
    ASSERT_EQ(want.getNumChildren(), got.getNumChildren()) << where;
    for (int i = 0; i < want.getNumChildren(); ++i)
        expectSameRig(want.getChild(i), got.getChild(i), where + "/" + want.getChild(i).getType().toString());
}

// Checks the writer in two halves: the masked text against the golden file, then the PARAMS
// values, which the mask removed, against the live parameters.
TEST(RigTree, FreshRigMatchesTheGoldenText)
{
    ScratchUser user;
    VirnProcessor p(false);
    const auto rig = p.rigs().makeRigTree("Fresh");
    const auto text = rigText(masked(rig));
    const juce::File golden(juce::String(VIRN_SOURCE_DIR) + "/tests/processor/golden/fresh-rig.xml");
    // Only the presence of the variable counts, so even VIRN_WRITE_GOLDEN=0 rewrites the file. In
    // such a run the comparison below reads back what was just written; it takes a run without the
    // variable to test the writer.
    if (std::getenv("VIRN_WRITE_GOLDEN") != nullptr)
        golden.replaceWithText(text);
    EXPECT_EQ(text, golden.loadFileAsString()) << "regenerate with VIRN_WRITE_GOLDEN=1 after a deliberate change";

    // Counts the parameters a rig should hold. A key missing from PARAMS reads as 0 and would
    // match a parameter that sits at 0, so the value check alone can't show that all are there;
    // the final comparison with the property count does.
    int rigParams = 0;
    for (auto* raw : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(raw))
        {
            const auto& id = withId->getParameterID();
            if (isNonRigParameter(id))
                EXPECT_FALSE(rig.getChildWithName("PARAMS").hasProperty(id)) << id;
            else
            {
                ++rigParams;
                // Exact equality is right here: this tree has not been through text, so the float
                // is merely widened to double.
                EXPECT_EQ(double(rig.getChildWithName("PARAMS")[id]), double(withId->getValue())) << id;
            }
        }
    EXPECT_EQ(rig.getChildWithName("PARAMS").getNumProperties(), rigParams);
}

// Chain A and chain B set away from their defaults, with real IR files on both, survive the
// trip through XML text into another processor.
TEST(RigTree, RoundTripThroughXmlOnBothChains)
{
    // Declared before the processors, so it is destroyed after them and outlives everything that
    // uses its files.
    ScratchUser user;
    VirnProcessor a(false);
    auto& b = *a.getChainB();
    setPlain(a, "ampGain", 7.3f);
    setPlain(a, "outGain", -4.0f);
    setPlain(a, "tlOn", 1.0f);
    setPlain(a, "cabBm2On", 1.0f);
    setPlain(b, "ampModel", 0.0f);
    setPlain(b, "ampGain", 2.2f);
    auto& state = a.parameters.state;
    // These settings are properties of the state tree and not parameters, so setPlain can't reach
    // them. They cover text, negative numbers, integers and a bool, each of which has to survive
    // as XML text.
    state.setProperty("pedalOrder", "nc,hz", nullptr);
    state.setProperty("postOrder", "sd", nullptr);
    state.setProperty("lrTrim", -1.5, nullptr);
    state.setProperty("hgVoice", 5, nullptr);
    state.setProperty("matchDb", -2.5, nullptr);
    state.setProperty("matchV", 2, nullptr);
    state.setProperty("pcapLite", "13", nullptr);
    state.setProperty("cabVoice", true, nullptr);
    juce::String error;
    a.cabinets().loadCabIr(error, 0, user.wav("irs/a0.wav"));
    ASSERT_TRUE(error.isEmpty()) << error;
    a.cabinets().loadCabBIr(error, user.wav("irs/b1.wav"), 1);
    ASSERT_TRUE(error.isEmpty()) << error;
    b.cabinets().loadCabIr(error, 1, user.wav("irs/chainb.wav"));
    ASSERT_TRUE(error.isEmpty()) << error;

    // Both trees are made under the name "Round", so the name can't be what makes them differ. The
    // rig goes through text in between, so the second processor sees string values, as it would
    // from a file.
    const auto saved = a.rigs().makeRigTree("Round");
    VirnProcessor other(false);
    juce::String message;
    other.rigs().applyRigTree(message, fromText(rigText(saved)));
    EXPECT_EQ(message, "");
    expectSameRig(saved, other.rigs().makeRigTree("Round"), "rig");
    EXPECT_EQ(int(other.parameters.state["matchV"]), 2) << "the measurement's version travels with it";

    // The A/B copy: chain B's tree applied to chain A keeps chain A's ROVAVURAD trims current.
    other.rigs().applyRigTree(message, saved.getChildWithName("CHAIN_B").getChild(0));
    // The tree applied here is the whole VIRN_RIG that sits as the first child of CHAIN_B. Its
    // ampModel is the 0 set on `b` above, which is what chain A must show afterwards.
    EXPECT_EQ(message, "");
    EXPECT_EQ(int(other.parameters.state["anTrimV"]), 3);
    EXPECT_EQ(plain(other, "ampModel"), 0.0f);
}

// Fills every kind of file slot with a path that can't be loaded, so the message shows the full
// order: amp capture, four pedals, the IRs, the space IR, then chain B's files marked "(B)".
TEST(RigTree, MissingFilesAreNamedInLoadOrder)
{
    ScratchUser user;
    VirnProcessor p(false);
    juce::ValueTree rig("VIRN_RIG");
    rig.setProperty("fmtV", 4, nullptr);
    juce::ValueTree params("PARAMS");
    // The amp has to be on CAPTURE for the missing file to matter; the second part of the test
    // sends the same path under a built-in amp and expects no message.
    params.setProperty("ampModel", normalisedOf(p, "ampModel", 3.0f), nullptr);
    // Sent as on, so the 0 read after loading shows that the missing capture switched the pedal
    // off.
    params.setProperty("pcap1On", 1.0, nullptr);
    rig.appendChild(params, nullptr);
    juce::ValueTree files("FILES");
    const auto gone = user.root.getChildFile("gone").getFullPathName();
    files.setProperty("ampCapture", gone + "/Crunch 1.nam", nullptr);
    for (int i = 0; i < 4; ++i)
        files.setProperty("pedalCapture" + juce::String(i), gone + "/p" + juce::String(i) + ".nam", nullptr);
    files.setProperty("ir0", gone + "/a.wav", nullptr);
    user.wav("b.wav");
    files.setProperty("ir1", "b.wav", nullptr); // relative: missing even where such a file lies about
    files.setProperty("irB", gone + "/c.wav", nullptr);
    files.setProperty("irB2", user.root.getChildFile("irs").getFullPathName(), nullptr); // a folder
    files.setProperty("spaceIr", gone + "/s.wav", nullptr);
    rig.appendChild(files, nullptr);
    juce::ValueTree chainB("CHAIN_B");
    juce::ValueTree bRig("VIRN_RIG");
    juce::ValueTree bFiles("FILES");
    bFiles.setProperty("ir0", gone + "/x.wav", nullptr);
    bRig.appendChild(bFiles, nullptr);
    chainB.appendChild(bRig, nullptr);
    rig.appendChild(chainB, nullptr);

    juce::String message;
    p.rigs().applyRigTree(message, rig);
    EXPECT_EQ(message, "Rig loaded, but these files were not found: Crunch 1.nam (amp switched to DAZU), p0.nam, "
                       "p1.nam, p2.nam, p3.nam, a.wav, b.wav, c.wav, irs, s.wav, (B) x.wav");
    EXPECT_EQ(plain(p, "ampModel"), 1.0f) << "the missing capture's amp falls back to a built-in one";
    EXPECT_EQ(plain(p, "pcap1On"), 0.0f);

    // The same missing capture under a built-in amp is not reported.
    params.setProperty("ampModel", normalisedOf(p, "ampModel", 0.0f), nullptr);
    // `params` and `files` are handles to nodes already attached to `rig`, so these edits change
    // the rig itself and nothing has to be appended again.
    files.removeAllProperties(nullptr);
    files.setProperty("ampCapture", gone + "/Crunch 1.nam", nullptr);
    // Chain B goes as well, since its missing x.wav would otherwise still be reported.
    rig.removeChild(chainB, nullptr);
    p.rigs().applyRigTree(message, rig);
    EXPECT_EQ(message, "");

    // CAPTURE with no capture at all: the entry starts with the blank of the missing name.
    params.setProperty("ampModel", normalisedOf(p, "ampModel", 3.0f), nullptr);
    files.removeAllProperties(nullptr);
    p.rigs().applyRigTree(message, rig);
    EXPECT_EQ(message, "Rig loaded, but these files were not found:  (amp switched to ZOZEROZOVO)");
}

// A file that is there but does not load is reported with its reason, and its slot is cleared,
// so that the rig saved afterwards names only what really plays.
TEST(RigTree, FilesThatFailToLoadAreReportedAndCleared)
{
    ScratchUser user;
    VirnProcessor p(false);
    const auto capture = testCapture();
    // With the capture file at hand, the amp and the first pedal start out filled, so the checks
    // below show a real clearing. Without it the test still runs, but those two start empty and
    // only the IR slot has something to lose.
    if (capture.existsAsFile())
    {
        juce::String error, result;
        // Loading an amp capture takes two steps in this order: the slot loads the file and fills
        // `error`, then onAmpCaptureLoaded is given that error and hands back its own text in
        // `result`, empty on success.
        p.ampSlot.loadCapture(error, capture);
        p.captures().onAmpCaptureLoaded(result, capture, error, true);
        ASSERT_TRUE(result.isEmpty()) << result;
        ASSERT_TRUE(p.captures().loadPedalCapture(0, capture).isEmpty());
    }
    juce::String error;
    // A good IR goes in first, so the empty ir0 at the end shows that the broken file cleared the
    // slot and did not leave the earlier name in place.
    p.cabinets().loadCabIr(error, 0, user.wav("irs/good.wav"));
    ASSERT_TRUE(error.isEmpty());

    juce::ValueTree rig("VIRN_RIG");
    juce::ValueTree params("PARAMS");
    params.setProperty("ampModel", normalisedOf(p, "ampModel", 3.0f), nullptr);
    params.setProperty("pcap1On", 1.0, nullptr);
    rig.appendChild(params, nullptr);
    juce::ValueTree files("FILES");
    files.setProperty("ampCapture", user.junk("caps/Lead 2.nam").getFullPathName(), nullptr);
    files.setProperty("pedalCapture0", user.junk("caps/pedal.nam").getFullPathName(), nullptr);
    files.setProperty("ir0", user.junk("irs/broken.wav").getFullPathName(), nullptr);
    rig.appendChild(files, nullptr);

    juce::String message;
    p.rigs().applyRigTree(message, rig);
    // Only the file names and the opening bracket are fixed; the reason inside the brackets is
    // left open, so the loaders' wording can change without breaking the test.
    EXPECT_TRUE(message.startsWith("Rig loaded, but these files failed to load: Lead 2.nam (")) << message;
    EXPECT_TRUE(message.contains("amp switched to ZOZEROZOVO")) << message;
    EXPECT_TRUE(message.contains("pedal.nam (")) << message;
    EXPECT_TRUE(message.contains("broken.wav (")) << message;
    EXPECT_FALSE(message.contains("not found")) << message;
    EXPECT_FALSE(p.ampSlot.hasCapture.load());
    EXPECT_NE(plain(p, "ampModel"), 3.0f);
    EXPECT_EQ(plain(p, "pcap1On"), 0.0f);
    EXPECT_FALSE(p.captures().getLastCaptureMessage().isEmpty());

    // A newly written tree is read here because it shows what a save after the failed load would
    // put in the file.
    const auto files2 = p.rigs().makeRigTree("After").getChildWithName("FILES");
    EXPECT_EQ(files2["ampCapture"].toString(), "");
    EXPECT_EQ(files2["pedalCapture0"].toString(), "");
    EXPECT_EQ(files2["ir0"].toString(), "");
}

// A foreign tree at the top is refused before any parameter moves, so ampGain stays at 8. One
// nested under CHAIN_B is reported with the same text behind the "(B)" mark.
TEST(RigTree, ForeignTreesAreRefusedAndSaySo)
{
    ScratchUser user;
    VirnProcessor p(false);
    setPlain(p, "ampGain", 8.0f);
    juce::String message;
    p.rigs().applyUserRig(message, juce::ValueTree("VIRN_PRESET"));
    EXPECT_EQ(message, "Not a VIRN rig file");
    EXPECT_EQ(plain(p, "ampGain"), 8.0f);

    juce::ValueTree rig("VIRN_RIG");
    juce::ValueTree chainB("CHAIN_B");
    chainB.appendChild(juce::ValueTree("VIRN_PRESET"), nullptr);
    rig.appendChild(chainB, nullptr);
    p.rigs().applyRigTree(message, rig);
    EXPECT_EQ(message, "(B) Not a VIRN rig file");
}

TEST(RigTree, OutputGainOfOlderFormatsIsConverted)
{
    ScratchUser user;
    VirnProcessor p(false);
    auto* out = p.parameters.getParameter("outGain");
    struct Case
    {
        // A var lets a row leave the key out (void) or store text such as "nan".
        juce::var fmtV;
        juce::var stored;
        float dB;
    };
    // The rows below format 4 fit a straight line from -36 to +12 dB: 0.75 gives 0.75 * 48 - 36 =
    // 0, and 0.5 gives -12. Values outside 0..1 stop at the ends, so 1.2 gives +12 and -1.0 gives
    // -36. A rig without fmtV is read as an old one. Format 4 uses the parameter's own range, and
    // text that is no number ends at 0 dB.
    const Case cases[] {
        { 3, 0.75, 0.0f },   { 4, 0.75, out->convertFrom0to1(0.75f) },
        { 2, 1.2, 12.0f },   { {}, 0.5, -12.0f },
        { 3, -1.0, -36.0f }, { 4, "nan", 0.0f },
        { 4, 7.0, 12.0f },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree rig("VIRN_RIG");
        if (!c.fmtV.isVoid())
            rig.setProperty("fmtV", c.fmtV, nullptr);
        juce::ValueTree params("PARAMS");
        params.setProperty("outGain", c.stored, nullptr);
        rig.appendChild(params, nullptr);
        juce::String message;
        // Sent through text so that the stored values arrive as strings, as they do from a rig
        // file.
        p.rigs().applyRigTree(message, fromText(rigText(rig)));
        EXPECT_NEAR(plain(p, "outGain"), c.dB, 0.051f)
            << "fmtV " << c.fmtV.toString() << " stored " << c.stored.toString();
    }
}

// A rig parameter absent from PARAMS goes to its default instead of keeping its last value.
// inGain, oversample and tunerOn don't belong to the rig and must stay as the player set them.
TEST(RigTree, EmptyParamsResetTheRigButNotTheGlobals)
{
    ScratchUser user;
    VirnProcessor p(false);
    setPlain(p, "inGain", 3.0f);
    setPlain(p, "oversample", 2.0f);
    setPlain(p, "tunerOn", 1.0f);
    setPlain(p, "ampGain", 9.0f);
    setPlain(p, "fxLoop", 1.0f);
    juce::ValueTree rig("VIRN_RIG");
    rig.appendChild(juce::ValueTree("PARAMS"), nullptr);
    juce::String message;
    p.rigs().applyRigTree(message, rig);
    EXPECT_EQ(plain(p, "inGain"), 3.0f);
    EXPECT_EQ(plain(p, "oversample"), 2.0f);
    EXPECT_EQ(plain(p, "tunerOn"), 1.0f);
    // Both sides are normalised: getDefaultValue gives the default on the 0..1 scale, so plain()
    // would not compare with it.
    EXPECT_EQ(p.parameters.getParameter("ampGain")->getValue(),
              p.parameters.getParameter("ampGain")->getDefaultValue());
    EXPECT_EQ(plain(p, "fxLoop"), 0.0f);

    // Chain B leaves the settings it takes from chain A.
    auto& b = *p.getChainB();
    // Both values are sent at 1.0, which for outGain is the top of the range, +12 dB. Reading 0
    // afterwards shows that chain B did not take them from its rig.
    juce::ValueTree bRig("VIRN_RIG");
    juce::ValueTree bParams("PARAMS");
    bParams.setProperty("tlOn", 1.0, nullptr);
    bParams.setProperty("outGain", 1.0, nullptr);
    bRig.appendChild(bParams, nullptr);
    b.rigs().applyRigTree(message, bRig);
    EXPECT_EQ(plain(b, "tlOn"), 0.0f);
    EXPECT_EQ(plain(b, "outGain"), 0.0f);
}

TEST(RigTree, RootKeysOfTheDoublerTempoAndBrightSwitch)
{
    ScratchUser user;
    VirnProcessor p(false);
    struct Case
    {
        const char* what;
        juce::var dbVer;
        bool doublerOn;
        int version;
        juce::var bpm;
        double tempo;
    };
    // The order of the rows matters, because one processor plays them all. 20 and 500 are limited
    // to 30 and 300, and "96" is read as a number. The last two rows, "inf" and no bpm at all,
    // expect the 96 left by the row before. For dbVer, a missing key gives 1 with the doubler on
    // and 2 with it off, while 5 and text both give 2.
    const Case cases[] {
        { "no dbVer, doubler on", {}, true, 1, 20, 30.0 },
        { "no dbVer, doubler off", {}, false, 2, 500, 300.0 },
        { "dbVer 1", 1, false, 1, "96", 96.0 },
        { "dbVer 5", 5, true, 2, "inf", 96.0 },
        { "dbVer text", "x", true, 2, {}, 96.0 },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree rig("VIRN_RIG");
        if (!c.dbVer.isVoid())
            rig.setProperty("dbVer", c.dbVer, nullptr);
        if (!c.bpm.isVoid())
            rig.setProperty("bpm", c.bpm, nullptr);
        juce::ValueTree params("PARAMS");
        params.setProperty("dbOn", c.doublerOn ? 1.0 : 0.0, nullptr);
        rig.appendChild(params, nullptr);
        juce::String message;
        p.rigs().applyRigTree(message, rig);
        EXPECT_EQ(int(p.parameters.state["dbVer"]), c.version) << c.what;
        EXPECT_EQ(p.transport.tempoBpm.load(), c.tempo) << c.what;
    }

    // Each call sends the bright switch on and returns what is left of it. Only an unstamped rig
    // on CAPTURE loses it; either the brightV stamp or a built-in amp is enough to keep it.
    auto brightAfter = [&](bool stamped, float amp) {
        juce::ValueTree rig("VIRN_RIG");
        if (stamped)
            rig.setProperty("brightV", 2, nullptr);
        juce::ValueTree params("PARAMS");
        params.setProperty("ampBright", 1.0, nullptr);
        params.setProperty("ampModel", normalisedOf(p, "ampModel", amp), nullptr);
        rig.appendChild(params, nullptr);
        juce::String message;
        p.rigs().applyRigTree(message, rig);
        return plain(p, "ampBright");
    };
    EXPECT_EQ(brightAfter(false, 3.0f), 0.0f) << "an old CAPTURE rig's bright switch goes";
    EXPECT_EQ(brightAfter(true, 3.0f), 1.0f);
    EXPECT_EQ(brightAfter(false, 0.0f), 1.0f);
}

TEST(RigTree, DefaultRigLoadsAtStartAndReportsItsMissingFiles)
{
    ScratchUser user;
    // The rig and the settings file must be written before the processor exists, since its
    // constructor is what loads the default rig.
    const auto userDir = user.root.getChildFile("user");
    juce::ValueTree rig("VIRN_RIG");
    rig.setProperty("name", "Mine", nullptr);
    juce::ValueTree params("PARAMS");
    params.setProperty("ampGain", 0.9, nullptr);
    rig.appendChild(params, nullptr);
    juce::ValueTree files("FILES");
    files.setProperty("ir0", user.root.getChildFile("gone/cab.wav").getFullPathName(), nullptr);
    rig.appendChild(files, nullptr);
    userDir.getChildFile("Default").createDirectory();
    ASSERT_TRUE(userDir.getChildFile("Default/DefaultRig.virnrig").replaceWithText(rig.toXmlString()));
    // The file is always called DefaultRig.virnrig; the rig's own name is given here and in the
    // tree's name property.
    ASSERT_TRUE(userDir.getChildFile("ui-settings.json").replaceWithText("{\"defaultRig\": \"Mine\"}"));

    VirnProcessor p(false);
    EXPECT_EQ(p.parameters.state["rigName"].toString(), "Mine");
    EXPECT_EQ(p.parameters.state["rigKind"].toString(), "user");
    EXPECT_NEAR(p.parameters.getParameter("ampGain")->getValue(), 0.9f, 1.0e-6f);
    // The load ran inside the constructor, where no caller could receive the message, so it is
    // kept as a pending notice.
    EXPECT_EQ(p.getPendingStatusNotice(), "Rig loaded, but these files were not found: cab.wav");

    // The settings still name "Mine", but without the file there is nothing to load and the call
    // returns false.
    userDir.getChildFile("Default/DefaultRig.virnrig").deleteFile();
    EXPECT_FALSE(p.rigs().loadDefaultRig());
}

// A default rig file that is there but cannot be read leaves the start rig playing, and the
// player is told instead of finding the start rig without a word.
TEST(RigTree, AnUnreadableDefaultRigIsSaidAndTheStartRigPlays)
{
    ScratchUser user;
    const auto userDir = user.root.getChildFile("user");
    userDir.getChildFile("Default").createDirectory();
    ASSERT_TRUE(userDir.getChildFile("ui-settings.json").replaceWithText("{\"defaultRig\": \"Mine\"}"));
    const auto file = userDir.getChildFile("Default/DefaultRig.virnrig");
    // An empty file counts as present and is reported as not well-formed, unlike a missing file,
    // which is passed over in silence. The second text is sound XML but has the wrong root type,
    // hence its different reason.
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason;
    } cases[] = {
        { "cut short", "<?xml version=\"1.0\"?>\n<VIRN_RIG name=\"Mine\"><PARAMS ampGain=\"0.9\"", "not well-formed" },
        { "another kind", "<VIRN_PRESET name=\"Mine\"/>", "not a VIRN rig file" },
        { "empty", "", "not well-formed" },
    };
    // Each text needs a new processor, because the default rig is read during construction. The
    // settings file is written once and serves all the cases.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithText(c.text));
        VirnProcessor p(false);
        EXPECT_EQ(p.parameters.state["rigName"].toString(), "BLUES CRUNCH") << c.name;
        const auto notice = p.takePendingStatusNotice();
        EXPECT_TRUE(notice.startsWith("Your default rig \"Mine\" was not loaded: its file "))
            << c.name << ": " << notice;
        EXPECT_TRUE(notice.contains(c.reason)) << c.name << ": " << notice;
    }

    // No file at all: the player took it away, and nothing is said.
    file.deleteFile();
    // ui-settings.json still names "Mine" here, so the silence comes from the missing file and not
    // from a missing setting.
    VirnProcessor p(false);
    EXPECT_EQ(p.parameters.state["rigName"].toString(), "BLUES CRUNCH");
    EXPECT_TRUE(p.takePendingStatusNotice().isEmpty());
}

} // namespace
