// The content the program carries, on the live processor: the built-in amps play their embedded
// captures on the fast WaveNet path, and factory rigs find their IRs without any installed
// content.
#include "RigRoadSupport.h"
#include "rig/FactoryRig.h"
#include "storage/EmbeddedAssets.h"
#include "storage/EmbeddedResourceTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{

struct NoInstalledContent : ScratchUser
{
    NoInstalledContent() { setenv("VIRN_CONTENT_DIR", root.getChildFile("content").getFullPathName().toRawUTF8(), 1); }
    ~NoInstalledContent() { unsetenv("VIRN_CONTENT_DIR"); }
};

const char* const builtinResources[4] = { "ampcap_nebula_nam", "ampcap_vega_nam", "ampcap_betelgeuse_nam",
                                          "ampcap_virivu_nam" };

bool embedded(const char* name)
{
    size_t size = 0;
    return findEmbeddedResource(name, size) != nullptr && size > 0;
}

// The right channel of a second of a plucked 110 Hz tone through the processor.
std::vector<float> renderPluck(VirnProcessor& p)
{
    constexpr int block = 256;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < 48000 / block; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (b * block + i) / 48000.0;
            const float v = static_cast<float>(0.2 * std::exp(-3.0 * t) * std::sin(2.0 * 3.14159265 * 110.0 * t));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        p.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
        {
            const float v = buffer.getSample(1, i);
            EXPECT_TRUE(std::isfinite(v));
            out.push_back(v);
        }
    }
    return out;
}

double rms(const std::vector<float>& x)
{
    double e = 0.0;
    for (float v : x)
        e += double(v) * v;
    return std::sqrt(e / double(std::max<std::size_t>(1, x.size())));
}

} // namespace

TEST(EmbeddedContent, BuiltinAmpsPlayTheirCapturesOnTheFastPath)
{
    NoInstalledContent user;
    int carried = 0;
    for (int amp = 0; amp < 4; ++amp)
    {
        if (!embedded(builtinResources[amp]))
            continue;
        ++carried;
        SCOPED_TRACE(builtinResources[amp]);
        auto p = makePrepared(48000.0, 256);
        auto& slot = p->builtinAmpSlots[amp];
        ASSERT_TRUE(slot.hasCapture.load());
        const CaptureModel* model = slot.active != nullptr ? slot.active : slot.pending;
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->dsp, nullptr);
        EXPECT_NE(std::string(typeid(*model->dsp).name()).find("XlFastModel"), std::string::npos)
            << typeid(*model->dsp).name();
        CaptureInfo info;
        slot.copyCaptureInfo(info);
        EXPECT_TRUE(info.inputLevelKnown);
        EXPECT_EQ(info.modeledBy, "VIRN");

        // The amp plays the capture: emptying the slot (which sends it to the built-in voicing)
        // changes what comes out.
        // The slots are DOVUDO, DAZU, ZOZEROZOVO and VIRIVU BX; the amp choice between the last two
        // is the capture amp.
        const int choice = amp < 3 ? amp : choiceIndex(AmpModel::virivuBx);
        setPlain(*p, "ampModel", static_cast<float>(choice));
        neutraliseRigTrims(*p);
        playUntilOpen(*p, 256);
        const auto withCapture = renderPluck(*p);
        EXPECT_GT(rms(withCapture), 1e-4);
        slot.clear();
        p->reset();
        playUntilOpen(*p, 256);
        const auto voicing = renderPluck(*p);
        std::vector<float> difference(voicing.size());
        for (std::size_t i = 0; i < voicing.size(); ++i)
            difference[i] = withCapture[i] - voicing[i];
        EXPECT_GT(rms(difference), 0.05 * rms(voicing)) << "the capture plays, not the voicing model";

        // The voicing model is the amp's fall-back: the capture plays at its level, so that an
        // amp sounds as loud whether its capture could be loaded or not.
        const double louderDb = 20.0 * std::log10(rms(withCapture) / rms(voicing));
        EXPECT_NEAR(louderDb, 0.0, 1.5);
        std::printf("%s: capture %.2f dB against the voicing model\n", builtinResources[amp], louderDb);
    }
    if (carried == 0)
        GTEST_SKIP() << "no built-in amp capture is embedded";
}

TEST(EmbeddedContent, FactoryRigsFindTheirIrsWithoutInstalledContent)
{
    NoInstalledContent user;
    VirnProcessor p(false);
    const auto& rigs = factoryRigs();
    int withIrs = 0;
    for (int i = 0; i < static_cast<int>(rigs.size()); ++i)
    {
        const auto& rig = rigs[static_cast<std::size_t>(i)];
        if (rig.irFiles[0] == nullptr && rig.irFiles[1] == nullptr)
            continue;
        ++withIrs;
        const auto message = p.rigs().loadFactoryRig(i);
        EXPECT_FALSE(message.contains("Rig needs the factory IRs")) << rig.name << ": " << message;
        const auto files = p.rigs().makeRigTree("x").getChildWithName("FILES");
        for (int mic = 0; mic < 2; ++mic)
            if (const char* ir = rig.irFiles[static_cast<std::size_t>(mic)]; ir != nullptr)
            {
                const auto path = files["ir" + juce::String(mic)].toString();
                EXPECT_TRUE(path.endsWith(ir)) << rig.name << ": " << path;
                EXPECT_TRUE(juce::File(path).existsAsFile()) << rig.name;
            }
    }
    EXPECT_EQ(withIrs, 30);
}

// The content table carries what the processor plays, not the interface's pictures: those are a
// table of their own that only the programs drawing the interface link.
TEST(EmbeddedContent, TheContentTableCarriesNoPictures)
{
    EXPECT_TRUE(embedded("davodo_violin_bin"));
    EXPECT_TRUE(embedded("ATTRIBUTIONS_md"));
    for (const auto* r = embeddedResources; r->name != nullptr; ++r)
    {
        const std::string name = r->name;
        const bool picture =
            name.size() > 4
            && (name.compare(name.size() - 4, 4, "_png") == 0 || name.compare(name.size() - 4, 4, "_jpg") == 0);
        EXPECT_FALSE(picture) << name;
    }
}
