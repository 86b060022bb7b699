/*
 * Turns a painted pedal picture into a face with a transparent surround and a soft shadow, and
 * writes pictures as PNG. paintPreparedFace runs the chain: a JPEG round trip, the cut-out, then
 * knob removal and a special retouch for the pedals that need them. The order matters, since the
 * cut-out judges the backdrop on the decoded pixels and the later steps work on its result. The
 * steps share no state: each takes an image and hands one back, and an invalid image passes
 * through as an invalid image. writeExactPng stands apart from the chain and reports failure by
 * returning false.
 */
#include "PedalFacePrep.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace art
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float degree = pi / 180.0f;

// convertedToFormat hands back the same shared pixels when the photo is already ARGB, so without
// duplicateIfShared the edits would also show in the caller's image.
juce::Image editableCopy(const juce::Image& photo)
{
    auto copy = photo.convertedToFormat(juce::Image::ARGB);
    copy.duplicateIfShared();
    return copy;
}

// Gives 0 to 255. Nearly transparent pixels read as black whatever colour they hold, so the
// cut-out treats them as backdrop.
float lumaOf(juce::Colour c)
{
    if (c.getAlpha() <= 7)
        return 0.0f;
    return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
}

// A plain mean that ignores alpha, unlike lumaOf. The thresholds of the streak search are set on
// this scale.
int brightnessOf(juce::Colour c) { return (int(c.getRed()) + int(c.getGreen()) + int(c.getBlue())) / 3; }

// Box blur of radius r along rows or columns, edges repeated, running sums.
void boxBlur(std::vector<float>& map, int w, int h, int r, bool horizontal)
{
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<float> line(size_t(length), 0.0f);
    const float window = float(2 * r + 1);
    for (int l = 0; l < lines; ++l)
    {
        // One accessor covers both directions: l picks the row or column and i moves along it, so
        // the code below need not know which way it runs.
        auto at = [&](int i) -> float& {
            return horizontal ? map[size_t(l) * size_t(w) + size_t(i)] : map[size_t(i) * size_t(w) + size_t(l)];
        };
        // The line is copied first because the results overwrite the map while the window still
        // has to subtract old values behind i.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        auto clamped = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        double sum = 0.0;
        for (int i = -r; i <= r; ++i)
            sum += clamped(i);
        for (int i = 0; i < length; ++i)
        {
            at(i) = float(sum / window);
            sum += clamped(i + r + 1) - clamped(i - r);
        }
    }
}

// A streak found beside one knob, in image pixels and not in art units.
struct Mark
{
    // In radians from the positive x axis, growing clockwise on screen because y points down. It
    // is a multiple of 5 degrees, the spacing of the rays.
    float angle;
    int cx, cy;
    float radius;
};
} // namespace

// Finds the backdrop by a flood fill from the border, turns its brightness into alpha, then lays
// the photo over a blurred, shifted black copy of its own shape. The result has the photo's size,
// so a shadow that falls past the edge is cut off.
juce::Image cutOutPedalPhoto(const juce::Image& photo)
{
    if (!photo.isValid())
        return {};
    const int w = photo.getWidth(), h = photo.getHeight();
    const juce::Image::BitmapData src(photo, juce::Image::BitmapData::readOnly);
    const size_t count = size_t(w) * size_t(h);
    std::vector<float> luma(count);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            luma[size_t(y) * size_t(w) + size_t(x)] = lumaOf(src.getPixelColour(x, y));

    // The backdrop: dark pixels that reach the border through dark pixels.
    constexpr float darkLuma = 26.0f;
    // Also serves as the visited flag for the fill.
    std::vector<char> background(count, 0);
    std::vector<int> stack;
    // Marks a pixel as it is pushed, so no pixel enters the stack twice and the fill must end. It
    // has no bounds check, which is why the callers test the edges first.
    auto seed = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (!background[i] && luma[i] < darkLuma)
        {
            background[i] = 1;
            stack.push_back(int(i));
        }
    };
    for (int x = 0; x < w; ++x)
    {
        seed(x, 0);
        seed(x, h - 1);
    }
    for (int y = 0; y < h; ++y)
    {
        seed(0, y);
        seed(w - 1, y);
    }
    // An explicit stack avoids deep recursion on large photos. The fill moves in four directions,
    // so dark parts closed in by lighter pixels, such as black lettering, stay opaque.
    while (!stack.empty())
    {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        if (x > 0)
            seed(x - 1, y);
        if (x + 1 < w)
            seed(x + 1, y);
        if (y > 0)
            seed(x, y - 1);
        if (y + 1 < h)
            seed(x, y + 1);
    }

    std::vector<float> alpha(count, 1.0f);
    // Backdrop alpha ramps from 0 at luma 6 to 1 at luma 26, with 16 giving 0.5. The upper end
    // equals darkLuma, so there is no jump where the backdrop meets the pedal; change the two
    // together.
    for (size_t i = 0; i < count; ++i)
        if (background[i])
            alpha[i] = std::clamp((luma[i] - 6.0f) / 20.0f, 0.0f, 1.0f);

    auto shadow = alpha;
    const int r = std::max(2, int(std::lround(0.022 * w)));
    // Three box passes in each direction come close to a Gaussian blur. The radius follows the
    // width, so 600 pixels give r = 13.
    for (int pass = 0; pass < 3; ++pass)
    {
        boxBlur(shadow, w, h, r, true);
        boxBlur(shadow, w, h, r, false);
    }
    // The shadow falls mostly downwards: at a width of 600 it moves 4 pixels right and 11 down.
    const int dx = int(std::lround(0.006 * w)), dy = int(std::lround(0.018 * w));

    juce::Image out(juce::Image::ARGB, w, h, true);
    juce::Image::BitmapData dst(out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const int sx = x - dx, sy = y - dy;
            const float sh =
                (sx >= 0 && sy >= 0 && sx < w && sy < h) ? 0.72f * shadow[size_t(sy) * size_t(w) + size_t(sx)] : 0.0f;
            const float a = alpha[i];
            // Coverage of the photo over the shadow. With a = 0.5 and sh = 0.36, q is 0.68.
            const float q = sh * (1.0f - a) + a;
            // Drops pixels that would be all but invisible and keeps the division by q below away
            // from zero.
            if (q <= 0.002f)
            {
                dst.setPixelColour(x, y, juce::Colours::transparentBlack);
                continue;
            }
            const auto c = src.getPixelColour(x, y);
            auto channel = [&](juce::uint8 v) {
                // The shadow is black and adds no colour, so the photo's share is a / q. In the
                // case above a channel of 200 becomes 147. Where a is 1 the colour is unchanged,
                // and where a is 0 it is black.
                return juce::uint8(std::lround(std::clamp(v / 255.0f * a / q, 0.0f, 1.0f) * 255.0f));
            };
            const auto alphaByte = q >= 1.0f ? juce::uint8(255) : juce::uint8(std::lround(q * 255.0f));
            dst.setPixelColour(
                x, y, juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), alphaByte));
        }
    return out;
}

// Paints over the knobs in a copy, then looks for bright streaks that the painting left and
// repairs those. Knob positions and radius come in art units and share one knobY; unusable
// arguments return the photo unchanged.
juce::Image removePhotoKnobs(juce::Image photo, const float* knobX, int knobCount, float knobY, float knobRadius,
                             float artWidth)
{
    if (!photo.isValid() || knobRadius <= 1.0f || artWidth <= 1.0f || knobX == nullptr || knobCount <= 0)
        return photo;
    auto image = editableCopy(photo);
    const int w = image.getWidth(), h = image.getHeight();
    // Art units to image pixels: a photo 600 wide with artWidth 150 gives k = 4.
    const float k = float(w) / artWidth;
    // In image pixels. Knobs smaller than this are skipped by both the fill and the streak search.
    constexpr float smallestRadius = 8.0f;
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };

    // Phase 1: each knob disc is filled with the enclosure pulled in radially from just outside it.
    {
        juce::Image::BitmapData px(image, juce::Image::BitmapData::readWrite);
        for (int n = 0; n < knobCount; ++n)
        {
            const float cx = knobX[n] * k, cy = knobY * k, R = knobRadius * k;
            if (R < smallestRadius)
                continue;
            // D is the filled disc, S the ring the colour is taken from and F the soft rim. For R
            // = 50 they are 65, 73 and 4. S must stay larger than D, or the fill would read pixels
            // it has already replaced.
            const float D = 1.3f * R, S = 1.46f * R, F = 0.08f * R;
            const int x0 = std::max(0, int(std::floor(cx - D - 1))), x1 = std::min(w - 1, int(std::ceil(cx + D + 1)));
            const int y0 = std::max(0, int(std::floor(cy - D - 1))), y1 = std::min(h - 1, int(std::ceil(cy + D + 1)));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const float d = std::hypot(float(x) - cx, float(y) - cy);
                    if (d > D)
                        continue;
                    // Each pixel takes the ring colour at its own angle, so a single bright spot
                    // on the ring is drawn out into a bright spoke. That is what the second phase
                    // looks for.
                    const float theta = std::atan2(float(y) - cy, float(x) - cx);
                    const int sx = std::clamp(int(std::lround(cx + S * std::cos(theta))), 0, w - 1);
                    const int sy = std::clamp(int(std::lround(cy + S * std::sin(theta))), 0, h - 1);
                    // The blend is 0 at D and full from D - F inwards; with R = 50, a pixel at
                    // distance 63 is mixed half and half.
                    const float weight = std::clamp((D - d) / F, 0.0f, 1.0f);
                    const auto source = px.getPixelColour(sx, sy);
                    px.setPixelColour(
                        x, y, weight >= 0.99f ? source : px.getPixelColour(x, y).interpolatedWith(source, weight));
                }
        }
    }

    // Phase 2: a narrow bright run of rays around a knob is a streak its edge left.
    std::vector<Mark> marks;
    {
        const juce::Image::BitmapData px(image, juce::Image::BitmapData::readOnly);
        for (int n = 0; n < knobCount; ++n)
        {
            const float cx = knobX[n] * k, cy = knobY * k, R = knobRadius * k;
            if (R < smallestRadius)
                continue;
            int rays[72];
            // Rays stand 5 degrees apart and keep their brightest sample. They stop at 1.06 R,
            // inside the fully filled area, and samples outside the picture count as nothing.
            for (int ray = 0; ray < 72; ++ray)
            {
                const float theta = float(ray) * 2.0f * pi / 72.0f;
                int best = 0;
                for (float rho = 0.62f; rho <= 1.06f; rho += 0.04f)
                {
                    const int x = int(std::lround(cx + std::cos(theta) * R * rho));
                    const int y = int(std::lround(cy + std::sin(theta) * R * rho));
                    if (inside(x, y))
                        best = std::max(best, brightnessOf(px.getPixelColour(x, y)));
                }
                rays[ray] = best;
            }
            int sorted[72];
            std::copy(std::begin(rays), std::end(rays), std::begin(sorted));
            std::sort(std::begin(sorted), std::end(sorted));
            // The median stands for the usual enclosure brightness around this knob, so the
            // threshold adapts to light and dark pedals.
            const int m = sorted[36], threshold = m + 100;
            int bestValue = -1, bestRay = -1;
            for (int ray = 0; ray < 72; ++ray)
            {
                // Skips rays that are too dark or dimmer than the one before. Adding 71 modulo 72
                // steps back by one, so ray 0 is compared with ray 71.
                if (rays[ray] < threshold || rays[ray] < rays[(ray + 71) % 72])
                    continue;
                int length = 0, peak = -1, peakRay = ray;
                // The modulus lets a run cross from ray 71 to ray 0, so a streak pointing right is
                // not split in two.
                while (length < 72 && rays[(ray + length) % 72] >= threshold)
                {
                    const int v = rays[(ray + length) % 72];
                    if (v > peak)
                    {
                        peak = v;
                        peakRay = (ray + length) % 72;
                    }
                    ++length;
                }
                // At most 8 rays, 40 degrees, may be lit counting from this one; broader light is
                // taken as part of the enclosure.
                if (length < 9 && peak > bestValue)
                {
                    bestValue = peak;
                    bestRay = peakRay;
                }
            }
            // Yields at most one mark per knob. With a median of 60 the peak must reach 220, while
            // a median of 130 raises that to 240.
            if (bestRay >= 0 && bestValue >= 220 && bestValue >= m + 110)
                marks.push_back({ float(bestRay) * 2.0f * pi / 72.0f, int(std::lround(cx)), int(std::lround(cy)), R });
        }
    }
    if (marks.empty())
        return image;

    // Phases 3 and 4: mask the streak pixels, then fill each from unmasked pixels beside it on
    // the same circle.
    std::vector<char> mask(size_t(w) * size_t(h), 0);
    auto masked = [&](int x, int y) -> char& { return mask[size_t(y) * size_t(w) + size_t(x)]; };
    juce::Image::BitmapData px(image, juce::Image::BitmapData::readWrite);
    // Tests a fan of 6 degrees to either side of the streak. This loop writes to the mask and not
    // to the picture, so every test sees the same pixels whatever the order.
    for (const auto& mark : marks)
        for (int i = -4; i <= 4; ++i)
        {
            const float a = mark.angle + float(i) * 1.5f * degree;
            for (float rho = 0.55f; rho <= 1.08f; rho += 0.03f)
            {
                const float dist = mark.radius * rho;
                const int x = int(std::lround(float(mark.cx) + std::cos(a) * dist));
                const int y = int(std::lround(float(mark.cy) + std::sin(a) * dist));
                // The one pixel margin is needed because the 3 by 3 loop below reads and marks
                // neighbours without checking bounds.
                if (x < 1 || y < 1 || x > w - 2 || y > h - 2)
                    continue;
                std::vector<int> side;
                for (float offset : { 16.0f, 24.0f, 32.0f })
                    for (float sign : { -1.0f, 1.0f })
                    {
                        const float b = a + sign * offset * degree;
                        const int sx = int(std::lround(float(mark.cx) + std::cos(b) * dist));
                        const int sy = int(std::lround(float(mark.cy) + std::sin(b) * dist));
                        if (inside(sx, sy))
                            side.push_back(brightnessOf(px.getPixelColour(sx, sy)));
                    }
                // Up to six samples beside the streak give the expected brightness. With fewer
                // than four inside the picture their median is not relied on.
                if (side.size() < 4)
                    continue;
                std::sort(side.begin(), side.end());
                const int s = side[side.size() / 2];
                // The centre must stand out by more than 18, but its neighbours need only 8, which
                // also catches the streak's faint fringe. For s = 60 that means 79 and 69 or more.
                if (brightnessOf(px.getPixelColour(x, y)) <= s + 18)
                    continue;
                for (int by = y - 1; by <= y + 1; ++by)
                    for (int bx = x - 1; bx <= x + 1; ++bx)
                        if (brightnessOf(px.getPixelColour(bx, by)) > s + 8)
                            masked(bx, by) = 1;
            }
        }
    for (const auto& mark : marks)
    {
        const float R = mark.radius;
        const int x0 = std::max(0, int(std::floor(float(mark.cx) - R - 6))),
                  x1 = std::min(w - 1, int(std::ceil(float(mark.cx) + R + 6)));
        const int y0 = std::max(0, int(std::floor(float(mark.cy) - R - 6))),
                  y1 = std::min(h - 1, int(std::ceil(float(mark.cy) + R + 6)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                if (!masked(x, y))
                    continue;
                const float d = std::hypot(float(x - mark.cx), float(y - mark.cy));
                const float theta = std::atan2(float(y - mark.cy), float(x - mark.cx));
                std::vector<juce::Colour> samples;
                for (float offset : { 12.0f, 16.0f, 22.0f, 30.0f })
                    for (float sign : { -1.0f, 1.0f })
                    {
                        const float b = theta + sign * offset * degree;
                        const int sx = int(std::lround(float(mark.cx) + std::cos(b) * d));
                        const int sy = int(std::lround(float(mark.cy) + std::sin(b) * d));
                        // Masked pixels stay masked after they are filled, so a repaired pixel is
                        // not used as a source for another.
                        if (inside(sx, sy) && !masked(sx, sy))
                            samples.push_back(px.getPixelColour(sx, sy));
                    }
                if (samples.empty())
                    continue;
                // Ordering by the packed value compares red, then green, then blue among opaque
                // colours. Taking the middle entry gives a colour that really occurs nearby, not a
                // blend.
                std::sort(samples.begin(), samples.end(),
                          [](juce::Colour a, juce::Colour b) { return int32_t(a.getARGB()) < int32_t(b.getARGB()); });
                px.setPixelColour(x, y, samples[samples.size() / 2]);
            }
    }
    return image;
}

// Covers a blemished area with the pixels 78 columns to its left. All coordinates are fixed image
// pixels, so it fits just the one photo size and layout that paintPreparedFace selects by file
// name.
juce::Image retouchCepheidPhoto(const juce::Image& photo)
{
    if (!photo.isValid())
        return {};
    auto image = editableCopy(photo);
    const int w = image.getWidth(), h = image.getHeight();
    constexpr int left = 272, right = 380, top = 486, bottom = 630, reach = 78;
    constexpr int columns = right - left + 1, rows = bottom - top + 1;
    std::vector<char> mask(size_t(columns) * size_t(rows), 0);
    // Takes image coordinates, not box coordinates, and is valid only within left to right and top
    // to bottom.
    auto marked = [&](int x, int y) -> char& { return mask[size_t(y - top) * size_t(columns) + size_t(x - left)]; };
    juce::Image::BitmapData px(image, juce::Image::BitmapData::readWrite);
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    // Reads black outside the picture, so a smaller photo can be scanned without leaving its
    // pixels.
    auto colourAt = [&](int x, int y) { return inside(x, y) ? px.getPixelColour(x, y) : juce::Colours::black; };
    auto average = [](juce::Colour c) { return (int(c.getRed()) + int(c.getGreen()) + int(c.getBlue())) / 3; };
    auto brightUnsaturated = [](juce::Colour c) {
        const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
        // Accepts light greys: a mean of at least 109 and channels within 57 of each other. (120,
        // 110, 100) passes, while (200, 100, 60) is bright enough but too colourful.
        return r + g + b >= 327 && std::max({ r, g, b }) - std::min({ r, g, b }) <= 57;
    };

    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
        {
            if (y < 500)
                continue;
            const float d = std::hypot(float(x - 328), float(y - 582));
            if (d > 80.0f)
                continue;
            // A pixel is marked if it is light grey or, in the upper left part and more than 16
            // from the centre, if it is over 12 darker than its counterpart 78 columns to the
            // left.
            const auto p = colourAt(x, y);
            if (brightUnsaturated(p))
                marked(x, y) = 1;
            else if (y <= 575 && x >= 78 && x <= 333 && d > 16.0f && average(colourAt(x - reach, y)) > average(p) + 12)
                marked(x, y) = 1;
        }
    // Grows the mask into touching pixels that are light grey or quite dark. The loops stay one
    // pixel inside the box because the four neighbours are looked up unchecked. Marks count at
    // once, so one pass can spread several pixels to the right or down.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = top + 1; y <= bottom - 1; ++y)
            for (int x = left + 1; x <= right - 1; ++x)
            {
                if (marked(x, y) || !(marked(x - 1, y) || marked(x + 1, y) || marked(x, y - 1) || marked(x, y + 1)))
                    continue;
                const auto p = colourAt(x, y);
                const float r = p.getRed() / 255.0f, g = p.getGreen() / 255.0f, b = p.getBlue() / 255.0f;
                // The weights add up to 1, so for a grey this is its level: 71 of 255 counts as
                // dark, 72 does not.
                if (brightUnsaturated(p) || std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b) < 0.28f)
                    marked(x, y) = 1;
            }
    // Going left to right matters: from x = 350 on the source lies inside the box itself, so x =
    // 360 copies column 282 after that has been patched.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (marked(x, y) && inside(x, y) && inside(x - reach, y))
                px.setPixelColour(x, y, px.getPixelColour(x - reach, y));
    return image;
}

namespace
{
// libpng calls this with each piece of output; the io pointer is the vector handed to
// png_set_write_fn.
void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// libpng's default flush expects the io pointer to be a FILE*, which a vector is not, so an empty
// one is supplied.
void flushNothing(png_structp) {}
} // namespace

// Encodes in memory as 8 bit RGBA, choosing colours so that a reader which premultiplies with the
// formula below gets back the stored pixels exactly.
bool writeExactPng(const Image& image, const juce::File& file)
{
    if (!image.isValid())
        return false;
    const auto argb = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData px(argb, juce::Image::BitmapData::readOnly);
    const int w = px.width, h = px.height;
    // The straight colour that the reader's premultiplication, (c * a + 127) >> 8, takes back to
    // each stored value: the smallest such c (there is one, since the value was made that way).
    std::vector<std::array<juce::uint8, 256>> straight(256);
    // Counting c down lets the smallest match be written last. For a = 128, both c = 3 and c = 2
    // give 1, and 2 is kept. Alpha 0 and 255 have no table row and are handled apart when the
    // pixels are copied.
    for (int a = 1; a < 255; ++a)
        for (int c = 255; c >= 0; --c)
            straight[size_t(a)][size_t((c * a + 0x7f) >> 8)] = juce::uint8(c);
    std::vector<unsigned char> rows(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
    {
        // The cast relies on the ARGB conversion above; these pixels are stored premultiplied.
        const auto* in = reinterpret_cast<const juce::PixelARGB*>(px.getLinePointer(y));
        auto* out = rows.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, out += 4)
        {
            const auto& p = in[x];
            const int a = p.getAlpha();
            const auto& s = straight[size_t(a)];
            out[0] = a == 255 ? p.getRed() : a == 0 ? 0 : s[p.getRed()];
            out[1] = a == 255 ? p.getGreen() : a == 0 ? 0 : s[p.getGreen()];
            out[2] = a == 255 ? p.getBlue() : a == 0 ? 0 : s[p.getBlue()];
            out[3] = juce::uint8(a);
        }
    }

    std::vector<unsigned char> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // Covers both failures, since info is also null when png could not be created.
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rowPointers[size_t(y)] = rows.data() + size_t(y) * size_t(w) * 4;
    // libpng reports errors by jumping back here with a nonzero value, so this must come before
    // the first write call. The vectors are built earlier, so the jump does not skip any
    // constructor or destructor.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, appendToVector, flushNothing);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    // Reached after the encoding has succeeded, so a libpng error leaves an existing file as it
    // was.
    file.deleteFile();
    return file.replaceWithData(bytes.data(), bytes.size());
}

juce::String preparedFaceFile(const PedalPhotoSpec& spec) { return spec.file + "_face.png"; }

// Returns an invalid image if the JPEG cannot be written or read back.
Image paintPreparedFace(const PedalPhotoSpec& spec)
{
    // The page's faces were prepared from the decoded JPEG; the same bytes give the same pixels.
    juce::MemoryOutputStream jpegBytes;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.9f);
    if (!jpeg.writeImageToStream(paintPedalPhoto(spec), jpegBytes))
        return {};
    auto face = cutOutPedalPhoto(juce::ImageFileFormat::loadFrom(jpegBytes.getData(), jpegBytes.getDataSize()));
    // The post-cab pedals keep their printed knobs: the page draws none over them.
    const bool postPedal = spec.file == "ped_mira" || spec.file == "ped_spinar" || spec.file == "ped_stardust"
                           || spec.file == "ped_redshift" || spec.file == "ped_plasma";
    if (!postPedal && spec.knobCount > 0)
    {
        // There are six slots, so spec.knobs must not hold more entries than that. Unused slots
        // stay 0, and knobCount decides how many are read.
        float knobX[6] = {};
        for (size_t i = 0; i < spec.knobs.size(); ++i)
            knobX[i] = spec.knobs[i].x;
        // The first knob's y is used for them all, so the knobs must stand in one row.
        face = removePhotoKnobs(face, knobX, spec.knobCount, spec.knobs[0].y, spec.knobRadius, spec.artWidth);
    }
    if (spec.file == "ped_cepheid_v162")
        face = retouchCepheidPhoto(face);
    return face;
}

} // namespace art
