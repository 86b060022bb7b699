/*
 * Draws knobs from embedded pictures as still layers with a pointer turned on top. Two painters
 * scale the art while drawing; the pixel-exact and layered ones first resample it to a whole
 * number of device pixels, snap its corner to the pixel grid and copy it without filtering. The
 * resampled pictures come from caches keyed by pixel store and size, so the filter runs once for
 * each pair in a cache. The layered knob takes its size from the style stored on the component,
 * and its picture names from the view and two environment variables.
 */
#include "ui/look/KnobImages.h"

#include "ui/look/EmbeddedImage.h"
#include "ui/look/KnobStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace virn::ui
{

// The pivot and the size are the same in each row; the radii alone vary with the view.
// drawLayeredKnob has the 564 and the pivot's height as constants of its own, so new art of
// another size means changing those too.
const KnobLayerGeometry knobLayerGeometry[5] = {
    { 282.0f, 282.77f, 159.82f, 204.81f, 564.0f, 564.0f }, { 282.0f, 282.77f, 161.47f, 207.64f, 564.0f, 564.0f },
    { 282.0f, 282.77f, 162.72f, 210.37f, 564.0f, 564.0f }, { 282.0f, 282.77f, 163.54f, 212.59f, 564.0f, 564.0f },
    { 282.0f, 282.77f, 163.92f, 214.52f, 564.0f, 564.0f },
};

namespace
{

// The table's pivotY over its height, 282.77 / 564: the pivot sits slightly below the middle of
// the picture.
constexpr float pivotYFraction = 0.50136524f;

// Device pixels per logical pixel, held at 1 or more so that a context scaled down still gets art
// of at least one pixel per logical unit.
float physicalScale(juce::Graphics& g) { return std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()); }

void drawInto(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid())
        g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
}

void drawTransformed(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& t)
{
    if (image.isValid() && !g.getClipBounds().isEmpty())
        g.drawImageTransformed(image, t);
}

// Maps the 512-pixel pointer art to the knob at c. The turn comes before the vertical squash, so
// the pointer shortens as it points up or down: a mark 100 image pixels from the pivot reaches
// 79.3 upwards but 100 sideways. The pivot itself goes from y 256 to 172, which puts it 84 * s
// above c.
juce::AffineTransform blackPointerTransform(float angle, float s, juce::Point<float> c)
{
    return juce::AffineTransform::rotation(angle, 256.0f, 256.0f)
        .translated(0.0f, -256.0f)
        .scaled(1.0f, 0.793f)
        .translated(0.0f, 172.0f)
        .scaled(s, s)
        .translated(c.x - 256.0f * s, c.y - 256.0f * s);
}

// Each painter that uses these holds them in a function-local static, so they load on the first
// draw and stay for the life of the program.
struct BlackKnobImages
{
    juce::Image base = loadEmbeddedImage("knob_black_base_png");
    juce::Image pointer = loadEmbeddedImage("knob_black_ptr_png");
    juce::Image shadow = loadEmbeddedImage("knob_black_shadow_png");
};

// Keyed by the pixel store and held by reference in the entry, so a key cannot come to name
// another picture once the first one is gone.
struct ResampleCache
{
    struct Entry
    {
        juce::Image source, result;
    };
    // Entries are added and not removed: each new size of a picture keeps its result, and its
    // source, until the cache is destroyed.
    std::map<std::tuple<const void*, int, int>, Entry> entries;

    juce::Image get(const juce::Image& source, int width, int height);
};

// The Lanczos window with two lobes, for x of 0 or more; callers pass a distance. It gives 1 at 0,
// about 0.57 at 0.5, 0 at 1 and about -0.06 at 1.5. The negative lobe keeps edges crisp but lets
// sums run past the range of their inputs.
float lanczos2(float x)
{
    // Keeps the division below from becoming 0 / 0 at the centre.
    if (x < 0.000001f)
        return 1.0f;
    if (x >= 2.0f)
        return 0.0f;
    const float px = juce::MathConstants<float>::pi * x;
    return 2.0f * std::sin(px) * std::sin(px / 2.0f) / (px * px);
}

// One separable pass: dst has n target samples along the axis, src m samples, with a stride.
void resamplePass(const std::vector<float>& src, int m, std::vector<float>& dst, int n, int lines, bool horizontal)
{
    // Source samples per target sample. The kernel is stretched by it, so shrinking averages over
    // more source pixels instead of skipping some.
    const float r = static_cast<float>(m) / static_cast<float>(n);
    for (int j = 0; j < n; ++j)
    {
        // Lines up pixel centres, not pixel corners: going from 4 samples to 2, target 0 falls on
        // source position 0.5, halfway between samples 0 and 1.
        const float c = (static_cast<float>(j) + 0.5f) * r - 0.5f;
        const int k0 = static_cast<int>(std::floor(c - 2.0f * r)), k1 = static_cast<int>(std::ceil(c + 2.0f * r));
        for (int line = 0; line < lines; ++line)
        {
            float acc[5] = { 0, 0, 0, 0, 0 }; // r, g, b, a, weight sum
            for (int k = k0; k <= k1; ++k)
            {
                const float w = lanczos2(std::abs(c - static_cast<float>(k)) / r);
                if (w == 0.0f)
                    continue;
                // Positions beyond the picture repeat its edge pixel, so the border is not mixed
                // with transparent black.
                const int kk = std::clamp(k, 0, m - 1);
                // Both layouts are row by row with five floats per pixel. Across, a row holds m
                // samples; down, a row holds as many samples as there are lines.
                const size_t idx = horizontal ? (static_cast<size_t>(line) * m + kk) * 5
                                              : (static_cast<size_t>(kk) * lines + line) * 5;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += w * src[idx + ch];
                // The input's weight is 1, so this adds up the kernel weights actually used, which
                // the caller divides by.
                acc[4] += w * src[idx + 4];
            }
            const size_t out =
                horizontal ? (static_cast<size_t>(line) * n + j) * 5 : (static_cast<size_t>(j) * lines + line) * 5;
            for (int ch = 0; ch < 5; ++ch)
                dst[out + ch] = acc[ch];
        }
    }
}

// Filters across and then down through a buffer of the target width and the source height. Both
// target sizes must be at least 1; ResampleCache::get checks that before calling.
juce::Image lanczosResample(const juce::Image& source, int width, int height)
{
    const int sw = source.getWidth(), sh = source.getHeight();
    // Premultiplied floats plus a weight channel (1 for source pixels) so that the output can be
    // normalised by the weight sum the passes accumulated.
    std::vector<float> src(static_cast<size_t>(sw) * sh * 5);
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
        {
            // The colour read here has its alpha divided out, so it is multiplied in again.
            // Without that, the hidden colour of transparent pixels would bleed into the edges.
            const auto p = in.getPixelColour(x, y);
            const float a = p.getFloatAlpha();
            float* d = &src[(static_cast<size_t>(y) * sw + x) * 5];
            d[0] = p.getFloatRed() * a;
            d[1] = p.getFloatGreen() * a;
            d[2] = p.getFloatBlue() * a;
            d[3] = a;
            d[4] = 1.0f;
        }
    // Normalise each pass by its own weight sum: the sum of a pass over normalised input is 1.
    auto normalise = [](std::vector<float>& v) {
        for (size_t i = 0; i < v.size(); i += 5)
            if (v[i + 4] != 0.0f)
            {
                for (int ch = 0; ch < 4; ++ch)
                    v[i + ch] /= v[i + 4];
                v[i + 4] = 1.0f;
            }
    };
    std::vector<float> mid(static_cast<size_t>(width) * sh * 5);
    resamplePass(src, sw, mid, width, sh, true);
    // Has to run between the passes: the second one expects each weight to be 1 again, or its sums
    // would carry the first pass's weights as well.
    normalise(mid);
    std::vector<float> out(static_cast<size_t>(width) * height * 5);
    resamplePass(mid, sh, out, height, width, false);

    // Cleared on creation, because the loop below skips transparent pixels and leaves them as they
    // are.
    juce::Image result(juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData bits(result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The vertical pass wrote column-major: index (row y) * lines(width) + x.
            const float* v = &out[(static_cast<size_t>(y) * width + x) * 5];
            // The negative lobes can pull alpha to zero or below; such a pixel stays transparent,
            // and the division by v[3] is never reached with zero.
            if (v[4] == 0.0f || v[3] <= 0.0f)
                continue;
            const float a = std::clamp(v[3] / v[4], 0.0f, 1.0f);
            // Divides alpha out again. Colour and alpha carry the same weight sum, so it cancels
            // and v[4] is not needed here.
            auto ch = [&](float c) { return static_cast<int>(std::lround(std::clamp(c / v[3], 0.0f, 1.0f) * 255.0f)); };
            const int A = static_cast<int>(std::lround(a * 255.0f));
            int R = ch(v[0]), G = ch(v[1]), B = ch(v[2]);
            if (A == 0)
                R = G = B = 0;
            else if (A < 255)
            {
                // Stores colour multiplied by alpha, as this pixel format expects. The result
                // cannot exceed A: 255 at alpha 128 gives 32767 >> 8, which is 127. Opaque pixels
                // skip this step, since it would turn their 255 into 254.
                R = (R * A + 127) >> 8;
                G = (G * A + 127) >> 8;
                B = (B * A + 127) >> 8;
            }
            // The cast relies on the ARGB format chosen above, and setARGB stores the four numbers
            // as given, without multiplying by alpha.
            auto* px = reinterpret_cast<juce::PixelARGB*>(bits.getPixelPointer(x, y));
            px->setARGB(static_cast<juce::uint8>(A), static_cast<juce::uint8>(R), static_cast<juce::uint8>(G),
                        static_cast<juce::uint8>(B));
        }
    return result;
}

// Returns the stored result when there is one, otherwise makes and stores it. A null source or a
// size below 1 gives a null image, which is stored as well. A source already of that size is
// returned itself, sharing its pixels, so results must not be drawn into.
juce::Image ResampleCache::get(const juce::Image& source, int width, int height)
{
    const std::tuple<const void*, int, int> key { source.getPixelData(), width, height };
    if (auto it = entries.find(key); it != entries.end())
        return it->second.result;
    juce::Image result;
    if (source.isNull() || width < 1 || height < 1)
        result = {};
    else if (source.getWidth() == width && source.getHeight() == height)
        result = source;
    else
        result = lanczosResample(source, width, height);
    entries.emplace(key, Entry { source, result });
    return result;
}

ResampleCache& pixelExactCache()
{
    static ResampleCache cache;
    return cache;
}

ResampleCache& layeredCache()
{
    static ResampleCache cache;
    return cache;
}

} // namespace

void drawBlackKnob(juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    static const BlackKnobImages images;
    // Images are drawn with the opacity of the context's current fill, so whatever an earlier
    // painter left there is reset first.
    g.setOpacity(1.0f);
    // The art is 512 pixels square around a knob of radius 240: radius 24 gives a scale of 0.1 and
    // a square of 51.2, which leaves room for the shadow.
    const float s = radius / 240.0f, size = 512.0f * s;
    const juce::Rectangle<float> area(centre.x - size / 2, centre.y - size / 2, size, size);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    drawInto(g, images.shadow, area);
    drawInto(g, images.base, area);
    drawTransformed(g, images.pointer, blackPointerTransform(angle, s, centre));
}

void drawCycKnob(juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    static const juce::Image base = loadEmbeddedImage("knob_cyc_base_png");
    static const juce::Image pointer = loadEmbeddedImage("knob_cyc_ptr_png");
    static const juce::Image shadow = loadEmbeddedImage("knob_cyc_shadow_png");
    g.setOpacity(1.0f);
    const float s = radius / 240.0f, size = 640.0f * s;
    const juce::Rectangle<float> area(centre.x - size / 2, centre.y - size / 2, size, size);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    drawInto(g, shadow, area);
    drawInto(g, base, area);
    // The pointer turns about a point 51 image pixels below the middle of the 640-pixel art. At
    // radius 48 the scale is 0.2, so the pivot lies 10.2 below the centre. Scaling is even both
    // ways, so the pointer keeps its length at all angles.
    drawTransformed(g, pointer,
                    juce::AffineTransform::rotation(angle, 320.0f, 371.0f)
                        .scaled(s, s)
                        .translated(centre.x - 320.0f * s, centre.y - 320.0f * s));
}

void drawBlackKnobPixelExact(juce::Graphics& g, juce::Point<float> centre, float angle)
{
    static const BlackKnobImages images;
    g.setOpacity(1.0f);
    // All three layers are needed here or nothing is drawn, while drawBlackKnob draws whichever
    // layers it has.
    if (!images.base.isValid() || !images.pointer.isValid() || !images.shadow.isValid())
        return;
    const float k = physicalScale(g);
    // 11776 is 23 * 512, the radius times the art's width. At two device pixels per logical pixel
    // this is 98.13, rounded to 98, and D becomes 49 logical pixels.
    const int N = std::max(1, static_cast<int>(std::lround(11776.0f * k / 240.0f)));
    const float D = static_cast<float>(N) / k;
    // Rounds the corner in device pixels and converts back. With a whole N, each resampled pixel
    // then covers one device pixel.
    const juce::Point<float> tl(std::round((centre.x - 0.5f * D) * k) / k, std::round((centre.y - 0.5f * D) * k) / k);
    auto& cache = pixelExactCache();
    const auto shadowN = cache.get(images.shadow, N, N), bodyN = cache.get(images.base, N, N),
               pointerN = cache.get(images.pointer, N, N);
    // The copy is one to one, so filtering could only soften it; the turned pointer below needs
    // the filter again.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const juce::Rectangle<float> area(tl.x, tl.y, D, D);
    drawInto(g, shadowN, area);
    drawInto(g, bodyN, area);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const float n = static_cast<float>(N);
    drawTransformed(g, pointerN,
                    juce::AffineTransform::scale(512.0f / n, 512.0f / n)
                        .followedBy(blackPointerTransform(angle, 23.0f / 240.0f, centre)));
}

float getKnobCapScale(juce::Component& component, const KnobLayerGeometry& record)
{
    const auto style = knobStyle(component);
    const float skirt = static_cast<float>(style.skirt.value_or(0.0));
    // An explicit cap radius wins over the skirt. From a skirt of 42 and the front view, the cap
    // is 42 * 162.72 / 210.37, about 32.5, and the scale about 0.2. With neither set the result is
    // 0, and drawLayeredKnob draws nothing.
    const float capPixels =
        style.capRadius ? static_cast<float>(*style.capRadius) : skirt * record.capRadius / record.skirtRadius;
    if (capPixels > 0.0f && record.capRadius > 0.0f)
        return capPixels / record.capRadius;
    return 0.0f;
}

int knobFinishVariant()
{
    // Read once, on the first call; later changes to the variable have no effect. The match is
    // case-sensitive, other text means 0, and the result indexes the finish names in
    // drawLayeredKnob.
    static const int variant = [] {
        const juce::String v(std::getenv("VIRN_BIGKNOB") != nullptr ? std::getenv("VIRN_BIGKNOB") : "");
        return v == "gloss" ? 1 : v == "knurl" ? 2 : 0;
    }();
    return variant;
}

int knobDavodoVariant()
{
    static const int variant = [] {
        const juce::String v =
            juce::String(std::getenv("VIRN_DAVODO") != nullptr ? std::getenv("VIRN_DAVODO") : "").toLowerCase();
        return v == "a" ? 1 : v == "b" ? 2 : v == "c" ? 3 : 0;
    }();
    return variant;
}

juce::Point<float> drawLayeredKnob(juce::Graphics& g, juce::Slider& slider, juce::Point<float> centre, float angle,
                                   int view, bool davodoMount)
{
    g.setOpacity(1.0f);
    // Views outside the range take the nearest end: 5 becomes 2, which is index 4 and the suffix
    // p16.
    const int v = std::clamp(view, -2, 2);
    const auto& record = knobLayerGeometry[v + 2];
    static const char* const suffixes[5] = { "m16", "m8", "0", "p8", "p16" };
    const float scale = getKnobCapScale(slider, record);
    if (scale <= 0.0f)
        return centre;

    juce::String baseName, pointerName;
    if (davodoMount)
    {
        static const char* const variants[4] = { "", "a_", "b_", "c_" };
        const juce::String stem = juce::String("bigknob1510_davodo_") + variants[knobDavodoVariant()];
        baseName = stem + "base_0_png";
        pointerName = stem + "ptr_0_png";
    }
    else
    {
        static const char* const finishes[3] = { "", "gloss_", "knurl_" };
        const juce::String stem = juce::String("bigknob1510_") + finishes[knobFinishVariant()];
        baseName = stem + "base_" + suffixes[v + 2] + "_png";
        pointerName = stem + "ptr_" + suffixes[v + 2] + "_png";
    }
    // Asked for on each draw. The image cache hands back a shared picture, whose pixel store is
    // the key for the resampled copies below.
    const auto base = loadEmbeddedImage(baseName.toRawUTF8());
    const auto pointer = loadEmbeddedImage(pointerName.toRawUTF8());
    if (base.isNull() || pointer.isNull())
        return centre;

    const float k = physicalScale(g);
    const int W = std::max(1, static_cast<int>(std::lround(564.0f * scale * k)));
    const float D = static_cast<float>(W) / k;
    // Across, the middle of the picture goes to the centre; down, the pivot does, which is why the
    // two fractions differ.
    const juce::Point<float> tl(std::round((centre.x - 0.5f * D) * k) / k,
                                std::round((centre.y - pivotYFraction * D) * k) / k);
    auto& cache = layeredCache();
    const auto baseN = cache.get(base, W, W), pointerN = cache.get(pointer, W, W);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    drawInto(g, baseN, { tl.x, tl.y, D, D });
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    if (pointerN.isValid())
    {
        const float pw = static_cast<float>(pointerN.getWidth()), ph = static_cast<float>(pointerN.getHeight());
        // Turns about the pivot in the picture's own pixels, then scales to logical pixels, then
        // moves to the snapped corner, so pointer and body share one pivot.
        drawTransformed(g, pointerN,
                        juce::AffineTransform::rotation(angle, 0.5f * pw, pivotYFraction * ph)
                            .scaled(D / pw, D / ph)
                            .translated(tl.x, tl.y));
    }
    // Can differ from the given centre by up to half a device pixel each way. For a centre of
    // (100, 100), D of 113 and one device pixel per logical pixel, the corner is (44, 43) and this
    // returns about (100.5, 99.65).
    return { tl.x + 0.5f * D, tl.y + pivotYFraction * D };
}

juce::Image resampleKnobLayer(const juce::Image& source, int width, int height)
{
    // Separate from the two caches above, so a picture resampled there is resampled again here.
    static ResampleCache cache;
    return cache.get(source, width, height);
}

} // namespace virn::ui
