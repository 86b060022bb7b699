/*
 * Builds the hover texts of both EQ views from one shared set of region descriptions. TEN bands
 * look their description up by frequency, since a parametric band can move, while the 9-band caps
 * use a fixed table by band number. Each result joins the frequency, the description and an
 * editing hint; the keys and card rows have constant texts of their own.
 */
#include "ui/pages/eq/EqHelpTexts.h"

#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/TenValueParser.h"

namespace virn::ui
{

// The header's extern declaration gives these constants external linkage; without that include
// they would be private to this source file.
const char* const tenBandNames[10] = { "THUMP", "BOOM", "MUD", "BOX", "HONK", "CUT", "BITE", "HARSH", "FIZZ", "AIR" };

namespace
{
// Region texts shared by describe() and the 9-band table, so a change of wording here shows in
// both views.
const char* const deepLows = "deep lows (thump): the chest-thump of palm mutes. Cut it to tighten a boomy high-gain "
                             "tone; a small boost makes it heavier.";
const char* const bass = "bass (boom): body and weight. Cut 1-3 dB if the low end sounds flabby or fights the bass "
                         "player.";
const char* const lowMids = "low mids (mud): warmth, but too much sounds muddy. A small cut cleans up thick, dark "
                            "tones.";
const char* const mids = "mids (box): the woody, boxy middle. Cut it for a scooped metal sound; boost it to sound "
                         "fuller.";
const char* const honk = "mids (honk / punch): helps the guitar cut through a band. Boost to stand out; cut if it "
                         "sounds nasal.";
const char* const upperMids = "upper mids (cut): pick attack and note clarity. Boost for definition; cut if it gets "
                              "hard on the ears.";
const char* const bite = "upper mids (bite): crunch and edge. A little boost brings riffs forward; too much gets "
                         "harsh.";
const char* const presence = "presence (harsh): brightness and edge. Cut a little to smooth a harsh or piercing tone.";
const char* const fizz = "treble (fizz): the buzzy top end of high gain. Cut here to tame fizz.";
const char* const air = "air: sparkle above the guitar speaker. Mostly changes cleans, reverb and the sense of space.";

const char* describe(float hz)
{
    struct Region
    {
        float below;
        const char* text;
    };
    // Must stay in rising order, because the first limit above the frequency wins. The limits are
    // exclusive: 95 Hz already reads as bass, and 8000 Hz falls through to air.
    static const Region regions[] = { { 95, deepLows }, { 180, bass },      { 330, lowMids },
                                      { 600, mids },    { 1200, honk },     { 2200, upperMids },
                                      { 3000, bite },   { 4800, presence }, { 8000, fizz } };
    for (const auto& r : regions)
        if (hz < r.below)
            return r.text;
    return air;
}
} // namespace

// The name stays with the band while the description follows the frequency: THUMP moved to 1000 Hz
// is described as honk, because 1000 is below 1200.
juce::String tenBandHelpText(const juce::String& name, float freqHz, bool parametric)
{
    // The leading newline puts the editing hint on a line of its own.
    const juce::String hint =
        parametric ? "\nDrag the dot: left / right = frequency, up / down = gain. Scroll or pinch = width (Q)."
                   : "\nDrag the fader up to boost, down to cut. Double-click = 0 dB.";
    return name + " " + helpFrequencyText(freqHz) + ": " + describe(freqHz) + hint;
}

juce::String graphicBandHelpText(int band)
{
    // One entry per element of eqgeo::graphicBandHz, in the same order. Each is the text
    // describe() would pick for that centre, for example presence at 4000 Hz; a changed centre may
    // need a changed entry.
    static const char* const texts[9] = { deepLows, bass, lowMids, mids, honk, upperMids, presence, air, air };
    // Checked before either array is indexed; a band outside 0 to 8, such as the -1 of a missed
    // hit test, gives an empty string.
    if (band < 0 || band > 8)
        return {};
    return helpFrequencyText(eqgeo::graphicBandHz[band]) + ": " + texts[band]
           + "\nDrag up to boost, down to cut (+/-12 dB). Double-click = 0 dB.";
}

namespace tenhelp
{
const char* const hpf = "HPF (low cut): removes the lows below the frequency you set. Set it to about 80-120 Hz to "
                        "tighten a boomy, flubby low end (great for high gain). Click: on / off. Drag up / down: "
                        "frequency.";
const char* const lpf = "LPF (high cut): removes the highs above the frequency you set. Set it to about 6-10 kHz to "
                        "tame fizz and harsh highs. Click: on / off. Drag up / down: frequency.";
const char* const out = "OUT: the EQ's output level (drag up / down). If your boosts made it louder, turn this down "
                        "to compare fairly.";
const char* const graphic = "GRAPHIC: ten fixed bands with faders, the quick way to shape your tone.";
const char* const parametric = "PARAMETRIC: every band's frequency, gain and width (Q) can move. For precise fixes, "
                               "like one harsh spot.";
const char* const power = "POWER: VIRN TEN on / off.";
// Fits only a card whose bottom row holds Q; that row can also be a shelf switch or the dynamic
// threshold.
const char* const qRow = "Drag to set Q. Or scroll / pinch on the band dot.";
const char* const frequencyRow = "Drag to set frequency. Click to type.";
const char* const gainRow = "Drag to set gain. Click to type.";
} // namespace tenhelp

} // namespace virn::ui
