// The pedal board's backdrop (1280 x 720; the page rescales it to its size): dark riven slate,
// layered noise stretched along the cleavage with a few paler veins and a soft top light.
#include "FaceKit.h"
#include "Pictures.h"

#include <cmath>

namespace art
{

Image paintBoardSlate()
{
    const int w = 1280, h = 720;
    Image img(Image::RGB, w, h, false);
    {
        Image::BitmapData bits(img, Image::BitmapData::writeOnly);
        const Colour stone(0xff24262a);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                // Cleavage runs along a shallow diagonal: stretch the noise across it.
                const float u = fx * 0.96f + fy * 0.28f, v = -fx * 0.28f + fy * 0.96f;
                const float broad = valueNoise(u * 0.25f, v, 90.0f, 7101);
                const float layer = valueNoise(u * 0.1f, v, 9.0f, 7102);
                const float grain = valueNoise(fx, fy, 2.2f, 7103);
                const float lit = valueNoise(fx - 0.8f, fy - 0.8f, 2.2f, 7103) - grain;
                const float vein = std::pow(1.0f - std::abs(valueNoise(u * 0.08f, v, 36.0f, 7104) - 0.5f) * 2, 24.0f);
                float shade = 0.5f * (broad - 0.5f) + 0.3f * (layer - 0.5f) + 0.5f * lit + 0.35f * vein;
                auto c =
                    shade >= 0 ? stone.interpolatedWith(Colour(0xff8e949c), shade * 0.6f) : stone.darker(-shade * 1.4f);
                bits.setPixelColour(x, y, c);
            }
    }
    Graphics g(img);
    juce::ColourGradient light(Colour(0x24fff6e8), w * 0.5f, -h * 0.2f, Colour(0x00000000), w * 0.5f, h * 0.9f, true);
    g.setGradientFill(light);
    g.fillAll();
    juce::ColourGradient vignette(Colour(0x00000000), w * 0.5f, h * 0.5f, Colour(0x90000000), 0, 0, true);
    g.setGradientFill(vignette);
    g.fillAll();
    return img;
}

} // namespace art
