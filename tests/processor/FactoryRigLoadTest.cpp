// Factory rigs on the live processor: the start rig loads without a word, a rig whose factory
// content is not installed says so in one line and falls back to a built-in amp, chain B is set
// up by the kind of rig, and every factory rig renders the test phrase through the offline
// renderer (the core of virn-render).
#include "RigRoadSupport.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "storage/ContentFolders.h"
#include "support/TestWalk.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{

// No installed factory content: the IRs and the factory captures the program carries are found
// in its own folder.
struct NoFactoryContent : ScratchUser
{
    NoFactoryContent() { setenv("VIRN_CONTENT_DIR", root.getChildFile("content").getFullPathName().toRawUTF8(), 1); }
    ~NoFactoryContent() { unsetenv("VIRN_CONTENT_DIR"); }
};

// Whether a factory capture is found without installed content, that is whether the program
// carries it.
bool carried(const char* captureFile)
{
    return resolveFactoryContent(Library::Kind::captures, captureFile).existsAsFile();
}

int indexOf(const char* name)
{
    const int i = findFactoryRigIndex(name);
    EXPECT_GE(i, 0) << name;
    return i;
}

bool isKnownProblemLine(const juce::String& line)
{
    return line.startsWith("Rig needs the factory captures: ") || line.startsWith("Rig needs the factory IRs: ")
           || line == "Default stereo cab IRs failed to load";
}

TEST(FactoryRigLoad, BluesCrunchLoadsWithoutAWord)
{
    NoFactoryContent user;
    VirnProcessor p(false);
    p.parameters.state.setProperty("matchOn", false, nullptr);
    for (int slot = 0; slot < 4; ++slot)
        setPlain(p, ("pcap" + juce::String(slot + 1) + "On").toRawUTF8(), 1.0f);
    EXPECT_EQ(p.rigs().loadFactoryRig(indexOf("BLUES CRUNCH")), "");
    EXPECT_EQ(plain(p, "ampModel"), 1.0f);
    EXPECT_FALSE(p.parameters.state.hasProperty("matchOn"));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(plain(p, ("pcap" + juce::String(slot + 1) + "On").toRawUTF8()), 0.0f);
    EXPECT_EQ(p.rigs().makeRigTree("x").getChildWithName("FILES")["spaceIr"].toString(), "");
}

TEST(FactoryRigLoad, CaptureRigWithoutContentSaysSoInOneLineAndFallsBack)
{
    NoFactoryContent user;
    const auto& rigs = factoryRigs();
    int missing = -1;
    for (int i = 0; i < int(rigs.size()) && missing < 0; ++i)
        if (rigs[size_t(i)].captureFile != nullptr && !carried(rigs[size_t(i)].captureFile))
            missing = i;
    if (missing < 0)
    {
        // The program carries every factory capture: an installed copy that does not load stands
        // in for the missing one, since installed content is looked up first.
        for (int i = 0; i < int(rigs.size()) && missing < 0; ++i)
            if (rigs[size_t(i)].captureFile != nullptr)
                missing = i;
        ASSERT_GE(missing, 0);
        const auto broken = user.root.getChildFile("content/captures").getChildFile(rigs[size_t(missing)].captureFile);
        ASSERT_TRUE(broken.getParentDirectory().createDirectory());
        ASSERT_TRUE(broken.replaceWithText("{\"architecture\": \"WaveNet\"}"));
        ASSERT_EQ(resolveFactoryContent(Library::Kind::captures, rigs[size_t(missing)].captureFile), broken);
    }
    VirnProcessor p(false);
    const auto message = p.rigs().loadFactoryRig(missing);
    EXPECT_TRUE(message.startsWith("Rig needs the factory captures: ")) << message;
    EXPECT_FALSE(message.containsChar('\n')) << message;
    EXPECT_FALSE(p.ampSlot.hasCapture.load());
    EXPECT_NE(plain(p, "ampModel"), 3.0f) << "a CAPTURE amp with an empty slot would play nothing";
    EXPECT_EQ(p.rigs().makeRigTree("x").getChildWithName("FILES")["ampCapture"].toString(), "");
}

TEST(FactoryRigLoad, APedalCaptureThatFailsIsNamedAndItsSlotStaysOff)
{
    NoFactoryContent user;
    const auto& rigs = factoryRigs();
    int withPedal = -1;
    for (int i = 0; i < int(rigs.size()) && withPedal < 0; ++i)
        if (rigs[size_t(i)].pedalCaptureFile != nullptr)
            withPedal = i;
    if (withPedal < 0)
        GTEST_SKIP() << "no factory rig carries a pedal capture";
    // Installed content is looked up first, so a copy that does not load stands in for a pedal
    // capture that is missing or broken.
    const auto broken =
        user.root.getChildFile("content/captures").getChildFile(rigs[size_t(withPedal)].pedalCaptureFile);
    ASSERT_TRUE(broken.getParentDirectory().createDirectory());
    ASSERT_TRUE(broken.replaceWithText("{\"architecture\": \"WaveNet\"}"));
    ASSERT_EQ(resolveFactoryContent(Library::Kind::captures, rigs[size_t(withPedal)].pedalCaptureFile), broken);

    VirnProcessor p(false);
    const auto message = p.rigs().loadFactoryRig(withPedal);
    EXPECT_TRUE(juce::StringArray::fromLines(message).contains("Rig needs the factory captures: "
                                                               + p.captures().getLastCaptureMessage()))
        << message;
    EXPECT_TRUE(p.captures().getLastCaptureMessage().isNotEmpty());
    EXPECT_FALSE(p.pedalSlots[0].hasCapture.load());
    EXPECT_EQ(plain(p, "pcap1On"), 0.0f) << "on over an empty slot the rig would play without its pedal";
}

TEST(FactoryRigLoad, ChainBFollowsTheKindOfRig)
{
    NoFactoryContent user;
    VirnProcessor a(false);
    auto& b = *a.getChainB();
    auto expectShared = [&](const char* what) {
        EXPECT_EQ(plain(b, "stereo"), 1.0f) << what;
        EXPECT_EQ(plain(b, "outGain"), 0.0f) << what;
        EXPECT_EQ(plain(b, "inCal"), plain(a, "inCal")) << what;
    };

    setPlain(a, "inCal", 17.0f);
    a.rigs().loadFactoryRigChainB(-1);
    EXPECT_EQ(plain(b, "ampModel"), 1.0f) << "the reset chain B plays DAZU";
    EXPECT_FALSE(b.ampSlot.hasCapture.load());
    expectShared("reset");

    a.rigs().loadFactoryRig(indexOf("DUAL ZOZEROZOVO + DAZU"));
    EXPECT_EQ(bool(b.parameters.state["puComp"]), bool(a.parameters.state["puComp"]));
    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto id = "pcap" + juce::String(slot) + "On";
        EXPECT_EQ(plain(b, id.toRawUTF8()), plain(a, id.toRawUTF8())) << id;
    }
    expectShared("dual");

    std::vector<int> bass;
    factoryRigMenuOrder(bass, true);
    ASSERT_FALSE(bass.empty());
    a.rigs().loadFactoryRig(bass.front());
    EXPECT_EQ(plain(b, "ampModel"), 4.0f) << "chain B takes the bass rig too";
    expectShared("bass");

    a.rigs().loadFactoryRig(indexOf("BLUES CRUNCH"));
    EXPECT_EQ(plain(b, "ampModel"), 1.0f);
    expectShared("other");
}

// The last value a rig's own list gives a parameter, or `otherwise`.
float ownValue(const FactoryRig& rig, const char* id, float otherwise)
{
    float value = otherwise;
    for (const auto& p : rig.params)
        if (juce::String(p.id) == id)
            value = p.value;
    return value;
}

// What a factory rig is, as far as the roads a load and a render take go: what it plays (a
// capture, carried or missing, or which built-in amp), a bass or a dual rig, a pedal capture, its
// own IRs or the stereo cab, a shared base list, and whether it takes another rig's sound.
auto rigFamily(int index)
{
    const auto& rig = factoryRigs()[size_t(index)];
    const int plays =
        rig.captureFile == nullptr ? int(ownValue(rig, "ampModel", -1.0f)) : (carried(rig.captureFile) ? 10 : 11);
    return std::tuple { plays,
                        isBassFactoryRig(index),
                        ownValue(rig, "dualOn", 0.0f) > 0.5f,
                        rig.pedalCaptureFile != nullptr,
                        rig.irFiles[0] != nullptr,
                        rig.useDefaultStereoCab,
                        rig.baseParams != nullptr,
                        currentRigIndex(index) >= 0 };
}

// Every factory rig loads, says only what its missing content is, sets its PULSAR compensation
// and pedal mask from what it plays, and renders the test phrase finite and audible.
TEST(FactoryRigLoad, EveryFactoryRigRendersThePhrase)
{
    NoFactoryContent user;
    const auto guitar = dsp::TestPhrase::guitar();
    const auto bass = dsp::TestPhrase::bass();
    // Two seconds of each phrase: the last strums and the first picked notes of the guitar
    // phrase (a gated rig shuts out the soft strums), the start of the bass riff.
    constexpr int phraseSamples = 96000;
    constexpr int guitarStart = 264000, bassStart = 0;
    const auto& rigs = factoryRigs();
    ASSERT_EQ(rigs.size(), 87u);

    // The renders, each on a processor of its own as the offline renderer builds it, run on
    // worker threads while this thread loads each rig into one processor and checks what the
    // load set.
    struct Rendered
    {
        juce::String error, notice;
        juce::String nonFinite; // where the first non-finite sample was
        double rms = 0.0;
    };
    std::vector<int> everyRig(rigs.size());
    std::iota(everyRig.begin(), everyRig.end(), 0);
    const auto walked = test::walk(everyRig, rigFamily);
    std::vector<Rendered> rendered(rigs.size());
    std::atomic<size_t> next { 0 };
    const auto renderRigs = [&] {
        for (size_t k; (k = next.fetch_add(1)) < walked.size();)
        {
            const int i = walked[k];
            const bool bassRig = isBassFactoryRig(i);
            const auto& phrase = bassRig ? bass : guitar;
            juce::AudioBuffer<float> input(1, phraseSamples);
            input.copyFrom(0, 0, phrase.data() + (bassRig ? bassStart : guitarStart), phraseSamples);
            OfflineRenderer::Settings settings;
            settings.blockSize = 128;
            settings.factoryRig = rigs[size_t(i)].name;
            auto& r = rendered[size_t(i)];
            settings.notice = [&r](const juce::String& text) { r.notice = text; };
            juce::AudioBuffer<float> out;
            r.error = OfflineRenderer::render(input, dsp::TestPhrase::sampleRate, settings, out);
            double energy = 0.0;
            for (int ch = 0; ch < out.getNumChannels() && r.nonFinite.isEmpty(); ++ch)
                for (int s = 0; s < out.getNumSamples(); ++s)
                {
                    const float v = out.getSample(ch, s);
                    if (!std::isfinite(v))
                    {
                        r.nonFinite = "channel " + juce::String(ch) + " sample " + juce::String(s);
                        break;
                    }
                    energy += double(v) * v;
                }
            r.rms = std::sqrt(energy / (2.0 * std::max(1, out.getNumSamples())));
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u); ++t)
        workers.emplace_back(renderRigs);

    std::vector<juce::String> messages(rigs.size());
    VirnProcessor loader(false);
    for (const int i : walked)
    {
        const auto& rig = rigs[size_t(i)];
        const auto message = loader.rigs().loadFactoryRig(i);
        messages[size_t(i)] = message;
        for (const auto& line : juce::StringArray::fromLines(message))
        {
            if (line.isNotEmpty())
            {
                EXPECT_TRUE(isKnownProblemLine(line)) << rig.name << ": " << line;
            }
        }
        if (rig.captureFile != nullptr)
        {
            // A carried capture plays as the CAPTURE amp; a missing one is named.
            const bool found = carried(rig.captureFile);
            EXPECT_EQ(message.startsWith("Rig needs the factory captures: "), !found) << rig.name;
            EXPECT_EQ(loader.ampSlot.hasCapture.load(), found) << rig.name;
            if (found)
            {
                EXPECT_EQ(plain(loader, "ampModel"), 3.0f) << rig.name;
            }
        }
        if (rig.pedalCaptureFile != nullptr && carried(rig.pedalCaptureFile))
        {
            EXPECT_TRUE(loader.pedalSlots[0].hasCapture.load()) << rig.name;
        }
        if (currentRigIndex(i) < 0)
        {
            const bool boost = plain(loader, "puOn") > 0.5f && plain(loader, "puDrive") > 0.0f;
            EXPECT_EQ(bool(loader.parameters.state["puComp"]), !boost) << rig.name;
            auto off = [&](const char* id) { return plain(loader, id) < 0.5f ? 1 : 0; };
            EXPECT_EQ(int(loader.parameters.state["pedU"]),
                      off("ncOn") + 4 * off("quOn") + 8 * off("orOn") + 16 * off("ecOn"))
                << rig.name;
        }
        expectSaneParameters(loader, rig.name);
    }
    for (auto& worker : workers)
        worker.join();

    for (const int k : walked)
    {
        const auto i = size_t(k);
        const auto& r = rendered[i];
        const char* name = rigs[i].name;
        EXPECT_TRUE(r.error.isEmpty()) << name << ": " << r.error;
        EXPECT_EQ(r.notice, messages[i]) << name;
        EXPECT_TRUE(r.nonFinite.isEmpty()) << name << ": non-finite at " << r.nonFinite;
        EXPECT_GT(r.rms, 1.0e-4) << name << " is silent";
    }
}

} // namespace

namespace
{
juce::File writeTestIr(const juce::File& folder, const juce::String& name)
{
    juce::AudioBuffer<float> ir(1, 2400);
    ir.clear();
    for (int i = 0; i < 64; ++i)
        ir.setSample(0, i, std::exp(-0.1f * float(i)) * (i % 2 == 0 ? 1.0f : -0.5f));
    auto file = folder.getChildFile(name);
    writeWav(file, ir);
    return file;
}

// A factory rig with DUAL CAB off starts with cab B's Mic 1 on its built-in IR, with or without
// an editor open; its Mic 2 keeps what it had.
TEST(FactoryRigLoad, ASingleCabFactoryRigDropsTheLeftOverCabBIr)
{
    NoFactoryContent user;
    VirnProcessor p(false);
    p.setPlayConfigDetails(2, 2, 48000, 256);
    p.prepareToPlay(48000, 256);
    juce::String error;
    p.cabinets().loadCabBIr(error, writeTestIr(user.root, "B one.wav"), 0);
    ASSERT_TRUE(error.isEmpty()) << error;
    p.cabinets().loadCabBIr(error, writeTestIr(user.root, "B two.wav"), 1);
    ASSERT_TRUE(error.isEmpty()) << error;
    p.rigs().loadFactoryRig(indexOf("BLUES CRUNCH"));
    ASSERT_LT(plain(p, "cabBOn"), 0.5f);
    EXPECT_FALSE(p.cabinets().cabIrView(1).userIr[0]);
    EXPECT_TRUE(p.cabinets().cabIrView(1).userIr[1]);
}
} // namespace
