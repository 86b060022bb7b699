/*
 * Turns the page's numbers into short readouts and IR file names into a display name plus a credit
 * line. The formatters build on fixed, which removes negative zero, and on roundEven for whole
 * numbers; signedFixed puts a plus before values above zero. Longer lines are put together from
 * smaller pieces: dualStatusLine appends alignmentText, and combLine picks its first word with
 * isComb. The only shared data is the credit rule list, built once on first use and then only
 * read.
 */
#include "ui/pages/cab/CabPageText.h"

#include "storage/CreditText.h"

#include <charconv>
#include <cmath>

namespace virn::ui::cabtext
{
namespace
{
juce::String signedFixed(double value, int decimals) { return (value > 0 ? "+" : "") + fixed(value, decimals); }

// Who shipped an IR, by words of its file name or prefixes of its display name; a later rule
// that matches replaces an earlier one. Credit lines that begin with "IR " are drawn in the
// supplier style.
struct CreditRule
{
    juce::StringArray fileWords, namePrefixes;
    const char* credit;
};
const std::vector<CreditRule>& creditRules()
{
    static const std::vector<CreditRule> rules {
        { { "virnlab" }, { "VIRN Lab Pack", "VIRN Studio Pack" }, "IR courtesy of VIRN Lab" },
        { { "Generated Cabinets" }, { "GC " }, "IR by Generated Cabinets" },
    };
    return rules;
}
} // namespace

juce::String ohmSuffix() { return utf8(" \xce\xa9"); }
juce::String middleDot() { return utf8("\xc2\xb7"); }
juce::String degree() { return utf8("\xc2\xb0"); }

juce::String fixed(double value, int decimals)
{
    // The limit is half a unit of the last decimal: with one decimal it is 0.05, so -0.04 becomes
    // 0 and prints "0.0".
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0; // no "-0.0"
    return juce::String(value, decimals, false);
}

// nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
long long roundEven(double value) { return (long long)std::nearbyint(value); }

juce::String inches(double inch) { return fixed(inch, 1) + " in"; }

juce::String metric(double inch)
{
    const double cm = inch * 2.54;
    // The unit is chosen before rounding: 1 in is 2.54 cm and reads "2.5 cm", 40 in is 101.6 cm
    // and reads "1.02 m".
    return cm < 100.0 ? fixed(cm, 1) + " cm" : fixed(cm / 100.0, 2) + " m";
}

double airMs(double inch) { return juce::jmax(inch, 0.0) * 0.0254 / 343.0 * 1000.0; }

juce::String panText(float pan)
{
    if (std::abs(pan) < 0.005f)
        return "C";
    return juce::String(pan < 0 ? "L" : "R") + juce::String(roundEven(std::abs(double(pan)) * 100.0));
}

// Anything that would round to 0.00 is caught first, so a tiny positive offset reads "0" and not
// "+0.00".
juce::String alignText(float ms) { return std::abs(ms) < 0.005f ? juce::String("0") : signedFixed(ms, 2); }

juce::String gainText(float db) { return signedFixed(db, 1) + " dB"; }

juce::String hzText(float hz) { return juce::String(roundEven(hz)) + " Hz"; }

juce::String khz1Text(float hz) { return fixed(hz / 1000.0, 1) + " kHz"; }

juce::String freqText(float hz)
{
    // The raw value picks the form, so 999.6 still reads "1000 Hz".
    if (hz < 1000.0f)
        return hzText(hz);
    return fixed(hz / 1000.0, hz < 10000.0f ? 2 : 1) + " kHz";
}

juce::String combFrequencyText(float hz)
{
    return hz >= 1000.0f ? fixed(hz / 1000.0, 1) + "k" : juce::String(roundEven(hz));
}

juce::String alignOffsetText(float ms)
{
    return std::abs(ms) < 0.001f ? juce::String("already in phase (0 ms)") : signedFixed(ms, 3) + " ms";
}

juce::String streamLine(int channels, int length, double rate)
{
    if (length < 1 || rate <= 0.0)
        return {};
    const auto sep = " " + middleDot() + " ";
    // The general form: six significant digits, no trailing zeros (250, 208.333), with a full
    // stop whatever the C library's locale.
    char buffer[48];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, double(length) * 1000.0 / rate, std::chars_format::general, 6)
            .ptr;
    // to_chars writes no terminating zero, so the string takes its length from the returned end
    // pointer.
    return juce::String(channels == 1 ? "MONO" : "STEREO") + sep + fixed(rate / 1000.0, 1) + " kHz" + sep
           + juce::String(buffer, size_t(end - buffer)) + " ms";
}

int ohmsOfChoice(float value)
{
    // Adding 0.5 before the cast rounds to the nearest index. Indices below 1 give 4 ohms and
    // those above 1 give 16, so out-of-range values still land on one of the three loads.
    const int index = int(value + 0.5f);
    return index < 1 ? 4 : index == 1 ? 8 : 16;
}

juce::String loadText(int ohmsA, int ohmsB, bool series)
{
    const float a = float(ohmsA), b = float(ohmsB);
    // Series loads add up, parallel ones are product over sum: 8 and 16 give 24 in series, 4 and 8
    // give 32 / 12 in parallel, shown as "2.7".
    const float load = series ? a + b : a * b / (a + b);
    return std::floor(load) == load ? juce::String(int(load)) : fixed(load, 1);
}

juce::String cabBPositionText(float pos) { return pos < 0.2f ? "cap" : pos < 0.6f ? "cap-edge" : "edge"; }

juce::String cabBAngleText(float angle)
{
    return angle < 0.05f ? juce::String("on-axis") : juce::String(roundEven(angle)) + degree();
}

juce::String cabBLevelText(float db) { return signedFixed(db, 1) + " dB"; }

juce::String cabBAlignText(float ms)
{
    return std::abs(ms) < 0.005f ? juce::String("0.00 ms") : signedFixed(ms, 2) + " ms";
}

juce::String alignmentText(float totalMs)
{
    // Only the printed size is capped; the cab letter still follows the sign: 7.2 reads "CAB B
    // delayed 6.000 ms".
    const float m = juce::jmin(std::abs(totalMs), 6.0f);
    if (m < 0.0005f)
        return "both cabs in time";
    return juce::String("CAB ") + (totalMs > 0 ? "B" : "A") + " delayed " + fixed(m, 3) + " ms";
}

juce::String dualStatusLine(bool autoLevel, float levelRatio, float totalMs)
{
    if (!autoLevel)
        return alignmentText(totalMs);
    // The ratio is one of amplitudes, so 0.5 reads -6.0 dB. Zero and negative ratios have no
    // logarithm and take the floor of -100 dB.
    const double level = levelRatio > 0.0f ? juce::jmax(-100.0, 20.0 * std::log10(double(levelRatio))) : -100.0;
    return "AUTO LEVEL " + signedFixed(level, 1) + " dB " + middleDot() + " " + alignmentText(totalMs);
}

juce::String blendSplit(float blend)
{
    // The left share is 100 minus the rounded right one, so both add up to 100 at any blend.
    const auto b = roundEven(double(blend) * 100.0);
    return juce::String(100 - b) + " / " + juce::String(b);
}

bool isComb(float worstDb) { return worstDb < -6.0f; }

juce::String combLine(float correlation, float worstDb, float worstHz)
{
    return juce::String(isComb(worstDb) ? "COMB " : "IN PHASE ") + middleDot() + " corr " + fixed(correlation, 2) + " "
           + middleDot() + " worst " + fixed(worstDb, 1) + " dB @ " + combFrequencyText(worstHz);
}

IrCredit makeIrCredit(const juce::File& ir)
{
    const auto base = ir.getFileNameWithoutExtension();
    IrCredit result { base, {} };
    if (base.endsWithChar(')') && base.containsChar('('))
    {
        // The last opening bracket counts: "Room (close) (Studio X, CC0)" gives the name "Room
        // (close)" and a credit built from "Studio X" and "CC0".
        const int open = base.lastIndexOfChar('(');
        const auto inner = base.substring(open + 1);
        const auto note = inner.length() <= 1 ? juce::String() : inner.dropLastCharacters(1);
        result.displayName = base.substring(0, open).trimEnd();
        if (note.contains(", "))
            result.credit = "by " + note.upToFirstOccurrenceOf(", ", false, false) + "  " + middleDot() + "  "
                            + note.fromFirstOccurrenceOf(", ", false, false);
        else if (note.containsIgnoreCase("Virnauthor"))
            result.credit = "by VIRN";
        else
            result.credit = "by " + cleanCreditText(note);
    }
    const auto fileName = ir.getFileName();
    for (const auto& rule : creditRules())
    {
        bool matches = false;
        // Words are looked for in the whole file name in any letter case, while prefixes must
        // match the start of the cut display name exactly. A match also replaces a credit taken
        // from the brackets.
        for (const auto& word : rule.fileWords)
            matches = matches || fileName.containsIgnoreCase(word);
        for (const auto& prefix : rule.namePrefixes)
            matches = matches || result.displayName.startsWith(prefix);
        if (matches)
            result.credit = rule.credit;
    }
    return result;
}

juce::String shortIrName(const juce::File& ir)
{
    const auto name = ir.getFileNameWithoutExtension();
    // The cut is at the first " (", unlike in makeIrCredit: "Room (close) (CC0)" becomes "Room"
    // here and "Room (close)" there.
    const auto cut = name.upToFirstOccurrenceOf(" (", false, false);
    return cut.isEmpty() ? name : cut;
}

} // namespace virn::ui::cabtext
