// The EQ, CABINET, POST FX and practice pages in a tall window (1200 px logical height, so 1080 px for the
// page): each paints its sections where the placements put them, leaves the rest page colour,
// and a press at a control's place in the tall layout reaches that control, both the framework's
// child controls and the drawings the pages hit-test themselves.
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/FakeChain.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/postfx/PostFxPage.h"
#include "ui/pages/practice/PracticePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace virn
{
namespace
{
constexpr float availableHeight = 1080.0f;

juce::Component* childWithPid(ui::PageBase& page, const juce::String& pid)
{
    for (auto* child : page.getChildren())
        if (child->getProperties()["pid"].toString() == pid)
            return child;
    return nullptr;
}

juce::MouseEvent pressAt(ui::PageBase& page, juce::Point<float> at)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &page, &page, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}

// The mean colour of an area of an image painted at the scale (clipped to the image).
juce::Colour meanColour(const juce::Image& image, juce::Rectangle<float> area, float scale)
{
    const auto r = (area * scale).getSmallestIntegerContainer().getIntersection(image.getBounds());
    double sum[3] {};
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }
    const double n = std::max(1, r.getWidth() * r.getHeight());
    return juce::Colour(juce::uint8(sum[0] / n), juce::uint8(sum[1] / n), juce::uint8(sum[2] / n));
}

int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()) });
}

struct PageCase
{
    const char* name;
    size_t placements; // the sections, and for the EQ page its two pinned header controls
    std::function<std::unique_ptr<ui::PageBase>(EditorModel&, ui::EditorServices&)> make;
    const char* controlPid; // a framework control of the page, found by the hit test
    // Sets up a drawing of the page's own, gives its design point, and tells whether a press
    // there took it (none for a page that draws nothing to press).
    std::function<juce::Point<float>(ui::PageBase&)> drawnTarget;
    std::function<bool(ui::PageBase&)> pressTook;
};

const PageCase pageCases[] = {
    { "EQ", 3, [](EditorModel& p, ui::EditorServices& s) { return std::make_unique<ui::EqPage>(p, s); }, "eqHpf",
      [](ui::PageBase&) { return juce::Point<float>(623.5f, 300.0f); }, // the fifth cap
      [](ui::PageBase& page) { return dynamic_cast<ui::EqPage&>(page).eqDragBand == 4; } },
    { "CABINET", 6, [](EditorModel& p, ui::EditorServices& s) { return std::make_unique<ui::CabPage>(p, s); }, "cabOn",
      [](ui::PageBase& page) {
          auto& cab = dynamic_cast<ui::CabPage&>(page);
          return ui::cabgeo::micPoint(cab.micScene(), 0);
      },
      [](ui::PageBase& page) { return dynamic_cast<ui::CabPage&>(page).dragMic == 0; } },
    { "POST FX", 5,
      [](EditorModel& p, ui::EditorServices& s) {
          auto page = std::make_unique<ui::PostPage>(p, s);
          page->showMenus = false;
          return page;
      },
      "v1Pan",
      [](ui::PageBase& page) {
          auto& post = dynamic_cast<ui::PostPage&>(page);
          post.applyHarmonyPreset(8); // voices 1 and 2 on the pad
          return post.voicePadPoint(1);
      },
      [](ui::PageBase& page) { return dynamic_cast<ui::PostPage&>(page).dragTarget == 1; } },
    { "PRACTICE", 3, [](EditorModel& p, ui::EditorServices& s) { return std::make_unique<ui::PracticePage>(p, s); },
      "ppSpeed", nullptr, nullptr },
};

struct PageTallLayout : ::testing::Test
{
    test::TemporaryUserFolder user;
    test::FakeChain chain;
    test::RecordingServices services;
};

TEST_F(PageTallLayout, SectionsPaintWherePlacedAndPressesReachTheirControls)
{
    for (const auto& c : pageCases)
    {
        SCOPED_TRACE(c.name);
        auto page = c.make(chain.editorModel(), services);
        page->setVisible(true); // the framework's hit test looks only into a shown component
        const auto design = c.drawnTarget ? c.drawnTarget(*page) : juce::Point<float>();
        auto* control = childWithPid(*page, c.controlPid);
        ASSERT_NE(control, nullptr);
        const auto controlCentre = control->getBounds().toFloat().getCentre();

        std::vector<juce::Image> plain;
        for (float scale : { 1.0f, 2.0f })
            plain.push_back(page->createComponentSnapshot(page->getLocalBounds(), true, scale));

        page->applyTallLayout(true, availableHeight, 1.0f);
        page->setSize(ui::PageBase::designWidth, int(availableHeight));
        const auto& placements = page->getPlacements();
        ASSERT_EQ(placements.size(), c.placements);

        // Each section shows the plain page's picture, through its transform.
        int scaleIndex = 0;
        for (float scale : { 1.0f, 2.0f })
        {
            const auto tall = page->createComponentSnapshot(page->getLocalBounds(), true, scale);
            EXPECT_EQ(tall.getPixelAt(int(3 * scale), int(3 * scale)), page->pageColour())
                << "outside every section, at scale " << scale;
            for (const auto& placement : placements)
            {
                const auto probe = juce::Rectangle<float>(24.0f, 24.0f).withCentre(placement.source.getCentre());
                const auto shown = probe.transformedBy(placement.transform);
                EXPECT_LE(
                    colourDistance(meanColour(plain[size_t(scaleIndex)], probe, scale), meanColour(tall, shown, scale)),
                    24)
                    << "section at " << placement.source.toString() << ", scale " << scale;
            }
            ++scaleIndex;
        }

        // The framework routes a press at the control's tall place to the control.
        const int holder = ui::placementHolding(placements, controlCentre);
        ASSERT_GE(holder, 0);
        const auto controlShown = controlCentre.transformedBy(placements[size_t(holder)].transform);
        EXPECT_EQ(page->getComponentAt(controlShown.roundToInt()), control);

        // The page's own hit tests see the press in design coordinates.
        if (c.drawnTarget != nullptr)
        {
            const int drawnHolder = ui::placementHolding(placements, design);
            ASSERT_GE(drawnHolder, 0);
            const auto drawnShown = design.transformedBy(placements[size_t(drawnHolder)].transform);
            EXPECT_NE(drawnShown, design) << "the section moved";
            page->mouseDown(pressAt(*page, drawnShown));
            EXPECT_TRUE(c.pressTook(*page));
            page->mouseUp(pressAt(*page, drawnShown));
        }

        page->applyTallLayout(false, availableHeight, 1.0f);
        EXPECT_TRUE(page->getPlacements().empty());
        EXPECT_TRUE(control->getTransform().isIdentity());
    }
}

// The table's numbers at one height: the EQ face keeps its own size (its section may not grow)
// and pins the header control of the view shown, the CABINET page's four rows shrink to fit.
TEST_F(PageTallLayout, EqFaceStaysAtScaleOneAndCabRowsShrinkToFit)
{
    ui::EqPage eq(chain.editorModel(), services);
    eq.applyTallLayout(true, availableHeight, 1.0f);
    ASSERT_FALSE(eq.getPlacements().empty());
    const auto face = juce::Point<float>(12, 108).transformedBy(eq.getPlacements()[0].transform);
    EXPECT_NEAR(face.x, 12.0f, 1e-3f);
    EXPECT_NEAR(face.y, 294.0f, 1e-3f);
    // The preset box is pinned right-aligned at x 1150 and y 128 of the face.
    const auto& preset = eq.getPlacements()[1];
    const auto corner = preset.source.getTopRight().transformedBy(preset.transform);
    EXPECT_NEAR(corner.x, 1150.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 294.0f + 128.0f - 108.0f, 1e-3f);
    // The TEN view pins its own preset bar in the box's place.
    eq.selectEqView(true);
    ASSERT_EQ(eq.getPlacements().size(), 3u);
    EXPECT_EQ(eq.getPlacements()[1].source, eq.tenPresetBar->getBounds().expanded(2).toFloat());
    EXPECT_NEAR(eq.getPlacements()[1].source.getRight(), 1266.0f, 1e-3f);
    EXPECT_NEAR(eq.getPlacements()[1].source.getTopRight().transformedBy(eq.getPlacements()[1].transform).x, 1150.0f,
                1e-3f);

    ui::CabPage cab(chain.editorModel(), services);
    cab.applyTallLayout(true, availableHeight, 1.0f);
    const auto& first = cab.getPlacements().at(0);
    EXPECT_NEAR(first.transform.mat00, 0.9978f, 1e-3f);
    EXPECT_NEAR(juce::Point<float>(8, 0).transformedBy(first.transform).x, 240.87f, 0.05f);
    EXPECT_NEAR(juce::Point<float>(8, 0).transformedBy(first.transform).y, 12.0f, 1e-3f);
}

} // namespace
} // namespace virn
