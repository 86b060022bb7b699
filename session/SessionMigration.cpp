/*
 * Brings stored session trees up to the current parameter set and turns the stored MIDI map text
 * into controller entries. A restore runs upgradeSessionTree on the decoded tree before that tree
 * replaces the live state, and calls parseMidiMap afterwards on the live tree's text. The upgrade
 * tells a tree's age by which stamps and parameters it has, so the order of its rules matters. No
 * state is kept between calls: the functions work on the tree or array they are given.
 */
#include "session/SessionMigration.h"

#include "params/ParameterChoices.h"

#include <cmath>

namespace virn::session
{
namespace
{

const juce::Identifier paramType { "PARAM" };
const juce::Identifier idKey { "id" };
const juce::Identifier valueKey { "value" };

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. A value that is not finite gives 0.
int roundHalfEven(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Bounded before the cast, since converting a double outside int's range is undefined.
    v = juce::jlimit(-1.0e6, 1.0e6, v);
    return int(std::nearbyint(v)); // the default rounding mode sends ties to even
}

double paramValue(const juce::ValueTree& param, double fallback)
{
    if (!param.isValid() || !param.hasProperty(valueKey))
        return fallback;
    return double(param.getProperty(valueKey));
}

void appendParam(juce::ValueTree& tree, const juce::String& id, double value)
{
    juce::ValueTree p(paramType);
    p.setProperty(idKey, id, nullptr);
    p.setProperty(valueKey, value, nullptr);
    tree.appendChild(p, nullptr);
}

} // namespace

// Codes without a case, such as 3, fall to choice 0.
int speakerChoiceFromCabSpeaker(double oldValue)
{
    switch (roundHalfEven(oldValue))
    {
    case 1:
        return 5;
    case 2:
        return 1;
    case 4:
        return 4;
    case 6:
        return 3;
    case 8:
        return 2;
    case 12:
        return 6;
    case 14:
        return 7;
    default:
        return 0;
    }
}

// 0 to 5 carry over unchanged; 7 becomes 0, 8 becomes 7, and anything above 8 shares choice 6.
int speakerChoiceFromCabSpk(double oldValue)
{
    const int v = roundHalfEven(oldValue);
    if (v < 0)
        return 0;
    if (v <= 5)
        return v;
    if (v == 6)
        return 6;
    if (v == 7)
        return 0;
    if (v == 8)
        return 7;
    return 6;
}

// The first match wins. The result refers to the same node as the tree's child, so setting a
// property on it changes the tree itself.
juce::ValueTree findParamChild(const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType(paramType) && child.getProperty(idKey).toString() == id)
            return child;
    return {};
}

void upgradeSessionTree(juce::ValueTree& tree)
{
    auto has = [&](const char* key) { return tree.hasProperty(key); };
    auto param = [&](const char* id) { return findParamChild(tree, id); };

    // A missing rigKind reads as empty text and so counts as not "user".
    if (!has("quClassic"))
        tree.setProperty("quClassic",
                         tree.getProperty("rigKind").toString() != "user"
                             && tree.getProperty("rigName").toString() == "RUZAZA DIVO",
                         nullptr);

    if (auto au = param("auLevel"); au.isValid() && paramValue(au, 50.0) < 0.0)
        au.setProperty(valueKey, 50.0, nullptr);

    // An existing cabSpk2 is kept, but the old parameter is removed either way.
    auto migrateSpeaker = [&](const char* oldId, int (*map)(double)) {
        auto old = param(oldId);
        if (!old.isValid())
            return;
        const int code = map(paramValue(old, 0.0));
        if (!param("cabSpk2").isValid())
            appendParam(tree, "cabSpk2", code);
        tree.removeChild(old, nullptr);
    };
    // cabSpeaker goes first and so wins when both old parameters exist: cabSpeaker 2 with cabSpk 3
    // gives cabSpk2 = 1, and cabSpk is merely removed.
    migrateSpeaker("cabSpeaker", speakerChoiceFromCabSpeaker);
    migrateSpeaker("cabSpk", speakerChoiceFromCabSpk);

    if (!param("transpose").isValid())
        appendParam(tree, "transpose", 0.0);

    if (!has("brightV"))
        if (auto bright = param("ampBright"); bright.isValid())
        {
            auto amp = param("ampModel");
            auto an = param("anOn");
            const bool capture = amp.isValid() && std::lround(paramValue(amp, 0.0)) == choiceIndex(AmpModel::capture);
            const bool rovavurad = an.isValid() && paramValue(an, 0.0) > 0.5;
            if (capture || rovavurad)
                bright.setProperty(valueKey, 0.0, nullptr);
        }

    // Read once, before soundV is written below, so that the later rules still see whether the
    // tree arrived with it.
    const bool soundV = has("soundV");
    if (soundV && !has("anTrimV"))
        tree.setProperty("anTrimV", 2, nullptr);
    if (!soundV && !has("harmWarmth") && !(has("brightV") && param("anOn").isValid()))
        tree.setProperty("harmWarmth", false, nullptr);
    if (!soundV && !has("anTrimV"))
        tree.setProperty("anTrimV", 1, nullptr);

    // The presence of wmMode, not its value, selects the stamp for all three keys.
    const int knewWm = param("wmMode").isValid() ? 2 : 1;
    for (auto* key : { "cabMatchV", "fxV", "wmV" })
        if (!soundV && !has(key))
            tree.setProperty(key, knewWm, nullptr);
    if (!soundV && !has("fuzzV"))
        tree.setProperty("fuzzV", param("teqOn").isValid() ? 2 : 1, nullptr);
    if (!soundV)
        tree.setProperty("soundV", 0, nullptr);
    // Written last because the ampBright and harmWarmth rules test for this stamp; setting it
    // earlier would make an old tree look already converted.
    tree.setProperty("brightV", 2, nullptr);
}

// Existing stamps are never overwritten: a soundV of 0 left by the upgrade stays 0.
void stampCurrentVersions(juce::ValueTree& tree)
{
    auto stamp = [&](const char* key, const juce::var& value) {
        if (!tree.hasProperty(key))
            tree.setProperty(key, value, nullptr);
    };
    stamp("quClassic", false);
    stamp("soundV", 1);
    stamp("anTrimV", 3);
    stamp("harmWarmth", true);
    for (auto* key : { "cabMatchV", "fxV", "wmV", "fuzzV", "brightV", "dbVer" })
        stamp(key, 2);
}

void parseMidiMap(const juce::String& text, ParameterTarget (&entries)[128],
                  const std::function<ParameterTarget(const juce::String& id, ChainSide side)>& find)
{
    for (auto& e : entries)
        e = {};
    // One pass over the text, without a string per piece: a stored map may hold millions of
    // pieces, and only those that name a controller cost a look-up.
    auto next = text.getCharPointer();
    while (!next.isEmpty())
    {
        const auto start = next;
        auto eq = next;
        bool hasEq = false;
        while (!next.isEmpty() && *next != ';')
        {
            // Only the first "=" splits the piece; a later one belongs to the ID.
            if (!hasEq && *next == '=')
            {
                eq = next;
                hasEq = true;
            }
            ++next;
        }
        const auto end = next;
        if (!next.isEmpty())
            ++next;
        if (!hasEq)
            continue;

        // A decimal number with optional leading white space (the C library's: blank, tab, line
        // ends, vertical tab, form feed) and sign; reading stops at the first other character
        // (the "=" at the latest) and no digits give 0.
        auto p = start;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (*p++ == '-');
        long long number = 0;
        // The bound stops reading before the number can overflow: "99999999" ends at 9999999,
        // which the range check then rejects.
        while (juce::CharacterFunctions::isDigit(*p) && number < 1000000)
            number = number * 10 + (*p++ - '0');
        if (negative)
            number = -number;
        if (number < 0 || number > 127)
            continue;

        const juce::String id(eq + 1, end);
        // "7=B:inGain" looks up "inGain" on chain B for controller 7; without the prefix the
        // look-up is on chain A.
        const auto target = id.startsWith("B:") ? find(id.substring(2), ChainSide::b) : find(id, ChainSide::a);
        // For a repeated controller the last piece with a valid target wins; an unknown ID leaves
        // the earlier entry in place.
        if (target.isValid())
            entries[number] = target;
    }
}

} // namespace virn::session
