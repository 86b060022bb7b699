/*
 * Places rows of design sections on a tall page and maps page points back to the design. The
 * layout takes two passes: the first finds each row's own scale and the height of the stack, the
 * second shrinks everything by one common factor and emits a transform per section. The lookups
 * then work on that list alone and keep no state.
 */
#include "ui/editor/TallLayout.h"

#include <algorithm>

namespace virn::ui
{
namespace
{
constexpr float canvasWidth = 1280.0f, fillWidth = 1256.0f, gapPx = 16.0f, maxRowScale = 1.6f;
constexpr float edgeMargin = 12.0f;

bool holds(const juce::Rectangle<float>& r, juce::Point<float> p)
{
    // Right and bottom edges are left out, so two sections that touch never both hold a point on
    // their shared edge.
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}
} // namespace

std::vector<TallPlacement> layTallSections(const std::vector<std::vector<TallSection>>& rows, float available,
                                           float displayScale)
{
    std::vector<TallPlacement> out;
    // Past this return rows.size() - 1 cannot wrap round, being unsigned.
    if (rows.empty())
        return out;
    const float d = std::max(displayScale, 0.5f);
    struct RowFit
    {
        float widthSum, height, scale;
    };
    std::vector<RowFit> fits;
    float stack = 0.0f;
    for (const auto& row : rows)
    {
        float sum = 0.0f, height = 0.0f, limit = maxRowScale;
        for (const auto& s : row)
        {
            sum += s.width;
            height = std::max(height, s.height);
            // A maxScale of 2 gives 1.33 at display scale 1.5; at 2.5 it would give 0.8 and is
            // raised to 1, so this limit alone never shrinks a row.
            if (s.maxScale > 0.0f)
                limit = std::min(limit, std::max(s.maxScale / d, 1.0f));
        }
        const float w = sum + gapPx * float(std::max<size_t>(row.size(), 1) - 1);
        const float k = std::min(w > 0.0f ? fillWidth / w : limit, limit);
        fits.push_back({ sum, height, k });
        stack += height * k;
    }
    stack += gapPx * float(rows.size() - 1);
    // One 600 x 300 section at display scale 1 gets k = 1.6 and a stack of 480; with 400
    // available, f = 376 / 480 = 0.78. The 24 is edgeMargin above and below.
    const float f = stack > 0.0f ? std::min((available - 24.0f) / stack, 1.0f) : 1.0f;
    float top = std::max((available - stack * f) / 2.0f, edgeMargin);
    const float gap = gapPx * f;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const float s = fits[r].scale * f;
        const float rowWidth = fits[r].widthSum * s + gap * float(std::max<size_t>(rows[r].size(), 1) - 1);
        float x = (canvasWidth - rowWidth) / 2.0f;
        for (const auto& sec : rows[r])
        {
            // design (px, py) -> (x + (px - sx) s, top + (py - sy) s)
            out.push_back({ { sec.x, sec.y, sec.width, sec.height },
                            juce::AffineTransform(s, 0.0f, x - sec.x * s, 0.0f, s, top - sec.y * s) });
            x += sec.width * s + gap;
        }
        top += fits[r].height * s + gap;
    }
    return out;
}

int placementHolding(const std::vector<TallPlacement>& placements, juce::Point<float> p)
{
    for (int i = int(placements.size()) - 1; i >= 0; --i)
        if (holds(placements[size_t(i)].source, p))
            return i;
    return -1;
}

juce::Point<float> pagePointToDesign(const std::vector<TallPlacement>& placements, juce::Point<float> p)
{
    for (int i = int(placements.size()) - 1; i >= 0; --i)
    {
        const auto& pl = placements[size_t(i)];
        auto mapped = p;
        // The point is undone through each section's own transform first, because the source
        // rectangle is in design coordinates.
        mapped.applyTransform(pl.transform.inverted());
        if (holds(pl.source, mapped))
            return mapped;
    }
    return { -10000.0f, -10000.0f };
}

} // namespace virn::ui
