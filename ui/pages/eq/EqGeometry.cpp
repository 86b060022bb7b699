/*
 * Converts between canvas positions and EQ values, and finds the band or card row under a point.
 * Frequency runs logarithmically over 20 Hz to 20 kHz and gain linearly around a zero line, with
 * separate scales for graph and strip. The hit tests reuse the same conversions and column centres
 * that place the elements.
 */
#include "ui/pages/eq/EqGeometry.h"

#include "processor/TenEqModel.h"

#include <cmath>

namespace virn::ui::eqgeo
{
namespace
{
// ln(20000 / 20), the whole frequency axis in natural-log units; graphFrequency's factor 1000 is
// the same ratio and must change with it.
constexpr float lnThousand = 6.9077554f;
constexpr float graphZeroY = 228.0f + 238.0f / 2.0f; // 347
constexpr float graphSpan = 238.0f / 2.0f - 6.0f;    // 113 px for 18 dB
constexpr float stripZeroY = 228.0f + 86.0f / 2.0f;  // 271
constexpr float stripSpan = 86.0f / 2.0f - 6.0f;     // 37 px for 15 dB
} // namespace

float columnCentre(int band) { return 150.4f + 108.8f * static_cast<float>(band); }

int faderColumnAt(juce::Point<float> p)
{
    if (p.y < 318.0f || p.y >= 528.0f)
        return -1;
    // Columns are 108.8 px apart but only 92 px wide here, so the 16.8 px between neighbours hits
    // nothing.
    for (int c = 0; c < numTenBands; ++c)
        if (p.x >= columnCentre(c) - 46.0f && p.x < columnCentre(c) + 46.0f)
            return c;
    return -1;
}

int cardColumnAt(juce::Point<float> p)
{
    if (p.y < 474.0f || p.y >= 538.0f)
        return -1;
    for (int c = 0; c < numTenBands; ++c)
        if (p.x >= columnCentre(c) - 52.0f && p.x < columnCentre(c) + 52.0f)
            return c;
    return -1;
}

CardRow cardRowAt(float y)
{
    if (y >= 495.0f && y < 509.0f)
        return CardRow::frequency;
    if (y >= 509.0f && y < 522.0f)
        return CardRow::gain;
    if (y >= 522.0f && y < 535.0f)
        return CardRow::bottom;
    return CardRow::none;
}

float graphX(float hz)
{
    // Frequencies off the axis land on its ends: 20 Hz at x 96, 20 kHz at x 1184.
    const float f = juce::jlimit(20.0f, 20000.0f, hz);
    return 96.0f + 1088.0f * std::log(f / 20.0f) / lnThousand;
}

float graphFrequency(float x)
{
    const float t = juce::jlimit(0.0f, 1.0f, (x - 96.0f) / 1088.0f);
    return 20.0f * std::pow(1000.0f, t);
}

float graphY(float db) { return graphZeroY - graphSpan * db / 18.0f; }

// Inverse of graphY without a limit: the graph's top edge, y 228, gives about 19 dB.
float graphGain(float y) { return (graphZeroY - y) * 18.0f / graphSpan; }

// The strip's top edge would read 17.4 dB, hence the limit to 15.
float stripGain(float y) { return juce::jlimit(-15.0f, 15.0f, (stripZeroY - y) * 15.0f / stripSpan); }

int dotAt(const float (&frequency)[numTenBands], const float (&gain)[numTenBands], juce::Point<float> p)
{
    if (!holds(tenGraphArea, p))
        return -1;
    // Starting at the radius makes it the cut-off as well: a dot exactly 26 px away is a miss.
    float best = dotHitRadius;
    int result = -1;
    for (int b = 0; b < numTenBands; ++b)
    {
        const float d = p.getDistanceFrom({ graphX(frequency[b]), graphY(gain[b]) });
        if (d < best)
            best = d, result = b;
    }
    return result;
}

int stripMarkerAt(float x)
{
    float best = 1e9f;
    int result = 0;
    for (int b = 0; b < numTenBands; ++b)
    {
        const float d = std::abs(x - graphX(TenEqModel::fixedCentres[b]));
        if (d < best)
            best = d, result = b;
    }
    return result;
}

int graphicBandAt(juce::Point<float> p)
{
    if (!(p.y > 211.6f && p.y < 457.6f))
        return -1;
    for (int i = 0; i < 9; ++i)
        if (std::abs(p.x - graphicCapX[i]) < 24.0f)
            return i;
    return -1;
}

} // namespace virn::ui::eqgeo
