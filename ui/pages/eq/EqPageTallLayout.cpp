// The EQ page in a tall window: the whole face as one section, with the header controls above it
// (the preset control and the two view buttons) pinned onto its top edge at the face's scale.
#include "ui/pages/eq/EqPage.h"

#include "ui/pages/eq/TenPresetBar.h"

namespace virn::ui
{
namespace
{
constexpr float presetRightX = 1150.0f, viewButtonsX = 130.0f, pinnedTopY = 128.0f;

juce::Rectangle<float> grownByTwo(juce::Rectangle<int> r)
{
    return { float(r.getX() - 2), float(r.getY() - 2), float(std::max(0, r.getWidth() + 4)),
             float(std::max(0, r.getHeight() + 4)) };
}
} // namespace

std::vector<std::vector<TallSection>> EqPage::tallLayoutSections() { return { { { 12, 108, 1256, 492, 1.0f } } }; }

void EqPage::tallLayoutApplied()
{
    if (placements.empty())
        return;
    const auto face = placements.front().transform;
    auto pin = [this, &face](juce::Rectangle<float> r, float u, float v) {
        placements.push_back({ r, juce::AffineTransform::translation(u, v).followedBy(face) });
    };
    juce::Component* preset =
        tenViewShown && tenPresetBar != nullptr ? static_cast<juce::Component*>(tenPresetBar) : eqPresetCombo;
    if (preset != nullptr)
    {
        const auto r = grownByTwo(preset->getBounds());
        pin(r, presetRightX - r.getWidth() - r.getX(), pinnedTopY - r.getY());
    }
    if (viewButtons[0] != nullptr)
    {
        auto both = viewButtons[0]->getBounds();
        const auto ten = viewButtons[1] != nullptr ? viewButtons[1]->getBounds() : juce::Rectangle<int>();
        if (!ten.isEmpty())
            both = both.isEmpty() ? ten : both.getUnion(ten);
        const auto r = grownByTwo(both);
        pin(r, viewButtonsX - r.getX(), pinnedTopY - r.getY());
    }
}

} // namespace virn::ui
