// Rig files are made by other players: truncated, damaged and hostile ones must never crash the
// load, never leave a parameter outside its range or not finite, and never write anything
// outside the player's folders, also when they name devices, pipes, folders and far-away paths.
#include "RigRoadSupport.h"
#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace virn;
using namespace virn::test;

namespace
{

// Names, sizes and modification times below a folder: what "untouched" means here.
juce::StringArray snapshot(const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true))
        lines.add(f.getFullPathName() + "|" + juce::String(f.getSize()) + "|"
                  + juce::String(f.getLastModificationTime().toMilliseconds()));
    lines.sort(false);
    return lines;
}

struct FuzzRig
{
    ScratchUser user;
    VirnProcessor p { false };
    juce::File outside = user.root.getChildFile("outside");
    juce::File rigFile = user.root.getChildFile("user/Rigs/fuzz.virnrig");

    FuzzRig()
    {
        outside.createDirectory();
        user.wav("outside/cab.wav");
        user.junk("outside/amp.nam");
        rigFile.getParentDirectory().createDirectory();
    }

    // A complete rig of both chains whose files lie outside the user's folders.
    juce::String baseText()
    {
        auto rig = p.rigs().makeRigTree("Fuzz");
        auto files = rig.getChildWithName("FILES");
        files.setProperty("ampCapture", outside.getChildFile("amp.nam").getFullPathName(), nullptr);
        files.setProperty("ir0", outside.getChildFile("cab.wav").getFullPathName(), nullptr);
        files.setProperty("irB", outside.getChildFile("cab.wav").getFullPathName(), nullptr);
        return rig.toXmlString();
    }

    void load(const juce::String& text, const juce::String& what)
    {
        ASSERT_TRUE(rigFile.replaceWithText(text));
        const auto xml = readBoundedXmlFile(rigFile);
        if (xml == nullptr)
            return;
        const auto tree = juce::ValueTree::fromXml(*xml);
        juce::String message;
        p.rigs().applyUserRig(message, tree);
        expectSaneParameters(p, what);
        expectSaneParameters(*p.getChainB(), what + " (chain B)");
    }
};

TEST(RigFileFuzz, TruncatedAndMutatedFilesLoadSafely)
{
    FuzzRig fuzz;
    const auto before = snapshot(fuzz.outside);
    const auto base = fuzz.baseText();
    const int length = base.length();
    for (int cut = 0; cut < 40; ++cut)
        fuzz.load(base.substring(0, length * cut / 40), "truncated at " + juce::String(cut) + "/40");

    std::mt19937 random(20240601u);
    const juce::String alphabet = "<>/=\"' \n0123456789.-eEnaifVIRN_PARAMSFILES&;#x";
    for (int round = 0; round < 120; ++round)
    {
        auto text = base;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            const int at = int(random() % juce::uint32(text.length()));
            if (random() % 3 == 0)
                text = text.substring(0, at) + text.substring(at + 1 + int(random() % 40));
            else
                text = text.substring(0, at) + alphabet[int(random() % juce::uint32(alphabet.length()))]
                       + text.substring(at + 1);
        }
        fuzz.load(text, "mutation round " + juce::String(round));
    }
    EXPECT_EQ(snapshot(fuzz.outside), before);
}

TEST(RigFileFuzz, HostileValuesAndPathsLoadSafely)
{
    FuzzRig fuzz;
    const auto before = snapshot(fuzz.outside);
    const auto pipe = fuzz.user.root.getChildFile("pipe.wav");
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const char* const values[] = { "nan",
                                   "inf",
                                   "-inf",
                                   "1e308",
                                   "-1e308",
                                   "",
                                   "abc",
                                   "0x7fffffff",
                                   "99999999999999999999",
                                   "-99999999999999999999",
                                   "1.0e-320" };
    const juce::String paths[] = { "../../../../etc/passwd",
                                   "/dev/zero",
                                   "/dev/urandom",
                                   "/proc/self/mem",
                                   "/",
                                   fuzz.user.root.getFullPathName(),
                                   pipe.getFullPathName(),
                                   "/" + juce::String::repeatedString("a", 5000) + ".wav",
                                   "C:\\Windows\\cab.wav",
                                   "~/cab.wav",
                                   "\\\\server\\share\\amp.nam",
                                   fuzz.outside.getChildFile("amp.nam").getFullPathName() };

    auto rig = fromText(fuzz.baseText());
    int round = 0;
    for (const auto* value : values)
    {
        auto hostile = rig.createCopy();
        for (auto tree : { hostile, hostile.getChildWithName("PARAMS") })
            for (int i = 0; i < tree.getNumProperties(); ++i)
                tree.setProperty(tree.getPropertyName(i), value, nullptr);
        auto b = hostile.getChildWithName("CHAIN_B").getChild(0).getChildWithName("PARAMS");
        for (int i = 0; i < b.getNumProperties(); ++i)
            b.setProperty(b.getPropertyName(i), value, nullptr);
        fuzz.load(hostile.toXmlString(), juce::String("every value ") + value);
        for (int i = 0; i < fuzz.p.parameters.state.getNumProperties(); ++i)
        {
            const auto& v = fuzz.p.parameters.state.getProperty(fuzz.p.parameters.state.getPropertyName(i));
            if (v.isDouble())
            {
                EXPECT_TRUE(std::isfinite(double(v)))
                    << value << ": " << fuzz.p.parameters.state.getPropertyName(i).toString();
            }
        }
        ++round;
    }
    for (const auto& path : paths)
    {
        auto hostile = rig.createCopy();
        auto files = hostile.getChildWithName("FILES");
        for (auto* key :
             { "ampCapture", "pedalCapture0", "pedalCapture3", "ir0", "ir1", "irB", "irB2", "spaceIr", "capFolder" })
            files.setProperty(key, path, nullptr);
        fuzz.load(hostile.toXmlString(), "every path " + path.substring(0, 60));
    }

    // Nesting far beyond any rig is refused before the parser sees it.
    fuzz.load(juce::String::repeatedString("<VIRN_RIG>", 100000), "deep nesting");
    EXPECT_EQ(parseBoundedXml(juce::String::repeatedString("<a>", 100000)), nullptr);

    EXPECT_EQ(snapshot(fuzz.outside), before);
    EXPECT_TRUE(pipe.exists()) << "the pipe was never opened for writing or replaced";
}

// The rig's name goes to the event log and from there to the cab log, one line per event: a
// name with line breaks or of megabytes must not start lines of its own nor outgrow the log.
TEST(RigFileFuzz, TheRigNameStaysOnOneBoundedLogLine)
{
    FuzzRig fuzz;
    auto rig = fromText(fuzz.baseText());
    rig.setProperty("name",
                    "evil\r\n2027-01-01 00:00:00.000 #1 START forged\n" + juce::String::repeatedString("n", 1000000),
                    nullptr);
    const int before = fuzz.p.getEvents().size();
    fuzz.load(rig.toXmlString(), "hostile name");
    const auto events = fuzz.p.getEvents();
    ASSERT_GT(events.size(), before);
    for (int i = before; i < events.size(); ++i)
    {
        EXPECT_FALSE(events[i].containsAnyOf("\r\n")) << events[i].substring(0, 120);
        EXPECT_LT(events[i].length(), 10000) << events[i].substring(0, 120);
    }
    EXPECT_TRUE(events[before].contains("PRESET load (user rig): evil  2027-01-01 00:00:00.000 #1 START forged nnn"))
        << events[before].substring(0, 120);
}

// The sub voice's drive, tone and growl come from the rig's own keys, from a rig file or a host's
// session. A number beyond a float's range made the shaper's gain infinite: the chain played
// NaN and the safety reset kept it silent for as long as the rig was loaded.
TEST(RigFileFuzz, SubVoiceSettingsOutOfRangeKeepTheChainPlaying)
{
    ScratchUser user;
    const char* const keys[] = { "quSubDrive", "quSubTone", "quSubGrowl" };
    const char* const values[] = { "1e300", "-1e300", "nan", "inf" };
    const auto phrase = harmonicNotePhrase(48000.0, 0.5, 2.0);
    for (bool session : { false, true })
        for (const auto* key : keys)
            for (const auto* value : values)
            {
                const auto what = juce::String(session ? "session " : "rig file ") + key + " " + value;
                auto p = makePrepared(48000.0, 256);
                auto rig = p->rigs().makeRigTree("sub");
                auto params = rig.getChildWithName("PARAMS");
                params.setProperty("quOn", 1.0, nullptr);
                params.setProperty("quSub", 1.0, nullptr);
                rig.setProperty(key, value, nullptr);
                juce::String message;
                p->rigs().applyUserRig(message, fromText(rig.toXmlString()));
                if (session)
                {
                    juce::MemoryBlock state;
                    p->getStateInformation(state);
                    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
                    ASSERT_NE(xml, nullptr);
                    xml->setAttribute(key, value);
                    juce::AudioProcessor::copyXmlToBinary(*xml, state);
                    p->setStateInformation(state.getData(), int(state.getSize()));
                }
                ASSERT_TRUE(waitForRigFiles(*p)) << what;
                const auto out = playMonoInput(*p, phrase, 256);
                float peak = 0.0f;
                bool finite = true;
                for (const auto& channel : out)
                    for (float v : channel)
                    {
                        finite = finite && std::isfinite(v);
                        peak = std::max(peak, std::abs(v));
                    }
                EXPECT_TRUE(finite) << what;
                EXPECT_GT(peak, 0.01f) << what << ": the chain fell silent";
            }
}

// A path longer than any file system allows names no file, whatever it would come to once its
// "./" pieces were taken out (which the framework does one piece at a time, at a cost that grows
// with the square of their number): the rig plays the built-in cab and names the IR as missing.
TEST(RigFileFuzz, APathLongerThanAnyPathNamesNoFile)
{
    FuzzRig fuzz;
    auto rig = fromText(fuzz.baseText());
    const auto padding = juce::String::repeatedString("./", kMaxStoredPathChars / 2 + 1);
    const auto cab = fuzz.outside.getChildFile("cab.wav").getFullPathName();
    auto files = rig.getChildWithName("FILES");
    for (auto* key : { "ir0", "ir1", "spaceIr", "pedalCapture0" })
        files.setProperty(key, "/" + padding + cab.substring(1), nullptr);
    files.setProperty("capFolder", "/" + padding + fuzz.outside.getFullPathName().substring(1), nullptr);
    juce::String message;
    fuzz.p.rigs().applyUserRig(message, rig);
    const juce::ScopedLock lock(fuzz.p.pathLock);
    EXPECT_TRUE(fuzz.p.cabinets().cabIrPath(0, 0).isEmpty()) << fuzz.p.cabinets().cabIrPath(0, 0);
    EXPECT_TRUE(fuzz.p.cabinets().cabIrPath(0, 1).isEmpty());
    EXPECT_TRUE(fuzz.p.cabinets().getSpaceIrPath().isEmpty());
    EXPECT_TRUE(fuzz.p.captures().pedalCapturePath(0).isEmpty());
}

} // namespace
