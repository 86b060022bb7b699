#include "storage/EmbeddedAssets.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace
{

struct Picture
{
    std::string name;
    int width, height;
};

// Every picture the interface draws, at the pixel size its drawing geometry relies on.
std::vector<Picture> interfacePictures()
{
    std::vector<Picture> list = {
        { "strip_png", 1280, 128 },
        { "well_png", 472, 132 },
        { "btn_up_png", 256, 171 },
        { "btn_down_png", 256, 171 },
        { "fader_slot_png", 200, 71 },
        { "fader_cap_png", 113, 58 },
        { "bx_fader_cap_png", 52, 97 },
        { "led_on_png", 128, 128 },
        { "led_off_png", 128, 128 },
        { "led_on_amber_png", 128, 128 },
        { "led_off_amber_png", 128, 128 },
        { "plate_png", 528, 290 },
        { "knob_black_base_png", 512, 512 },
        { "knob_black_ptr_png", 512, 512 },
        { "knob_black_shadow_png", 512, 512 },
        { "knob_cyc_base_png", 640, 640 },
        { "knob_cyc_ptr_png", 640, 640 },
        { "knob_cyc_shadow_png", 640, 640 },
        { "knob_white_strip64_1x_png", 86, 5504 },
        { "knob_white_strip64_2x_png", 172, 11008 },
        { "knob_vega_strip64_1x_png", 114, 7296 },
        { "knob_vega_strip64_2x_png", 228, 14592 },
        { "toggle_up_png", 256, 256 },
        { "toggle_down_png", 256, 256 },
        { "toggle_up_tight_png", 256, 256 },
        { "toggle_down_tight_png", 256, 256 },
        { "toggle_ortho_up_png", 256, 256 },
        { "toggle_ortho_mid_png", 256, 256 },
        { "toggle_ortho_down_png", 256, 256 },
        { "toggle_mid_png", 256, 256 },
    };
    for (const char* finish : { "", "gloss_", "knurl_" })
        for (const char* view : { "m16", "m8", "0", "p8", "p16" })
            for (const char* layer : { "base_", "ptr_" })
                list.push_back({ std::string("bigknob1510_") + finish + layer + view + "_png", 564, 564 });
    for (const char* mount : { "", "a_", "b_", "c_" })
        for (const char* layer : { "base_", "ptr_" })
            list.push_back({ std::string("bigknob1510_davodo_") + mount + layer + "0_png", 85, 85 });
    // Side views of the nine microphone voices: both sides of a voice share one size.
    const int spriteWidths[9] = { 470, 490, 501, 230, 490, 177, 501, 210, 470 };
    for (int v = 0; v < 9; ++v)
    {
        list.push_back({ "micthumb_" + std::to_string(v) + "_png", 96, 96 });
        for (int s = 0; s < 2; ++s)
            list.push_back(
                { "micspr_" + std::to_string(v) + "_" + std::to_string(s) + "_png", spriteWidths[v], 759 + 4 * v });
    }
    return list;
}

TEST(EmbeddedPictures, EveryInterfacePictureDecodesAtItsListedSize)
{
    for (const auto& picture : interfacePictures())
    {
        SCOPED_TRACE(picture.name);
        size_t size = 0;
        const void* data = virn::findEmbeddedResource(picture.name.c_str(), size);
        ASSERT_NE(data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom(data, size);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), picture.width);
        EXPECT_EQ(image.getHeight(), picture.height);
    }
}

// A capsule tip must be where the cabinet page puts the speaker: at y 682, inside the drawing.
TEST(EmbeddedPictures, MicrophoneSpritesHaveTheirCapsuleTipDrawn)
{
    const int tips[9][2] = { { 368, 96 }, { 391, 91 }, { 409, 84 }, { 78, 133 }, { 394, 91 },
                             { 51, 126 }, { 414, 87 }, { 71, 129 }, { 368, 87 } };
    for (int v = 0; v < 9; ++v)
        for (int s = 0; s < 2; ++s)
        {
            const auto name = "micspr_" + std::to_string(v) + "_" + std::to_string(s) + "_png";
            SCOPED_TRACE(name);
            size_t size = 0;
            const void* data = virn::findEmbeddedResource(name.c_str(), size);
            const auto image = juce::ImageFileFormat::loadFrom(data, size);
            ASSERT_TRUE(image.isValid());
            // Just inside the tip along the body, the sprite is opaque; well below it, empty.
            EXPECT_GT(image.getPixelAt(tips[v][s], 672).getAlpha(), 128);
            EXPECT_EQ(image.getPixelAt(tips[v][s], 740).getAlpha(), 0);
        }
}

} // namespace
