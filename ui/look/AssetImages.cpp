/*
 * Loads embedded pictures by name on first use and draws panels, the header strip and microphone
 * thumbnails from them. Named pictures go through one shared cache; nine-slice drawing takes its
 * picture from the caller and keeps finished panels in a second cache, rendered at device-pixel
 * size and drawn back in logical coordinates. A missing picture comes back as a null image, and
 * the drawing functions then draw nothing. Both caches last for the whole process and have no
 * lock, so calls must stay on one thread.
 */
#include "ui/look/AssetImages.h"

#include "ui/look/EmbeddedImage.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace virn::ui
{

namespace
{

std::map<juce::String, juce::Image>& assetCache()
{
    static std::map<juce::String, juce::Image> cache;
    return cache;
}

// A cached panel keeps a reference to its source picture. The key names the source by the address
// of its pixel store; holding the picture keeps that store alive, so the address can never be freed
// and handed to another picture while the entry exists, and a key can never return a stale panel.
struct NineSliceEntry
{
    juce::Image source;
    juce::Image panel;
};

std::map<juce::String, NineSliceEntry>& nineSliceCache()
{
    static std::map<juce::String, NineSliceEntry> cache;
    return cache;
}

// Never below 1, so a panel is not rendered with fewer pixels than its logical size.
float physicalScale(juce::Graphics& g) { return std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()); }

juce::Image renderNineSlice(const juce::Image& image, int W, int H, int b, float c)
{
    juce::Image out(juce::Image::ARGB, std::max(1, W), std::max(1, H), true);
    juce::Graphics g(out);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    const int sw = image.getWidth(), sh = image.getHeight();
    const int sx[4] = { 0, b, sw - b, sw };
    const int sy[4] = { 0, b, sh - b, sh };
    const int rc = juce::roundToInt(c);
    // The corner is at least one pixel and at most half the shorter side, so opposite corners do
    // not cross. For a 100x40 panel with c = 12.4, d is 12 and the columns are cut at 0, 12, 88
    // and 100.
    const int d = rc <= 0 ? 1 : std::min(rc, std::max(1, std::min(W, H) / 2));
    const int dx[4] = { 0, d, W - d, W };
    const int dy[4] = { 0, d, H - d, H };

    // Middle first so that edges and corners, drawn over it, hide its one-pixel overlap.
    const int order[3] = { 1, 0, 2 };
    for (int row : order)
        for (int col : order)
        {
            const int srcW = sx[col + 1] - sx[col], srcH = sy[row + 1] - sy[row];
            int x0 = dx[col], x1 = dx[col + 1], y0 = dy[row], y1 = dy[row + 1];
            if (srcW <= 0 || srcH <= 0 || x1 - x0 <= 0 || y1 - y0 <= 0)
                continue;
            // Stretched cells grow by a pixel on each side along their stretch direction, so no
            // seam shows where resampling softens their ends; columns 12..88 become 11..89.
            if (col == 1)
            {
                --x0;
                ++x1;
            }
            if (row == 1)
            {
                --y0;
                ++y1;
            }
            const auto cell = image.getClippedImage({ sx[col], sy[row], srcW, srcH });
            g.drawImage(cell, juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0).toFloat(),
                        juce::RectanglePlacement::stretchToFit);
        }
    return out;
}

} // namespace

const juce::Image& getAssetImage(const char* name)
{
    // Map entries do not move when others are added, so references handed out earlier stay valid.
    // A name that was not found leaves a null entry, and the next call looks it up again.
    auto& entry = assetCache()[juce::String(name)];
    if (entry.isNull() && name != nullptr && *name != 0)
    {
        const juce::String resource = juce::String(name) + "_png";
        size_t size = 0;
        if (const void* data = findEmbeddedPicture(resource.toRawUTF8(), size); data != nullptr && size > 0)
            entry = juce::ImageCache::getFromMemory(data, static_cast<int>(size));
    }
    return entry;
}

void drawNineSlice(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int sourceBorder,
                   float maxCorner)
{
    if (image.isNull() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const float s = physicalScale(g);
    const int W = juce::roundToInt(area.getWidth() * s);
    const int H = juce::roundToInt(area.getHeight() * s);
    // Corner in device pixels: a 100x40 area with maxCorner 12 at scale 1.5 gives W = 150, H = 60
    // and c = 18.
    const float c = std::min({ area.getHeight() / 2, area.getWidth() / 2, maxCorner }) * s;

    const auto* store = image.getPixelData();
    // The corner enters the key in quarter pixels, so 18 becomes 72. The key covers the address of
    // the pixels, not their content: a picture must not be edited in place once it has been drawn.
    const juce::String key = juce::String::toHexString(reinterpret_cast<juce::pointer_sized_int>(store)) + "|"
                             + juce::String(W) + "x" + juce::String(H) + "|" + juce::String(sourceBorder) + "|"
                             + juce::String(juce::roundToInt(c * 4.0f));
    auto& cache = nineSliceCache();
    auto it = cache.find(key);
    if (it == cache.end())
    {
        // Clearing comes before the insert, because it would invalidate the iterator used for
        // drawing below.
        if (cache.size() > nineSliceCacheLimit)
            cache.clear();
        it = cache.emplace(key, NineSliceEntry { image, renderNineSlice(image, W, H, sourceBorder, c) }).first;
    }
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(it->second.panel, area, juce::RectanglePlacement::stretchToFit);
}

size_t nineSliceCacheSize() { return nineSliceCache().size(); }

void clearNineSliceCache() { nineSliceCache().clear(); }

void drawStripBackground(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const auto& image = getAssetImage("strip");
    if (image.isNull() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    // Height of the source band that matches the area's proportions: a 1000x50 area and a 2000
    // pixel wide picture give 100 rows, taken from the picture's middle.
    int h = static_cast<int>(std::round(area.getHeight() / (area.getWidth() / static_cast<float>(image.getWidth()))));
    if (h <= 0)
        h = 1;
    // A picture with fewer rows than that is used in full height and stretched vertically.
    h = std::min(h, image.getHeight());
    g.drawImage(image, static_cast<int>(area.getX()), static_cast<int>(area.getY()), static_cast<int>(area.getWidth()),
                static_cast<int>(area.getHeight()), 0, (image.getHeight() - h) / 2, image.getWidth(), h);

    juce::ColourGradient shade(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x21)), 0, area.getY(),
                               juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x42)), 0, area.getBottom(),
                               false);
    // The white tint fades out at 45 % of the height, and from there the black one grows towards
    // the bottom.
    shade.addColour(0.45, juce::Colours::transparentBlack);
    g.setGradientFill(shade);
    g.fillRect(area);
}

const juce::Image& getMicSpriteImage(int mic, int state)
{
    const int digit = std::clamp(mic, 0, 8);
    const juce::String name = "micspr_" + juce::String(digit) + "_" + (state > 0 ? "1" : "0");
    return getAssetImage(name.toRawUTF8());
}

void drawMicThumb(juce::Graphics& g, juce::Rectangle<float> area, int mic)
{
    // Unlike the sprite lookup, which clamps, a negative voice gets thumbnail 8 here, not 0.
    const int digit = (mic >= 0 && mic <= 7) ? mic : 8;
    const auto& image = getAssetImage(("micthumb_" + juce::String(digit)).toRawUTF8());
    if (image.isNull())
        return;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(image, area, juce::RectanglePlacement::centred);
}

} // namespace virn::ui
