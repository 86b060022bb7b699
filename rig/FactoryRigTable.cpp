/*
 * Builds the factory rig table on first use and hands out the same constant vector from then on.
 * Most rows are written out in one literal, with chugRow filling in what the CHUGS variants have
 * in common. appendDerivedRigs then copies finished rows, renames them, swaps captures where asked
 * and adds parameter entries at the end of the list. The literal has to come first, because a
 * derived rig finds its base by name among the rows already present. Names, descriptions and file
 * names are pointers to string literals, so copied rows share the text.
 */
#include "rig/FactoryRig.h"

#include <cstring>

namespace virn
{

namespace
{
// Factory content, relative to the capture and IR content folders: a title, a blank, the credit
// in parentheses, the extension.
constexpr const char* highGainFullRig = "Boutique High Gain Preamp Full Rig (VIRN original, CC0).nam";
// Shared by DJENT RIG 2 + VERB and MAGNETAR CRUNCH, so another file here changes both. The first
// goes without cab IRs, while the second adds a matched IR pair.
constexpr const char* secondFullRig = "Modern High Gain Full Rig 2 (VIRN original, CC0).nam";
// The amp capture of TWIN CLEAN, GLASS PING-PONG, PICKIN' PARLOR, OIL FIELD TWANG and STEEL
// HORIZON. These rows differ in their own parameters and effect presets alone, so a change of file
// moves the sound of the whole group.
constexpr const char* twinNormalBright = "Twin Style Normal Channel Bright Clean (VIRN original, CC0).nam";
// Used by TWIN EDGE and MAIN STREET LEAD. Both set ampModel to 3, as the rows with an amp capture
// do outside the CHUGS family, whose settings come from the shared base list.
constexpr const char* twinBreakup6 = "Twin Style Breakup Gain 6 (VIRN original, CC0).nam";
// Named by BRIGHT BITE and passed on to BROWNFACE SOUL, which is copied from it without a capture
// of its own. CHIME TOWN has the same base but replaces the file.
constexpr const char* twinEdge4 = "Twin Style Edge Of Breakup Gain 4 (VIRN original, CC0).nam";
// Used by PORCH LIGHT BALLAD and RIVERBOAT TREMOLO, and by ROCKABILLY TAPE ECHO in place of the
// capture it would otherwise copy from SLAPBACK SUNDAY.
constexpr const char* twinVibratoBright = "Twin Style Vibrato Channel Bright Clean (VIRN original, CC0).nam";
// Used by BASSMAN CRUNCH, CRUNCH - DOUBLE TRACKED and COMET DUST. The lookup lists name BASSMAN
// CRUNCH as the reference rig of COMET DUST, which fits only while both rows play the same
// capture.
constexpr const char* bassmanJumpedCrunch7 = "Bassman Style Jumped Crunch Gain 7 (VIRN original, CC0).nam";
// Used by BASSMAN LEAD alone, so it can be exchanged without touching another row.
constexpr const char* bassmanJumpedDrive10 = "Bassman Style Jumped Drive Gain 10 (VIRN original, CC0).nam";
// Used by BASSMAN BASS, which plays a capture with ampModel 3. The other bass rigs use ampModel 4
// and name no amp capture.
constexpr const char* bassmanBassDeep3 = "Bassman Style Bass Channel Deep Gain 3 (VIRN original, CC0).nam";
// Reaches the table in two ways: SLAPBACK SUNDAY names it directly, and NASHVILLE SESSION LEAD
// puts it in place of the HOT CHICKEN SOLO capture, with an overdrive capture in the pedal slot.
constexpr const char* bassmanBrightClean2 = "Bassman Style Bright Channel Clean Gain 2 (VIRN original, CC0).nam";
// Used by HONKY TONK CRUNCH. ARENA COUNTRY is copied from that row but brings its own amp capture,
// so a change here does not reach it.
constexpr const char* bassmanJumpedCrunch4 = "Bassman Style Jumped Crunch Gain 4 (VIRN original, CC0).nam";
// Used by HOT CHICKEN SOLO. NASHVILLE SESSION LEAD is copied from that row and replaces the file,
// so only the remaining settings carry over.
constexpr const char* bassmanBrightCrunch8 = "Bassman Style Bright Crunch Gain 8 (VIRN original, CC0).nam";
// Shared by IIC+ RHYTHM and IIC+ LEAD, which also name the V30 IR pair. An amp capture and cab IRs
// can therefore stand in one row; neither field rules out the other.
constexpr const char* iicPlusHighGain = "IIC+ High Gain (VIRN original, CC0).nam";
// Enters the table through the derived rig CHIME TOWN, in place of the twinEdge4 capture of BRIGHT
// BITE.
constexpr const char* british15TopBoost = "British 15W Top Boost Crunch (VIRN original, CC0).nam";
// Enters the table through ARENA COUNTRY, in place of the bassmanJumpedCrunch4 capture of HONKY
// TONK CRUNCH.
constexpr const char* british100Crunch = "British 100W Crunch (VIRN original, CC0).nam";
// A pedal capture, not an amp capture: NASHVILLE SESSION LEAD passes it as pedalCaptureFile. That
// rig also sets pcap1In and pcap1Level for the slot and turns puOn off, which its base row had on.
constexpr const char* goldOverdriveLow = "Gold Transparent Overdrive Low Gain (VIRN original, CC0).nam";
// The pedal capture of ARENA COUNTRY. As in the other rig with a pedal capture, the row sets the
// slot's pcap1In and pcap1Level and switches off the puOn it copied.
constexpr const char* greenMini555 = "Green Mini Overdrive 5-5-5 (VIRN original, CC0).nam";

using IrPair = std::array<const char*, 2>;
// For rows that name no cab IR. The pair has to be written out because rows are filled by position
// and baseParams comes after it; leaving it out would put the next value in the wrong field.
constexpr IrPair noIrs { nullptr, nullptr };
// Each row with ampModel 4 uses this pair, so an exchange here is heard on the whole VIRIVU BX
// group. BASSMAN BASS is not part of it. The order counts: the first file goes to mic 1 and the
// second to mic 2.
constexpr IrPair bass8x10 { "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav",
                            "VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav" };
// Shared by METAL - BRUTAL V30, METAL - DEAD STAR BINARY, IIC+ RHYTHM and IIC+ LEAD. EVENT HORIZON
// takes METAL - BRUTAL V30 as its reference rig but has a matched IR of its own, so it does not
// follow a change here.
constexpr IrPair v30Pack { "VIRN 4x12 Pack 01 - V30 SM57 (VIRN original, CC0).wav",
                           "VIRN 4x12 Pack 09 - V30 PDMIC75 (VIRN original, CC0).wav" };
// Used by METAL - DV-77 DJENT. Both names end in the same microphone but are different files, pack
// 02 and pack 13, so this pair is not the same as what matched() would give.
constexpr IrPair dv77Pack { "VIRN 4x12 Pack 02 - DV-77 SM57 (VIRN original, CC0).wav",
                            "VIRN 4x12 Pack 13 - DV-77 SM57 (VIRN original, CC0).wav" };
// Used by HARD ROCK - ROCKDRIVER, with the e606 file on mic 1 and the SM57 file on mic 2.
constexpr IrPair rockdriverPack { "VIRN 4x12 Pack 03 - Rockdriver Jr e606 (VIRN original, CC0).wav",
                                  "VIRN 4x12 Pack 11 - Rockdriver Jr SM57 (VIRN original, CC0).wav" };

// Puts one file on both microphones, so that each of the two mic positions has an IR:
// matched("x.wav") gives { "x.wav", "x.wav" }. Only the pointer is kept, so the argument has to be
// a string literal or other text that lives as long as the table.
constexpr IrPair matched(const char* file) { return { file, file }; }

// A row of the CHUGS family: one capture, the shared base list, no own entries; the record
// applier tells the variants apart by name.
FactoryRig chugRow(const char* name, const char* description)
{
    // The empty list has effects elsewhere: factoryRigTrimDb finds no outGain, so a variant
    // without a trim map row gets -2 dB, and isBassFactoryRig finds no ampModel and answers false.
    // The address of the shared list is stored, so chugsBaseParams() must return an object that
    // outlives the table. It is called while factoryRigs() is still initialising its static, so it
    // must not call factoryRigs() itself.
    return { name, description, {}, -1, -1, highGainFullRig, nullptr, false, noIrs, &chugsBaseParams() };
}

// A rig built from an existing row: everything copied, own entries appended.
struct DerivedRig
{
    // Must equal the name of a row already in the vector, letter for letter. Rows are added one by
    // one, so an earlier entry of the same derived list can serve as a base too.
    const char* baseName;
    // Has to differ from every other name, because lookups stop at the first match and a second
    // row of that name would not be found. The category and menu lists in the lookup code use this
    // name as well; without an entry there the rig counts as high gain and stays at the end of its
    // menu group.
    const char* name;
    // Replaces the copied text in each case; unlike the two captures below, a nullptr here would
    // not keep the base's description.
    const char* description;
    const char* captureFile;      // nullptr keeps the copied one
    // None of the rows used as a base has a pedal capture, so at present nullptr leaves the slot
    // without one.
    const char* pedalCaptureFile; // nullptr keeps the copied one
    // Needs to hold only what differs from the base. An entry can change a copied value but not
    // take it away: to silence a pedal the base has on, its switch is listed again with 0.
    FactoryParamList extraParams;
};

// Works on the caller's vector in place and in list order, so the order of the derived list
// settles the indexes of the new rows. After the 81 rows of the literal, AQUA CLEAN gets index 81
// and ROCKABILLY TAPE ECHO index 86.
void appendDerivedRigs(std::vector<FactoryRig>& rigs, const std::vector<DerivedRig>& derived)
{
    for (const auto& d : derived)
    {
        // Searched afresh for each entry, because a push_back in an earlier round may have moved
        // the rows and left an old pointer dangling.
        const FactoryRig* base = nullptr;
        for (const auto& rig : rigs)
            if (std::strcmp(rig.name, d.baseName) == 0)
            {
                base = &rig;
                break;
            }
        // An unknown base adds no row and gives no message. The entries after it then land one
        // index lower, so a base row that is renamed has to be renamed in the derived list too.
        if (base == nullptr)
            continue;
        // A full copy, taken before the push_back below can move the row that base points to.
        // Whatever is not replaced afterwards stays as in the base: CHIME TOWN keeps both effect
        // presets of BRIGHT BITE at 0, the missing cab IRs and the default stereo cab switched
        // off.
        FactoryRig copy = *base;
        // Copies pointers alone. The derived list is a temporary that is gone after the call, but
        // the literals it points to remain.
        copy.name = d.name;
        copy.description = d.description;
        // CHIME TOWN passes a file and plays british15TopBoost; BROWNFACE SOUL passes nullptr and
        // stays on the twinEdge4 capture of the same base.
        if (d.captureFile != nullptr)
            copy.captureFile = d.captureFile;
        if (d.pedalCaptureFile != nullptr)
            copy.pedalCaptureFile = d.pedalCaptureFile;
        // Appending, not replacing, relies on the last entry of an ID winning. CHIME TOWN holds
        // tlTime 300 from BRIGHT BITE and then 340, and plays 340; eq3 is not listed again and
        // stays at -1. Both entries remain in the list, so code that stops at the first match sees
        // the older one. factoryRigTrimDb does so for outGain and isBassFactoryRig for ampModel,
        // and for that reason neither ID belongs in a derived list whose base already sets it.
        copy.params.insert(copy.params.end(), d.extraParams.begin(), d.extraParams.end());
        // The move spares a second copy of the parameter list. The vector may reallocate here, so
        // base must not be used after this line.
        rigs.push_back(std::move(copy));
    }
}

// Makes the table in two steps, the written rows and then the derived ones. A row's position is
// its index: a row put in the middle would shift each one behind it, while one added after the
// last derived rig leaves the present indexes alone. Rows are filled by position, so a new field
// in FactoryRig belongs at the end with a default, or each row here has to change. A new rig that
// is not high gain also needs its name in the category lists.
std::vector<FactoryRig> buildTable()
{
    // clang-format off
    // Fields: name, description, own plain values, ZADA ZAZ preset, DARUV EDO preset, amp capture,
    // pedal capture, default stereo cab, cab IRs (mic 1, mic 2), base list.
    std::vector<FactoryRig> rigs {
        chugRow("CHUGS", "VIRN's default: a boutique high-gain preamp full-rig capture (amp + cab in the capture), HORIZON gate, graphic EQ, hall"),
        { "CLEAN SPARKLE", "DOVUDO, ORBIT chorus, quiet dotted 8th, airy hall",
          { { "outGain", 2.5f }, { "ampModel", 0 }, { "ampGain", 3.4f }, { "ampBass", 7.5f }, { "eqOn", 1 }, { "ncOn", 1 },
            { "ncSqueeze", 0.35f }, { "ncAttack", 0.35f }, { "tlMix", 0.05f }, { "slAlgo", 0 }, { "slDecay", 7 },
            { "slDamp", 0.72f }, { "slSize", 0.9f }, { "slMod", 0.35f }, { "ampBright", 0 }, { "ampTreble", 6 },
            { "puOn", 0 }, { "quOn", 0 }, { "orOn", 1 }, { "cpOn", 0 } },
          2, 1, nullptr, nullptr, false, noIrs, nullptr },
        { "BLUES CRUNCH", "DAZU edge-of-breakup blues crunch: warm, open, cleans up with your volume, slapback, room",
          { { "outGain", -3 }, { "ampModel", 1 }, { "ampGain", 2 }, { "ampBright", 0 }, { "puOn", 0 }, { "puDrive", 0 },
            { "puTight", 0 }, { "eqOn", 0 }, { "ampBass", 5.5f }, { "ampMid", 5.5f }, { "ampTreble", 4.8f },
            { "ampPresence", 3.5f }, { "quOn", 0 }, { "orOn", 0 }, { "cpOn", 0 } },
          0, 0, nullptr, nullptr, false, noIrs, nullptr },
        { "MODERN LEAD", "ZOZEROZOVO modern high-gain lead: PULSAR tight boost, HORIZON gate, lead delay",
          { { "ampModel", 2 }, { "ampGain", 7.5f }, { "ampBass", 5.5f }, { "ampMid", 6.5f }, { "ampTreble", 6 },
            { "ampPresence", 5.5f }, { "puOn", 1 }, { "puDrive", 0 }, { "puTone", 0.6f }, { "puTight", 0.8f },
            { "puLevel", 0.8f }, { "hzOn", 1 }, { "hzThresh", 0.2f }, { "tlMix", 0.18f } },
          6, 8, nullptr, nullptr, false, noIrs, nullptr },
        { "AMBIENT CLEAN", "DOVUDO glassy clean, NEUTRON squeeze, wide ORBIT chorus, long echoes, lush hall",
          { { "ampModel", 0 }, { "ampGain", 2.5f }, { "ampTreble", 6 }, { "ampBright", 1 }, { "puOn", 0 }, { "orOn", 1 },
            { "orRate", 0.25f }, { "orDepth", 0.5f }, { "orMix", 0.3f }, { "ncOn", 1 }, { "ncSqueeze", 0.3f },
            { "slMix", 0.32f } },
          9, 6, nullptr, nullptr, false, noIrs, nullptr },
        { "SHIMMER CLEAN", "DOVUDO clean into an octave-up shimmer wash, quarter-note echoes",
          { { "ampModel", 0 }, { "ampGain", 2.8f }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.3f },
            { "slShimOn", 1 }, { "slShimmer", 0.55f } },
          1, 7, nullptr, nullptr, false, noIrs, nullptr },
        { "VIBE LEAD", "DAZU singing lead through the CEPHEID vibe, PULSAR push, lead delay, hall",
          { { "ampModel", 1 }, { "ampGain", 6.5f }, { "ampMid", 6.5f }, { "puOn", 1 }, { "puDrive", 0.35f },
            { "puLevel", 0.7f }, { "cpOn", 1 }, { "cpSpeed", 0.4f }, { "cpIntensity", 0.7f }, { "tlMix", 0.2f } },
          6, 2, nullptr, nullptr, false, noIrs, nullptr },
        { "RUZAZA DIVO", "ZOZEROZOVO with the classic VIRIVU octave below and above, gated, matched cab",
          { { "ampModel", 2 }, { "ampGain", 6 }, { "puOn", 0 }, { "quOn", 1 }, { "quSub", 0.5f }, { "quUp", 0.35f },
            { "quDry", 0.7f }, { "hzOn", 1 } },
          -1, -1, nullptr, nullptr, false, matched("VIRN Match - Ruzaza Divo (VIRN original, CC0).wav"), nullptr },
        { "DJENT FULL RIG", "Tight modern djent: high-gain full-rig capture, PULSAR tight boost, HORIZON gate",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0 }, { "puTight", 1 }, { "puLevel", 0.85f }, { "hzOn", 1 },
            { "hzThresh", 0.25f } },
          -1, -1, highGainFullRig, nullptr, false, noIrs, nullptr },
        { "DJENT RIG 2 + VERB", "A second full-rig djent capture, tight boost and gate, with a hall behind it",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0 }, { "puTight", 1 }, { "hzOn", 1 }, { "slMix", 0.16f } },
          -1, 2, secondFullRig, nullptr, false, noIrs, nullptr },
        { "DUAL ZOZEROZOVO + DAZU", "Dual rig: ZOZEROZOVO on chain A, chain B beside it, default stereo cab",
          // Chain A on its own reads 4.6 LU below chain B on the guitar phrase (virn-level-rigs
          // reports the lean): the two levels meet in the middle so the rig stands centred.
          { { "ampModel", 2 }, { "ampGain", 6.5f }, { "dualOn", 1 }, { "puOn", 1 }, { "puDrive", 0 }, { "hzOn", 1 },
            { "aLevel", 2.3f }, { "bLevel", -2.3f } },
          -1, -1, nullptr, nullptr, true, noIrs, nullptr },
        { "ZOZEROZOVO LEAD", "ZOZEROZOVO soaring lead, pushed mids, PULSAR boost, lead delay, hall",
          { { "ampModel", 2 }, { "ampGain", 8 }, { "ampMid", 6.5f }, { "puOn", 1 }, { "puDrive", 0.2f },
            { "puTone", 0.6f }, { "hzOn", 1 }, { "tlMix", 0.2f } },
          6, 2, nullptr, nullptr, false, noIrs, nullptr },
        { "TWIN CLEAN", "Twin-style combo, normal channel, bright on: big, sparkling clean with a light squeeze",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.3f } },
          -1, -1, twinNormalBright, nullptr, false, noIrs, nullptr },
        { "TWIN EDGE", "Twin-style combo breaking up at 6, PULSAR nudge, slapback, spring",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0.2f }, { "puLevel", 0.6f } },
          0, 5, twinBreakup6, nullptr, false, noIrs, nullptr },
        { "BASSMAN CRUNCH", "Jumped Bassman-style crunch at 7: fat, woody, rock-and-roll",
          { { "ampModel", 3 }, { "puOn", 0 } },
          0, 0, bassmanJumpedCrunch7, nullptr, false, noIrs, nullptr },
        { "BASSMAN LEAD", "Jumped Bassman-style cranked to 10, PULSAR drive, lead delay, hall",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0.3f }, { "puTone", 0.55f } },
          6, 2, bassmanJumpedDrive10, nullptr, false, noIrs, nullptr },
        { "BASSMAN BASS", "Bassman-style bass channel with the deep switch at 3, NEUTRON, bass mode",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "bassOn", 1 } },
          -1, -1, bassmanBassDeep3, nullptr, false, noIrs, nullptr },
        { "BASS DI", "VIRIVU BX clean, mostly DI: a clean, full bass straight to the desk",
          { { "ampModel", 4 }, { "ampGain", 3 }, { "qbChannel", 0 }, { "bassOn", 1 }, { "bxDi", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - CLEAN DI + GROWL", "VIRIVU BX drive blended with a clean DI: growl on top, solid lows below",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 4.5f }, { "bassOn", 1 }, { "bxDi", 0.5f },
            { "bxLow", 0.7f }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - PICK PUNCH", "VIRIVU BX clean with a fast NEUTRON and a 1.6k lift for pick attack",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 4 }, { "ampMid", 6 }, { "ampTreble", 6.5f },
            { "ncOn", 1 }, { "ncSqueeze", 0.5f }, { "ncAttack", 0.2f }, { "bassOn", 1 }, { "qbFreq", 3 },
            { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - FUZZ BLEND", "VIRIVU BX drive with the fuzz on the highs only, clean lows kept",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 5 }, { "bassOn", 1 }, { "fzOn", 1 },
            { "fzFuzz", 0.7f }, { "fzBass", 1 }, { "bxXover", 150 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "METAL - BRUTAL V30", "ZOZEROZOVO brutal metal rhythm, tight boost, HORIZON gate, 4x12 V30 cab",
          { { "ampModel", 2 }, { "ampGain", 8 }, { "ampBass", 6 }, { "ampMid", 4.5f }, { "ampTreble", 6.5f },
            { "puOn", 1 }, { "puDrive", 0 }, { "puTight", 1 }, { "puLevel", 0.85f }, { "hzOn", 1 },
            { "hzThresh", 0.3f } },
          -1, -1, nullptr, nullptr, false, v30Pack, nullptr },
        { "METAL - DV-77 DJENT", "ZOZEROZOVO djent with forward mids, tight boost, hard gate, 4x12 DV-77 cab",
          { { "ampModel", 2 }, { "ampGain", 7.5f }, { "ampMid", 6 }, { "ampTreble", 6.5f }, { "puOn", 1 },
            { "puDrive", 0 }, { "puTight", 1 }, { "hzOn", 1 }, { "hzThresh", 0.35f } },
          -1, -1, nullptr, nullptr, false, dv77Pack, nullptr },
        { "HARD ROCK - ROCKDRIVER", "DAZU hard-rock crunch pushed by PULSAR, 4x12 Rockdriver Jr cab",
          { { "ampModel", 1 }, { "ampGain", 6.5f }, { "ampMid", 6 }, { "ampTreble", 6 }, { "puOn", 1 },
            { "puDrive", 0.25f }, { "puTone", 0.55f }, { "puLevel", 0.65f } },
          -1, -1, nullptr, nullptr, false, rockdriverPack, nullptr },
        { "BASS - VIRIVU CLEAN", "VIRIVU BX clean channel, flat and full",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 3 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - VIRIVU GRIT", "VIRIVU BX drive channel with a little hair on it",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 5.5f }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - VIRIVU FINGER", "VIRIVU BX clean for fingerstyle: round lows, soft top, gentle squeeze",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 3.5f }, { "ampBass", 6 }, { "ampTreble", 4 },
            { "bassOn", 1 }, { "ncOn", 1 }, { "ncSqueeze", 0.35f }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - VIRIVU PICK", "VIRIVU BX clean for pick: bright attack, 1.6k middle, fast NEUTRON",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 4 }, { "ampTreble", 6.5f }, { "qbFreq", 3 },
            { "ncOn", 1 }, { "ncAttack", 0.25f }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - VIRIVU DRIVE", "VIRIVU BX drive channel pushed hard",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 7.5f }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - FINGER GRIND", "VIRIVU BX drive for fingers, mids up",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 5 }, { "ampMid", 6 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - MID GROWL", "VIRIVU BX drive with an 800 Hz growl",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 6 }, { "ampMid", 7.5f }, { "qbFreq", 2 },
            { "qbEq5", 3 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - DEEP CLEAN", "VIRIVU BX clean, ultra-low on, deep and soft",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 2.5f }, { "ampBass", 7 }, { "ampTreble", 3.5f },
            { "qbUltraLo", 1 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - VIRIVU DUB", "VIRIVU BX clean for dub: big lows, the top rolled right off",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 2.5f }, { "ampBass", 7.5f }, { "ampTreble", 2.5f },
            { "qbUltraLo", 1 }, { "qbEq8", -4 }, { "qbEq9", -6 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - SVT CLEAN", "VIRIVU BX in the classic big-stack clean voice, 450 Hz middle",
          // The big stack's own voice: its 450 Hz middle pushed forward and a fuller bottom, where
          // VIRIVU BX's own clean rigs sit flat.
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 3.5f }, { "ampBass", 6.5f }, { "ampMid", 7.5f },
            { "qbFreq", 1 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - SVT GRIT", "VIRIVU BX big-stack voice with grit",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 5 }, { "ampBass", 6.5f }, { "ampMid", 7.5f }, { "qbFreq", 1 },
            { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - SVT DRIVE", "VIRIVU BX big-stack voice driven hard, ultra-high on",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 7 }, { "ampBass", 6.5f }, { "ampMid", 7.5f }, { "qbFreq", 1 },
            { "qbUltraHi", 1 },
            { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - SCOOP COMP", "VIRIVU BX clean, scooped mids, heavy NEUTRON for slap",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 3.5f }, { "ampMid", 3 }, { "ncOn", 1 },
            { "ncSqueeze", 0.6f }, { "qbEq4", -3 }, { "qbEq5", -4 }, { "qbEq6", -2 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "AMBIENT CHUG", "ZOZEROZOVO chugs in a wash: tight boost, gate, chorus, quarter echoes, big hall",
          { { "ampModel", 2 }, { "ampGain", 7 }, { "puOn", 1 }, { "puDrive", 0 }, { "hzOn", 1 }, { "orOn", 1 },
            { "orMix", 0.25f }, { "tlMix", 0.22f }, { "slMix", 0.25f } },
          1, 3, nullptr, nullptr, false, noIrs, nullptr },
        { "COMPRESSED CLEAN", "DOVUDO clean held level by a firm NEUTRON: funk and chicken pickin'",
          { { "ampModel", 0 }, { "ampGain", 3 }, { "ncOn", 1 }, { "ncSqueeze", 0.65f }, { "ncAttack", 0.3f },
            { "ncLevel", 0.55f }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, noIrs, nullptr },
        { "DOUBLED CLEAN", "DOVUDO clean with the BINARY doubler: two guitars, one player",
          { { "ampModel", 0 }, { "ampGain", 3 }, { "dbOn", 1 }, { "dbAmt", 0.6f }, { "puOn", 0 }, { "ncOn", 1 } },
          -1, -1, nullptr, nullptr, false, noIrs, nullptr },
        { "BASS - PICK DRIVE", "VIRIVU BX drive for pick, 1.6k bite, fast NEUTRON",
          { { "ampModel", 4 }, { "qbChannel", 1 }, { "ampGain", 6 }, { "ampTreble", 6.5f }, { "qbFreq", 3 },
            { "ncOn", 1 }, { "ncAttack", 0.25f }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "BASS - DEEP BODY", "VIRIVU BX clean with the low mids built up",
          { { "ampModel", 4 }, { "qbChannel", 0 }, { "ampGain", 3 }, { "ampBass", 7 }, { "ampMid", 5.5f },
            { "qbEq2", 2 }, { "qbEq3", 2 }, { "bassOn", 1 }, { "puOn", 0 } },
          -1, -1, nullptr, nullptr, false, bass8x10, nullptr },
        { "HIGH GAIN - OPEN AIR", "ZOZEROZOVO high gain through an open 2x12, tight boost, gate, dotted 8th",
          { { "ampModel", 2 }, { "ampGain", 7 }, { "puOn", 1 }, { "puDrive", 0 }, { "hzOn", 1 }, { "cabType", 1 },
            { "tlMix", 0.15f } },
          2, 8, nullptr, nullptr, false, noIrs, nullptr },
        { "GLASS PING-PONG", "Twin-style bright clean bouncing between the speakers, hall",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "tlPingPong", 1 } },
          10, 2, twinNormalBright, nullptr, false, noIrs, nullptr },
        { "CRUNCH - DOUBLE TRACKED", "Jumped Bassman-style crunch, doubled wide by BINARY",
          { { "ampModel", 3 }, { "puOn", 0 }, { "dbOn", 1 }, { "dbAmt", 0.7f }, { "dbWide", 1 } },
          -1, -1, bassmanJumpedCrunch7, nullptr, false, noIrs, nullptr },
        { "DREAM VIBE", "DOVUDO clean through the CEPHEID vibe, modulated swells, lush hall",
          { { "ampModel", 0 }, { "ampGain", 2.8f }, { "cpOn", 1 }, { "cpSpeed", 0.3f }, { "cpIntensity", 0.8f },
            { "puOn", 0 }, { "tlMix", 0.22f } },
          7, 6, nullptr, nullptr, false, noIrs, nullptr },
        { "DAZU SINGING LEAD", "DAZU lead with sustain for days, PULSAR drive, lead delay, hall",
          { { "ampModel", 1 }, { "ampGain", 7.5f }, { "ampMid", 6.5f }, { "puOn", 1 }, { "puDrive", 0.4f },
            { "puLevel", 0.7f } },
          6, 2, nullptr, nullptr, false, noIrs, nullptr },
        { "HARMONY LEAD - E MINOR", "DAZU lead with VOICELAB harmonies in E minor, lead delay, hall",
          { { "ampModel", 1 }, { "ampGain", 7 }, { "puOn", 1 }, { "puDrive", 0.3f }, { "vlOn", 1 }, { "vlKey", 4 },
            { "vlScale", 1 }, { "vlMix", 0.45f } },
          6, 2, nullptr, nullptr, false, noIrs, nullptr },
        { "DARK MATTER CLEAN", "DOVUDO dark jazz clean: treble down, top end filtered, light squeeze",
          { { "ampModel", 0 }, { "ampGain", 3 }, { "ampTreble", 3.5f }, { "ampBass", 6 }, { "ampBright", 0 },
            { "eqLpf", 6000 }, { "puOn", 0 }, { "ncOn", 1 } },
          -1, -1, nullptr, nullptr, false, noIrs, nullptr },
        { "MAGNETAR CRUNCH", "Full-rig crunch swept by the MAGNETAR flanger, matched cab",
          { { "ampModel", 3 }, { "mgOn", 1 }, { "mgRate", 0.2f }, { "mgDepth", 0.6f }, { "mgMix", 0.45f },
            { "puOn", 0 } },
          -1, -1, secondFullRig, nullptr, false, matched("VIRN Match - Magnetar Crunch (VIRN original, CC0).wav"), nullptr },
        chugRow("CHUGS UP FRONT", "CHUGS with the boost's tone opened up: the pick sits up front"),
        chugRow("CHUG - TIGHT WAD", "CHUGS without the boost and the preamp backed off: tight and dry"),
        chugRow("CHUG - DEEP THUMP", "CHUGS without the boost, more low-end thump"),
        chugRow("CHUG - GORILLA BITE", "CHUGS with a brighter boost: more bite"),
        chugRow("CHUG - IRON BAR", "CHUGS, boosted, hard and stiff"),
        chugRow("CHUG - CHUNKY", "CHUGS without the boost: chunky, thick palm mutes"),
        chugRow("CHUG - SALTED MIDS", "CHUGS, boosted, with salty upper mids"),
        chugRow("CHUG - SANDY CRUNCH", "CHUGS without the boost, gain down: sandy crunch"),
        chugRow("CHUG - GATED CHUG", "CHUGS with the input gate clamped shut between notes: staccato"),
        chugRow("CHUG - OCTAVE CHUG", "CHUGS with the VIRIVU octave up blended in"),
        chugRow("CHUG - HIGH OCTAVE", "CHUGS without the boost, gain off, a strong octave up"),
        chugRow("CHUG - DROWNING", "CHUGS under water: octave up, ORBIT chorus, long hall"),
        { "CLEAN CHUG - AMBIENT OCTAVE", "DOVUDO clean with an octave above, chorus, long echoes, big hall",
          { { "ampModel", 0 }, { "ampGain", 3.5f }, { "quOn", 1 }, { "quSub", 0 }, { "quUp", 0.45f }, { "quDry", 0.7f },
            { "orOn", 1 }, { "puOn", 0 } },
          9, 3, nullptr, nullptr, false, noIrs, nullptr },
        chugRow("CHUG - BIG FATSO", "CHUGS without the boost, gain down a little: big and fat"),
        { "METAL - DEAD STAR BINARY", "ZOZEROZOVO extreme metal with a touch of STARDUST crush, gate, 4x12 V30 cab",
          { { "ampModel", 2 }, { "ampGain", 8.5f }, { "ampMid", 4 }, { "puOn", 1 }, { "puDrive", 0 }, { "puTight", 1 },
            { "hzOn", 1 }, { "hzThresh", 0.35f }, { "sdOn", 1 }, { "sdMix", 0.25f } },
          -1, -1, nullptr, nullptr, false, v30Pack, nullptr },
        { "FX ONLY", "No amp and no cab: the pedals and post effects alone, for your own amp",
          { { "outGain", 0 }, { "ampOn", 0 }, { "cabOn", 0 }, { "puOn", 0 }, { "tlMix", 0.3f }, { "slMix", 0.3f } },
          1, 2, nullptr, nullptr, false, noIrs, nullptr },
        { "PICKIN' PARLOR", "Twin-style bright clean with a pickin' squeeze, slapback, room",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.4f }, { "ncAttack", 0.3f } },
          0, 0, twinNormalBright, nullptr, false, noIrs, nullptr },
        { "SLAPBACK SUNDAY", "Bassman-style bright clean, 120 ms slapback, spring",
          { { "ampModel", 3 }, { "puOn", 0 }, { "tlTime", 120 }, { "tlMix", 0.28f }, { "tlFb", 0.1f }, { "slMix", 0.22f } },
          0, 5, bassmanBrightClean2, nullptr, false, noIrs, nullptr },
        { "BRIGHT BITE", "Twin-style combo at the edge of breakup, squeezed, bright upper mids, slapback, room",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.3f }, { "ncAttack", 0.45f },
            { "ncLevel", 0.55f }, { "eq1", -4 }, { "eq2", -2 }, { "eq3", -1 }, { "eq4", 0 }, { "eq5", 1 }, { "eq6", 2 },
            { "eq7", 2.5f }, { "eq8", 1.5f }, { "eq9", 0 }, { "eqOn", 1 }, { "eqHpf", 80 }, { "tlTime", 300 },
            { "tlFb", 0.15f }, { "tlMix", 0.12f }, { "slMix", 0.14f }, { "hzOn", 0 }, { "cabOn", 1 } },
          0, 0, twinEdge4, nullptr, false, noIrs, nullptr },
        { "OIL FIELD TWANG", "Twin-style bright clean, squeezed, treble forward, short echo, spring",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.5f }, { "ncAttack", 0.25f },
            { "eq3", -2 }, { "eq7", 2 }, { "eq8", 2 }, { "tlTime", 180 }, { "tlMix", 0.18f } },
          0, 5, twinNormalBright, nullptr, false, noIrs, nullptr },
        { "HONKY TONK CRUNCH", "Jumped Bassman-style at 4 nudged by PULSAR, light squeeze, slapback, room",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0.2f }, { "puTone", 0.6f }, { "puLevel", 0.6f },
            { "ncOn", 1 }, { "ncSqueeze", 0.35f } },
          0, 0, bassmanJumpedCrunch4, nullptr, false, noIrs, nullptr },
        { "MAIN STREET LEAD", "Twin-style combo breaking up, PULSAR drive, lead delay, hall",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0.35f }, { "puTone", 0.6f }, { "tlMix", 0.2f } },
          6, 2, twinBreakup6, nullptr, false, noIrs, nullptr },
        { "PORCH LIGHT BALLAD", "Twin-style vibrato channel clean, soft squeeze, warm tape echo, big hall",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.3f }, { "tlMix", 0.2f }, { "slMix", 0.3f } },
          3, 3, twinVibratoBright, nullptr, false, noIrs, nullptr },
        { "STEEL HORIZON", "Twin-style bright clean, long squeeze, a light chorus shimmer: steel-guitar glide",
          { { "ampModel", 3 }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.55f }, { "ncAttack", 0.5f },
            { "orOn", 1 }, { "orDepth", 0.25f }, { "orMix", 0.2f } },
          3, 2, twinNormalBright, nullptr, false, noIrs, nullptr },
        { "RIVERBOAT TREMOLO", "Twin-style vibrato channel with the MIRA tremolo throbbing, spring",
          { { "ampModel", 3 }, { "puOn", 0 }, { "miOn", 1 }, { "miMode", 0 }, { "miRate", 0.5f }, { "miDepth", 0.6f } },
          -1, 5, twinVibratoBright, nullptr, false, noIrs, nullptr },
        { "HOT CHICKEN SOLO", "Bassman-style bright crunch at 8, PULSAR, snappy squeeze, short echo, room",
          { { "ampModel", 3 }, { "puOn", 1 }, { "puDrive", 0.25f }, { "puTone", 0.65f }, { "ncOn", 1 },
            { "ncSqueeze", 0.45f }, { "ncAttack", 0.2f }, { "tlTime", 260 }, { "tlMix", 0.15f } },
          0, 0, bassmanBrightCrunch8, nullptr, false, noIrs, nullptr },
        { "COMET DUST", "Jumped Bassman-style crunch with a sparkle of ORBIT chorus, matched cab",
          // The chorus in the effects loop, after the amp, where it plays in stereo.
          { { "ampModel", 3 }, { "puOn", 0 }, { "orOn", 1 }, { "orMix", 0.3f }, { "fxLoop", 1 } },
          -1, -1, bassmanJumpedCrunch7, nullptr, false, matched("VIRN Match - Comet Dust (VIRN original, CC0).wav"), nullptr },
        { "EVENT HORIZON", "ZOZEROZOVO wall of gain behind the input gate, tight boost, small studio, matched cab",
          { { "ampModel", 2 }, { "ampGain", 8 }, { "puOn", 1 }, { "puDrive", 0 }, { "puTight", 1 }, { "hzOn", 0 },
            { "gateOn", 1 }, { "gateThresh", -60 } },
          -1, 8, nullptr, nullptr, false, matched("VIRN Match - Event Horizon (VIRN original, CC0).wav"), nullptr },
        { "ION STORM", "DAZU driven into the PLASMA fuzz, wide ping-pong, hall, matched cab",
          { { "ampModel", 1 }, { "ampGain", 6 }, { "puOn", 1 }, { "puDrive", 0.45f }, { "fzOn", 1 }, { "fzFuzz", 0.55f } },
          5, 2, nullptr, nullptr, false, matched("VIRN Match - Ion Storm (VIRN original, CC0).wav"), nullptr },
        { "IIC+ RHYTHM", "IIC+ high-gain rhythm, tight boost, HORIZON gate, 4x12 V30 cab",
          { { "ampModel", 3 }, { "outGain", -5 }, { "puOn", 1 }, { "puDrive", 0 }, { "puTight", 1 }, { "hzOn", 1 } },
          -1, -1, iicPlusHighGain, nullptr, false, v30Pack, nullptr },
        { "IIC+ LEAD", "IIC+ high-gain lead, PULSAR push, HORIZON gate, 4x12 V30 cab",
          { { "ampModel", 3 }, { "outGain", -5.5f }, { "puOn", 1 }, { "puDrive", 0.2f }, { "puTone", 0.6f },
            { "hzOn", 1 } },
          -1, -1, iicPlusHighGain, nullptr, false, v30Pack, nullptr },
    };

    // Runs on the finished literal, since each first name is looked up in it. Traced for NASHVILLE
    // SESSION LEAD: the HOT CHICKEN SOLO row is copied with ampModel 3, its amp capture becomes
    // bassmanBrightClean2 and its pedal capture goldOverdriveLow. The appended puOn 0 overrides
    // the copied 1, and tlTime goes from 260 to 300. puDrive 0.25 is still in the list, though its
    // pedal is off. The rig lands at index 84, and the menu order later moves it behind BROWNFACE
    // SOUL.
    appendDerivedRigs(rigs, {
        { "AMBIENT CLEAN", "AQUA CLEAN", "Watery DOVUDO clean: deep dimension chorus, long modulated echoes, soft hall",
          nullptr, nullptr,
          { { "orOn", 1 }, { "orRate", 0.3f }, { "orDepth", 0.65f }, { "orMix", 0.45f }, { "orVoice", 2 }, { "cpOn", 0 },
            { "ncOn", 1 }, { "ncSqueeze", 0.3f }, { "ncAttack", 0.4f }, { "eq1", -2 }, { "eq2", -1 }, { "eq3", 0 },
            { "eq4", 0 }, { "eq5", 0.5f }, { "eq6", 1.5f }, { "eq7", 2 }, { "eq8", 2.5f }, { "eq9", 2 }, { "eqHpf", 70 },
            { "tlTime", 480 }, { "tlFb", 0.38f }, { "tlMix", 0.22f }, { "tlMod", 0.35f }, { "slAlgo", 0 },
            { "slDecay", 5 }, { "slMix", 0.3f }, { "slDamp", 0.3f }, { "slMod", 0.45f } } },
        { "BRIGHT BITE", "CHIME TOWN", "Chimey AC-style country rock: British top-boost amp just breaking up, light NEUTRON squeeze, 340 ms echo, room",
          british15TopBoost, nullptr,
          { { "ncOn", 1 }, { "ncSqueeze", 0.35f }, { "ncAttack", 0.5f }, { "tlOn", 1 }, { "tlTime", 340 }, { "tlFb", 0.25f },
            { "tlMix", 0.16f }, { "slOn", 1 }, { "slAlgo", 1 }, { "slMix", 0.12f }, { "eq1", -4 }, { "eq2", -3 },
            { "eq6", 1 }, { "eq7", 2 } } },
        { "BRIGHT BITE", "BROWNFACE SOUL", "Brownface-style warmth: harmonic tremolo, softened top, short echo, spring",
          nullptr, nullptr,
          { { "miOn", 1 }, { "miMode", 2 }, { "miRate", 0.45f }, { "miDepth", 0.4f }, { "ncOn", 0 }, { "eq1", -1 },
            { "eq2", 0 }, { "eq6", -1 }, { "eq7", -1.5f }, { "eq8", -2 }, { "tlOn", 1 }, { "tlTime", 320 },
            { "tlMix", 0.12f }, { "slAlgo", 3 } } },
        { "HOT CHICKEN SOLO", "NASHVILLE SESSION LEAD", "Session lead: clean Bassman-style bright channel pushed by a gold transparent overdrive, squeeze, echo",
          bassmanBrightClean2, goldOverdriveLow,
          { { "pcap1In", 0.45f }, { "pcap1Level", 0.55f }, { "puOn", 0 }, { "ncOn", 1 }, { "ncSqueeze", 0.4f },
            { "ncAttack", 0.3f }, { "tlTime", 300 }, { "tlFb", 0.18f }, { "tlMix", 0.14f }, { "slMix", 0.12f },
            { "eq7", 1.5f } } },
        { "HONKY TONK CRUNCH", "ARENA COUNTRY", "Arena country: British 100 W crunch with a green mini overdrive at 5-5-5, echo, hall",
          british100Crunch, greenMini555,
          { { "puOn", 0 }, { "pcap1In", 0.5f }, { "pcap1Level", 0.5f }, { "tlTime", 380 }, { "tlMix", 0.16f },
            { "slAlgo", 0 }, { "slMix", 0.18f }, { "eq6", 1.5f } } },
        { "SLAPBACK SUNDAY", "ROCKABILLY TAPE ECHO", "Rockabilly: Twin-style vibrato channel, bright, wobbly tape slapback, spring",
          twinVibratoBright, nullptr,
          { { "tlTime", 140 }, { "tlFb", 0.22f }, { "tlMix", 0.32f }, { "tlMod", 0.3f }, { "tlHiCut", 4500 },
            { "slAlgo", 3 }, { "slMix", 0.2f }, { "ampBright", 1 }, { "puOn", 0 } } },
    });
    // clang-format on
    return rigs;
}
} // namespace

// The vector is constant once built and does not reallocate, so references to rows and pointers to
// their texts stay good for the rest of the run. The lookup functions depend on this when they
// hold a row while searching other lists.
const std::vector<FactoryRig>& factoryRigs()
{
    // The first caller pays for the whole build, with its many allocations, and a thread that
    // calls meanwhile waits for it. A call on a thread that must not block should therefore come
    // after the table has been used once. Nothing that buildTable() calls may come back to this
    // function, because entering the initialisation again on the same thread is undefined.
    static const std::vector<FactoryRig> rigs = buildTable();
    return rigs;
}

} // namespace virn
