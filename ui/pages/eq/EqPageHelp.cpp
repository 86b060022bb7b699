// The EQ page's hover help: the page's own tooltip names what lies under the pointer.
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/EqHelpTexts.h"

namespace virn::ui
{

// Looks up a help text for the pointer's place on each mouse move and sets it as the page's
// tooltip. The 9-band view needs one band lookup. The TEN view refreshes tenModel first, then
// tries the parametric card rows, the fixed boxes and last the dots or faders. The first match
// wins, and an empty string means there is nothing to explain.
void EqPage::mouseMove(const juce::MouseEvent& e) { setTooltip(helpTextAt(mapEventToPage(e).position)); }

juce::String EqPage::helpTextAt(juce::Point<float> p)
{
    if (!tenViewShown)
        return graphicBandHelpText(eqgeo::graphicBandAt(p));

    refreshTenBands();
    if (tenModel.parametric)
    {
        for (int i = 0; i < TenEqModel::numBands; ++i)
        {
            // Columns start 108.8 apart and are 104 wide, so the 4.8 gap between them matches no
            // card: band 1 covers x 207.2 up to 311.2.
            const float left = 98.4f + 108.8f * static_cast<float>(i);
            if (p.x < left || p.x >= left + 104.0f)
                continue;
            if (p.y >= 522.0f && p.y < 535.0f)
            {
                // A dynamic band's row holds its threshold, a shelf has no Q.
                const bool dynamic = paramValue(teqParamId("Dyn", i)) >= 0.5f;
                const bool shelf =
                    (i == 0 && paramValue("teqShelfLo") > 0.5f) || (i == 9 && paramValue("teqShelfHi") > 0.5f);
                if (!dynamic && !shelf)
                    return tenhelp::qRow;
                // Leaves the card search, not the function, so a threshold or shelf row can still
                // get the text of a nearby dot below.
                break;
            }
            // Tested before the gain row, so y 508 up to 509, which both ranges include, counts as
            // frequency.
            if (p.y >= 495.0f && p.y < 509.0f)
                return tenhelp::frequencyRow;
            if (p.y >= 508.0f && p.y < 522.0f)
                return tenhelp::gainRow;
            break;
        }
    }

    struct BoxHelp
    {
        const juce::Rectangle<float>& box;
        const char* text;
    };
    const BoxHelp boxes[] = { { eqgeo::tenHpfBox, tenhelp::hpf },
                              { eqgeo::tenLpfBox, tenhelp::lpf },
                              { eqgeo::tenOutBox, tenhelp::out },
                              { eqgeo::tenGraphicBox, tenhelp::graphic },
                              { eqgeo::tenParametricBox, tenhelp::parametric },
                              { eqgeo::tenPowerBox, tenhelp::power } };
    for (const auto& b : boxes)
        if (eqgeo::holds(b.box, p))
            return b.text;

    if (tenModel.parametric)
    {
        // The nearest dot closer than the hit radius; the graph's own bounds do not matter here.
        float best = eqgeo::dotHitRadius;
        // Stays -1 when no dot is nearer than the radius; the strict comparison gives a tie to the
        // lower band.
        int band = -1;
        for (int b = 0; b < TenEqModel::numBands; ++b)
        {
            const auto& rec = tenModel.bands[b];
            const float d = p.getDistanceFrom({ eqgeo::graphX(rec.frequency), eqgeo::graphY(rec.gain) });
            if (d < best)
                best = d, band = b;
        }
        return band >= 0 ? tenBandHelpText(tenBandNames[band], tenModel.bands[band].frequency, true) : juce::String();
    }
    if (p.y >= 318.0f && p.y < 528.0f)
        if (const int c = eqgeo::faderColumnAt(p); c >= 0)
            return tenBandHelpText(tenBandNames[c], TenEqModel::fixedCentres[c], false);
    return {};
}

} // namespace virn::ui
