// The AMP page painted headless: each face's picture, knobs and jewels probed at scale 1 and
// under a 2x transform, and a screenshot of every face written beside the build.
#include <gtest/gtest.h>

#include "tests/support/TestWalk.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/FakeChain.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/pages/amp/AmpPage.h"

namespace
{
using namespace virn;

struct Face
{
    const char* name;
    int amp;
    bool rovavurad;
    juce::Point<float> jewel; // where the pilot jewel's lens sits
};
const Face faces[] = {
    { "dovudo", 0, false, { 1022.0f, 396.5f } },
    { "dazu", 1, false, { 1027.0f, 421.0f } },
    { "zozerozovo", 2, false, { 1047.4f, 388.8f } },
    { "capture", 3, false, { 1047.3f, 388.9f } },
    { "virivu", 4, false, {} },
    { "rovavurad", 1, true, { 1027.0f, 421.0f } },
};

struct Painted : ::testing::Test
{
    test::FakeChain chain;
    test::RecordingServices services;
    ui::VirnLookAndFeel lnf;
    std::unique_ptr<ui::AmpPage> page;

    void SetUp() override { ui::overrideRovavuradMask(0x1f); }
    void TearDown() override
    {
        if (page != nullptr)
            page->setLookAndFeel(nullptr);
        ui::overrideRovavuradMask(-1);
    }

    void show(const Face& f, bool ampOn)
    {
        test::setPlain(chain, "anOn", 0.0f);
        test::setPlain(chain, "ampModel", float(f.amp));
        test::setPlain(chain, "anOn", f.rovavurad ? 1.0f : 0.0f);
        test::setPlain(chain, "ampOn", ampOn ? 1.0f : 0.0f);
        if (page == nullptr)
        {
            page = std::make_unique<ui::AmpPage>(chain.editorModel(), services);
            page->setLookAndFeel(&lnf);
        }
        page->pollState();
    }
    juce::Image shot(float scale) { return page->createComponentSnapshot(page->getLocalBounds(), true, scale); }
};

// The mean brightness of a small square round a design point.
float brightness(const juce::Image& image, juce::Point<float> at, float scale, int half = 4)
{
    float sum = 0.0f;
    int n = 0;
    const int cx = juce::roundToInt(at.x * scale), cy = juce::roundToInt(at.y * scale);
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x)
        {
            sum += image.getPixelAt(x, y).getPerceivedBrightness();
            ++n;
        }
    return sum / float(n);
}

float difference(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            sum += std::abs(p.getPerceivedBrightness() - q.getPerceivedBrightness());
        }
    return sum / float(area.getWidth() * area.getHeight());
}

TEST_F(Painted, JewelsLightWithAmpOnAtBothScales)
{
    for (const auto& f : faces)
    {
        if (f.jewel.isOrigin())
            continue;
        for (float scale : { 1.0f, 2.0f })
        {
            show(f, false);
            const auto off = shot(scale);
            show(f, true);
            const auto on = shot(scale);
            ASSERT_EQ(on.getWidth(), juce::roundToInt(1280 * scale));
            EXPECT_GT(brightness(on, f.jewel, scale), brightness(off, f.jewel, scale) + 0.03f)
                << f.name << " at " << scale;
        }
    }
}

TEST_F(Painted, KnobsAreDrawnInTheirFramesOverTheFace)
{
    for (const auto& f : faces)
    {
        show(f, true);
        for (float scale : { 1.0f, 2.0f })
        {
            const auto with = shot(scale);
            std::vector<juce::Component*> knobs;
            if (f.amp == 4 && !f.rovavurad)
                knobs.assign(page->bxKnobs.begin(), page->bxKnobs.end());
            else
                knobs.assign(page->ampKnobs.begin(), page->ampKnobs.end());
            for (auto* k : knobs)
                if (k->isVisible())
                    k->setVisible(false);
            const auto without = shot(scale);
            page->refreshFromState();
            for (auto* k : knobs)
            {
                if (!k->isVisible())
                    continue;
                const juce::Point<float> centre(float(k->getX() + double(k->getProperties()["cOffX"])),
                                                float(k->getY() + double(k->getProperties()["cOffY"])));
                const auto frame = (juce::Rectangle<float>(24, 24).withCentre(centre) * scale).toNearestInt();
                EXPECT_GT(difference(with, without, frame), 0.02f)
                    << f.name << " knob " << k->getProperties()["pid"].toString() << " at " << scale;
                // nothing is drawn far outside the knob's own frame
                const auto beside = (k->getBounds().toFloat() * scale)
                                        .toNearestInt()
                                        .withY(juce::roundToInt(150 * scale))
                                        .withHeight(8);
                EXPECT_LT(difference(with, without, beside), 0.001f) << f.name;
            }
        }
    }
}

// A paint can fall between an amp change and the page's next poll (a knob repainting itself under
// host automation paints the face beneath it): it draws the face the controls still stand on, and
// the poll moves both.
TEST_F(Painted, AFacePaintedBeforeThePollIsTheOneItsControlsStandOn)
{
    const juce::Rectangle<int> whole(0, 0, 1280, 720);
    show(faces[0], true);
    const auto dovudo = shot(1.0f);
    show(faces[1], true);
    const auto dazu = shot(1.0f);
    ASSERT_GT(difference(dovudo, dazu, whole), 0.02f);

    test::setPlain(chain, "ampModel", float(faces[0].amp));
    EXPECT_LT(difference(shot(1.0f), dazu, whole), 0.001f) << "DAZU's face under DAZU's knobs until the poll";
    page->pollState();
    EXPECT_LT(difference(shot(1.0f), dovudo, whole), 0.001f) << "then DOVUDO's face and knobs together";
}

// The other tests here paint every face; a family walk writes the picture of one face of each
// layout: the guitar amps', VIRIVU BX's own knobs, ROVAVURAD's.
int faceLayout(const Face& f) { return f.rovavurad ? 2 : f.amp == 4 ? 1 : 0; }

TEST_F(Painted, ScreenshotOfEveryFace)
{
    for (const auto& f : test::walk(faces, faceLayout))
    {
        show(f, true);
        const auto image = shot(1.0f);
        ASSERT_TRUE(test::writeBuildPicture(image, juce::String("ui-amp-page-") + f.name + ".png"));
    }
}

} // namespace
