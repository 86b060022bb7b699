/*
 * Moves rig-level settings between a processor's state tree and a saved rig tree, and reads
 * loosely typed values on the way. The writers leave out many keys at their neutral value, and the
 * reader writes a default for a missing key, so the two sides have to agree on what absence means.
 * For the version keys absence differs by side: in the state it means current, in a rig tree it is
 * judged from other keys the tree has.
 */
#include "rig/RigTreeKeys.h"

#include "rig/PedalOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace virn
{
namespace
{

// Written only when they hold a number other than 0 (NaN counts as not 0), in this order.
const char* const trimKeys[] = { "slWetHp",    "slWetLp", "slWetLoDb", "shimStyle", "quSubDrive", "quSubTone",
                                 "quSubGrowl", "capTrim", "capKnee",   "capCutDb",  "capTaper" };

double asNumber(const juce::var& v) { return rigNumber(v); }

// The key is left out when off, which the reader turns back into false. Text such as "yes" is
// stored as a plain true.
void writeWhenOn(juce::ValueTree& rig, const juce::ValueTree& state, const char* key)
{
    if (rigFlag(state.getProperty(key), false))
        rig.setProperty(key, true, nullptr);
}

void writeWhenNonZero(juce::ValueTree& rig, const juce::ValueTree& state, const char* key)
{
    const auto& v = state.getProperty(key);
    // The value is copied as it is held, not as the parsed number, so text stays text.
    if (!v.isVoid() && asNumber(v) != 0.0)
        rig.setProperty(key, v, nullptr);
}

// A rig without a PARAMS child gives an invalid tree here, which has no properties, so the answer
// is false.
bool paramsHave(const juce::ValueTree& rig, const char* id) { return rig.getChildWithName("PARAMS").hasProperty(id); }

} // namespace

// The fallback covers a missing key and values such as "nan" or "inf". Text with no number in it
// reads as 0, not as the fallback.
double finiteRigNumber(const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    if (!tree.hasProperty(key))
        return fallback;
    const double v = rigNumber(tree.getProperty(key));
    return std::isfinite(v) ? v : fallback;
}

double rigNumber(const juce::var& value)
{
    if (!value.isString())
        return double(value);
    // Rig files are written with a full stop whatever the locale; a host that switched the C
    // library to the player's language would otherwise stop every fraction at the stop.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // `text` has to stay a named local, because `start` and `end` point into its buffer.
    const auto text = value.toString();
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    const double parsed = strtod_l(start, &end, classic);
    // Nothing was parsed when `end` has not moved. Trailing text is ignored: "1.5dB" gives 1.5.
    return end == start ? 0.0 : parsed;
}

int rigInt(const juce::var& value, int fallback)
{
    if (value.isVoid())
        return fallback;
    if (value.isString())
    {
        // The C library's reading saturates where the framework's would overflow.
        const auto text = value.toString();
        const long long parsed = std::strtoll(text.toRawUTF8(), nullptr, 10);
        // "99999999999" comes back as 1000000000, "-3.9" as -3, and text without leading digits as
        // 0 rather than the fallback.
        return int(std::clamp(parsed, -1000000000ll, 1000000000ll));
    }
    const double d = rigNumber(value);
    if (!std::isfinite(d))
        return fallback;
    // The limit is applied before the cast because converting a double outside int's range is
    // undefined. 7.9 gives 7 and -7.9 gives -7.
    return int(std::trunc(juce::jlimit(-1.0e9, 1.0e9, d)));
}

bool rigFlag(const juce::var& value, bool fallback)
{
    if (value.isVoid())
        return fallback;
    if (!value.isString())
        return bool(value);
    const auto text = value.toString().trim();
    // Text counts as on for "1", "-2" or " Yes ", and as off for "0", "on" or an empty string.
    return rigInt(value, 0) != 0 || text.equalsIgnoreCase("true") || text.equalsIgnoreCase("yes");
}

void writeRigStateKeys(juce::ValueTree& rig, const juce::ValueTree& state)
{
    rig.setProperty("rigTrimDb", state.getProperty("rigTrimDb", 0.0), nullptr);
    writeWhenOn(rig, state, "cabCleanLows");
    writeWhenOn(rig, state, "cabMirrorA");
    writeWhenOn(rig, state, "tlBalance");
    writeWhenNonZero(rig, state, "lrTrim");
    writeWhenOn(rig, state, "quClassic");
    writeWhenOn(rig, state, "puComp");
    if (const int pedU = rigInt(state.getProperty("pedU"), 0); pedU != 0)
        rig.setProperty("pedU", pedU, nullptr);
    writeWhenOn(rig, state, "cabVoice");
    if (const int hgVoice = rigInt(state.getProperty("hgVoice"), 0); hgVoice > 0)
        rig.setProperty("hgVoice", hgVoice, nullptr);
    writeWhenOn(rig, state, "headroomGuard");
    for (auto* key : trimKeys)
        writeWhenNonZero(rig, state, key);
    // Unlike the trims above, a negative or NaN value is not written, since neither compares
    // greater than 0.
    if (const auto& v = state.getProperty("pmTight"); asNumber(v) > 0.0)
        rig.setProperty("pmTight", v, nullptr);
    rig.setProperty("matchDb", double(float(asNumber(state.getProperty("matchDb", 0.0)))), nullptr);
    // The measurement's version travels with its result, or a reload would take a current
    // measurement for a stale one and measure it again.
    rig.setProperty("matchV", rigInt(state.getProperty("matchV"), 1), nullptr);

    const auto pedal = parsePedalOrder(state.getProperty("pedalOrder", juce::String()).toString());
    // The parsed orders are compared, not their text, so a differently spelled default is still
    // left out.
    if (pedal != defaultPedalOrder())
        rig.setProperty("pedalOrder", formatPedalOrder(pedal), nullptr);
    const auto post = parsePostOrder(state.getProperty("postOrder", juce::String()).toString());
    if (post != defaultPostOrder())
        rig.setProperty("postOrder", formatPostOrder(post), nullptr);
    // Whether this key exists is itself part of the setting: it is written even when false, and
    // the reader removes it from the state when the rig lacks it.
    if (state.hasProperty("pcapLite"))
        rig.setProperty("pcapLite", state.getProperty("pcapLite"), nullptr);
}

void writeSoundStamps(juce::ValueTree& rig)
{
    rig.setProperty("brightV", 2, nullptr);
    // The presence of soundV alone makes the reader assume newer versions for missing keys. Its
    // value matters too: fxV follows it only above 1.
    rig.setProperty("soundV", 1, nullptr);
}

void writeVersionKeys(juce::ValueTree& rig, const juce::ValueTree& state, bool chainB)
{
    if (chainB)
    {
        // A state without the key counts as current and writes 3, while a rig tree without it is
        // read as 1. Omitting the key here would therefore change the version on reload.
        rig.setProperty("anTrimV", rigInt(state.getProperty("anTrimV"), 3), nullptr);
        return;
    }
    rig.setProperty("harmWarmth", rigFlag(state.getProperty("harmWarmth"), true), nullptr);
    rig.setProperty("anTrimV", rigInt(state.getProperty("anTrimV"), 3), nullptr);
    rig.setProperty("cabMatchV", rigInt(state.getProperty("cabMatchV"), 2), nullptr);
    rig.setProperty("fxV", rigInt(state.getProperty("fxV"), 2), nullptr);
    rig.setProperty("fuzzV", rigInt(state.getProperty("fuzzV"), 2), nullptr);
    rig.setProperty("wmV", rigInt(state.getProperty("wmV"), 2), nullptr);
    writeWhenOn(rig, state, "cabSumLows");
    writeWhenOn(rig, state, "quOc2");
}

// `state` is taken by value, but a ValueTree is a shared handle, so the writes reach the caller's
// tree.
void restoreRigStateKeys(juce::ValueTree state, const juce::ValueTree& rig, double slDecayPlain, double slSizePlain)
{
    const bool hasSoundV = rig.hasProperty("soundV");
    const bool hasWmMode = paramsHave(rig, "wmMode");
    const bool hasTeqOn = paramsHave(rig, "teqOn");

    // These helpers write even when the rig lacks the key; otherwise a value from the previously
    // loaded rig would stay in the state.
    auto number = [&](const char* key, double fallback) {
        state.setProperty(key, finiteRigNumber(rig, key, fallback), nullptr);
    };
    auto flag = [&](const char* key, bool fallback) {
        state.setProperty(key, rigFlag(rig.getProperty(key), fallback), nullptr);
    };
    auto integer = [&](const char* key, int fallback) {
        state.setProperty(key, rigInt(rig.getProperty(key), fallback), nullptr);
    };
    const int newerWhenWmMode = hasWmMode ? 2 : 1;

    number("rigTrimDb", 0.0);
    flag("cabSumLows", false);
    flag("quOc2", false);
    flag("harmWarmth", hasSoundV || (rig.hasProperty("brightV") && paramsHave(rig, "anOn")));
    integer("anTrimV", 1);
    integer("cabMatchV", hasSoundV ? 2 : newerWhenWmMode);
    // For a tree with soundV 1, no wmMode parameter and no version keys, fxV becomes 1 while
    // cabMatchV and wmV become 2.
    integer("fxV", hasSoundV && rigInt(rig.getProperty("soundV"), 0) > 1 ? 2 : newerWhenWmMode);
    integer("wmV", hasSoundV ? 2 : newerWhenWmMode);
    integer("fuzzV", hasSoundV ? 2 : (hasTeqOn ? 2 : 1));
    integer("soundV", 0);
    flag("cabCleanLows", false);
    flag("cabMirrorA", false);
    flag("tlBalance", false);
    number("lrTrim", 0.0);
    flag("puComp", false);
    integer("pedU", 0);
    flag("quClassic", false);
    flag("cabVoice", false);
    integer("hgVoice", 0);
    flag("headroomGuard", false);
    for (auto* key : trimKeys)
        number(key, 0.0);
    state.setProperty("slRefDecay", slDecayPlain, nullptr);
    state.setProperty("slRefSize", slSizePlain, nullptr);
    // This has to follow the trimKeys loop, which has just stored the rig's own shimStyle. Only 0,
    // 6 and 9 are kept, so 7 becomes 0.
    if (const int style = rigInt(state.getProperty("shimStyle"), 0); style != 0 && style != 6 && style != 9)
        state.setProperty("shimStyle", 0.0, nullptr);
    number("pmTight", 0.0);
    number("matchDb", 0.0);
    integer("matchV", 1);
    state.setProperty("pedalOrder",
                      formatPedalOrder(parsePedalOrder(rig.getProperty("pedalOrder", juce::String()).toString())),
                      nullptr);
    state.setProperty(
        "postOrder", formatPostOrder(parsePostOrder(rig.getProperty("postOrder", juce::String()).toString())), nullptr);
    if (rig.hasProperty("pcapLite"))
        state.setProperty("pcapLite", rig.getProperty("pcapLite"), nullptr);
    else
        state.removeProperty("pcapLite", nullptr);
}

} // namespace virn
