// The generated pedal faces as the PRE FX page uses them: sizes its drawing relies on, a ground
// the generator's cut-out took whole while the box stays opaque, lamps where the face table puts
// them, lamp-dark patches that match the photo round the lamp, and SINGULARITY's knob cut-outs
// with their pointer up about their pivots.
#include <gtest/gtest.h>

#include "ui/look/EmbeddedImage.h"
#include "ui/pages/prefx/PedalFaceTable.h"

#include <cmath>

namespace
{
using namespace virn::ui;

float luma(juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

struct Photo
{
    const char *photo, *patch;
    const PedalFace* face;
};

// Every prepared face with its patch and the face record whose lamp it shows.
const Photo photos[] = {
    { "ped_horizon_face_png", "ped_horizon_ledoff_png", &pedalFaceTable[horizonFace] },
    { "ped_pulsar_face_png", "ped_pulsar_ledoff_png", &pedalFaceTable[pulsarFace] },
    { "ped_virivu_face_png", "ped_virivu_ledoff_png", &pedalFaceTable[virivuFace] },
    { "ped_orbit_face_png", "ped_orbit_ledoff_png", &pedalFaceTable[orbitFace] },
    { "ped_cepheid_v162_face_png", "ped_cepheid_ledoff_png", &pedalFaceTable[cepheidFace] },
    { "ped_capture_face_png", "ped_capture_ledoff_png", &pedalFaceTable[captureFace] },
    { "ped_neutron_face_png", "ped_neutron_ledoff_png", &pedalFaceTable[orbitFace] },
    { "ped_eclipse_face_png", "ped_eclipse_ledoff_png", &crescentFace },
    { "ped_magnetar_face_png", "ped_magnetar_ledoff_png", &pedalFaceTable[magnetarFace] },
    { "ped_mira_face_png", "ped_mira_ledoff_png", &pedalFaceTable[pulsarFace] },
    { "ped_spinar_face_png", "ped_spinar_ledoff_png", &pedalFaceTable[pulsarFace] },
    { "ped_stardust_face_png", "ped_stardust_ledoff_png", &pedalFaceTable[pulsarFace] },
    { "ped_redshift_face_png", "ped_redshift_ledoff_png", &pedalFaceTable[pulsarFace] },
    { "ped_plasma_face_png", "ped_plasma_ledoff_png", &pedalFaceTable[pulsarFace] },
};

// The photo's mean colour over the 2 x 2 pixels of one art unit.
juce::Colour unitColour(const juce::Image& photo, int u, int v)
{
    int r = 0, g = 0, b = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
        {
            const auto c = photo.getPixelAt(2 * u + dx, 2 * v + dy);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    return juce::Colour(juce::uint8(r / 4), juce::uint8(g / 4), juce::uint8(b / 4));
}

TEST(PedalPhotos, FacesCutOutWholeWithTheirLampsWhereTheTableSays)
{
    for (const auto& p : photos)
    {
        SCOPED_TRACE(p.photo);
        const auto photo = loadEmbeddedImage(p.photo);
        const auto patch = loadEmbeddedImage(p.patch);
        ASSERT_TRUE(photo.isValid());
        ASSERT_TRUE(patch.isValid());
        const int w = int(2 * p.face->width), h = int(2 * p.face->height);
        EXPECT_EQ(photo.getWidth(), w);
        EXPECT_EQ(photo.getHeight(), h);
        EXPECT_EQ(patch.getWidth(), 32);
        EXPECT_EQ(patch.getHeight(), 32);

        // The ground is gone (but for the shadow the cut-out casts down and to the right), the box
        // stays: its middle and the inside of each edge opaque.
        const auto& cut = photo;
        for (auto corner : { juce::Point<int>(1, 1), { w - 2, 1 }, { 1, h - 2 } })
            EXPECT_LT(cut.getPixelAt(corner.x, corner.y).getAlpha(), 40) << corner.toString();
        const bool crescent = p.face == &crescentFace;
        const int left = crescent ? 2 * 60 : 2 * 24, right = crescent ? 2 * 270 : w - 2 * 24;
        for (auto inside : { juce::Point<int>(w / 2, h / 2),
                             { left, h / 2 },
                             { right, h / 2 },
                             { w / 2, 2 * 14 },
                             { w / 2, h - 2 * 14 } })
            EXPECT_EQ(cut.getPixelAt(inside.x, inside.y).getAlpha(), 255) << inside.toString();

        // The lamp lit in the photo and dark in the patch, at the table's lamp centre; round it
        // the patch is the photo.
        const int px = p.face->ledPatchX, py = p.face->ledPatchY;
        const int lx = juce::roundToInt(p.face->ledX) - px, ly = juce::roundToInt(p.face->ledY) - py;
        EXPECT_GT(luma(unitColour(photo, px + lx, py + ly)), luma(patch.getPixelAt(lx, ly)) + 60.0f);
        double error = 0.0;
        int n = 0;
        for (int i = 0; i < 32; ++i)
            for (auto at : { juce::Point<int>(i, 0), { i, 31 }, { 0, i }, { 31, i } })
            {
                error += std::abs(luma(unitColour(photo, px + at.x, py + at.y)) - luma(patch.getPixelAt(at.x, at.y)));
                ++n;
            }
        EXPECT_LT(error / n, 6.0) << "the patch's rim matches the photo";
    }
}

// On the board a lamp is 19 page pixels of a 0.6-scale photo: lit, a large white-hot lens in its
// halo; dark, a near-black lens. Measured over the lamp's square, photo (lit) against patch (dark).
TEST(PedalPhotos, LitAndDarkLampsReadApartOnTheBoard)
{
    for (const auto& p : photos)
    {
        SCOPED_TRACE(p.photo);
        const auto photo = loadEmbeddedImage(p.photo);
        const auto patch = loadEmbeddedImage(p.patch);
        ASSERT_TRUE(photo.isValid());
        ASSERT_TRUE(patch.isValid());
        const int px = p.face->ledPatchX, py = p.face->ledPatchY;
        const float lx = p.face->ledX - float(px), ly = p.face->ledY - float(py);
        int litUnits = 0, lensUnits = 0;
        float darkLens = 0.0f, litHalo = 0.0f, darkHalo = 0.0f;
        for (int v = 0; v < 32; ++v)
            for (int u = 0; u < 32; ++u)
            {
                const float lit = luma(unitColour(photo, px + u, py + v)), dark = luma(patch.getPixelAt(u, v));
                litUnits += lit > 160.0f ? 1 : 0;
                const float d = std::hypot(float(u) + 0.5f - lx, float(v) + 0.5f - ly);
                if (d < 5.0f)
                {
                    darkLens += dark;
                    ++lensUnits;
                }
                else if (d > 10.0f && d < 14.0f)
                {
                    litHalo += lit;
                    darkHalo += dark;
                }
            }
        EXPECT_GE(litUnits, 90) << "units of the lit lamp brighter than 160";
        ASSERT_GT(lensUnits, 0);
        EXPECT_LT(darkLens / float(lensUnits), 30.0f) << "the dark lens's mean luma";
        EXPECT_GT(litHalo, darkHalo * 1.2f) << "the lit lamp's light spills round its bezel";
    }
}

// SINGULARITY's lamp is in its two pictures (half the resolution of its 1728 x 2304 space, the
// lamp at 864, 1800): the lit lens bright, the dark one near black.
TEST(PedalPhotos, SingularityLampReadsApartLitAndDark)
{
    const auto lit = loadEmbeddedImage("ped_singularity_led_on_png");
    const auto dark = loadEmbeddedImage("ped_singularity_led_off_png");
    ASSERT_TRUE(lit.isValid());
    ASSERT_TRUE(dark.isValid());
    float litLens = 0.0f, darkLens = 0.0f;
    int n = 0;
    for (int y = 900 - 12; y <= 900 + 12; ++y)
        for (int x = 432 - 12; x <= 432 + 12; ++x)
            if (std::hypot(float(x - 432), float(y - 900)) <= 12.0f)
            {
                litLens += luma(lit.getPixelAt(x, y));
                darkLens += luma(dark.getPixelAt(x, y));
                ++n;
            }
    EXPECT_GT(litLens / float(n), 170.0f);
    EXPECT_LT(darkLens / float(n), 30.0f);
}

TEST(PedalPhotos, SingularityPicturesAndKnobCutOuts)
{
    const auto lit = loadEmbeddedImage("ped_singularity_led_on_png");
    const auto unlit = loadEmbeddedImage("ped_singularity_led_off_png");
    ASSERT_TRUE(lit.isValid());
    ASSERT_TRUE(unlit.isValid());
    EXPECT_EQ(lit.getWidth() * 4, lit.getHeight() * 3) << "the 1728 x 2304 picture space";
    EXPECT_EQ(unlit.getBounds(), lit.getBounds());
    const float s = float(lit.getWidth()) / 1728.0f;
    auto at = [s](const juce::Image& im, float x, float y) { return im.getPixelAt(int(x * s), int(y * s)); };
    EXPECT_GT(luma(at(lit, 864, 1800)), luma(at(unlit, 864, 1800)) + 60.0f) << "the lamp";
    EXPECT_EQ(at(lit, 860, 557), at(unlit, 860, 557)) << "the rest alike";
    EXPECT_EQ(at(lit, 10, 10).getAlpha(), 0) << "no ground round the box";

    struct Knob
    {
        const char* name;
        float cx, cy, left, top, right, bottom;
    };
    const Knob knobs[7] = {
        { "kn_singularity_level_png", 408.4f, 465, 296, 354, 520, 576 },
        { "kn_singularity_fuzz_png", 860, 557, 712, 408, 1008, 706 },
        { "kn_singularity_tone_png", 1319.2f, 464.8f, 1208, 352, 1432, 576 },
        { "kn_singularity_circuit_png", 872.52f, 1264.54f, 718, 1108, 980, 1370 },
        { "kn_singularity_bias_png", 462.4f, 1586.66f, 392, 1516, 532, 1658 },
        { "kn_singularity_temp_png", 867.46f, 1578.54f, 800, 1512, 934, 1648 },
        { "kn_singularity_gate_png", 1244.58f, 1577.34f, 1178, 1510, 1312, 1644 },
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE(k.name);
        const auto image = loadEmbeddedImage(k.name);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), int(k.right - k.left));
        EXPECT_EQ(image.getHeight(), int(k.bottom - k.top));
        const float px = k.cx - k.left, py = k.cy - k.top;
        const float r = 0.45f * std::min(image.getWidth(), image.getHeight());
        EXPECT_EQ(image.getPixelAt(int(px), int(py)).getAlpha(), 255) << "solid at the pivot";
        EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "nothing but the knob";
        // The pointer stands up from the pivot: above it the mark, below it the plain cap.
        const auto above = image.getPixelAt(int(px), int(py - 0.55f * r));
        const auto below = image.getPixelAt(int(px), int(py + 0.55f * r));
        EXPECT_GT(std::abs(luma(above) - luma(below)), 40.0f)
            << above.toDisplayString(true) << " " << below.toDisplayString(true);
    }
}

} // namespace
