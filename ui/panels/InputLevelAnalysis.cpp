/*
 * Judges how loud the player's hard strums are from a series of window peaks and works out the
 * input trim that brings them to the target. Quiet windows are dropped, the 95th percentile of the
 * rest stands for the level, and the needed gain is rounded to half decibels and limited. The
 * checks run in order, too few windows, then clipping, then the trim, and the first two return
 * early with trimDb still 0.
 */
#include "ui/panels/InputLevelAnalysis.h"

#include "ui/panels/InterfaceTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace virn::ui
{

namespace
{
constexpr int minActiveWindows = 10;
constexpr float trimStepDb = 0.5f;

// Anything below 0.00001 counts as -100 dB, which keeps silence away from the logarithm of zero.
float toDb(float linear) { return 20.0f * std::log10(std::max(1.0e-5f, linear)); }

// To the nearest half decibel, halves away from zero.
float roundToStep(float db) { return std::round(db / trimStepDb) * trimStepDb; }

juce::String general(double value) { return juce::String(value); }
} // namespace

juce::String signedTrimText(float trimDb)
{
    // Long enough for any finite float in this form: a sign, up to 39 digits, the point and one
    // decimal.
    char digits[48];
    const auto end = std::to_chars(digits, digits + sizeof digits, double(trimDb), std::chars_format::fixed, 1).ptr;
    const juce::String number(digits, size_t(end - digits));
    return (number.startsWithChar('-') ? number : "+" + number) + " dB";
}

juce::String InputLevelResult::statusText() const
{
    if (outcome != Outcome::limited)
        return title;
    // The figure is what the limited trim could not cover: with 24 dB needed and 18 dB applied it
    // reads "gain up 6 dB".
    return title + ". Interface sends " + general(levelDb) + " dBFS: " + (trimDb > 0.0f ? "gain up " : "gain down ")
           + general(std::abs(neededDb - trimDb)) + " dB";
}

InputLevelResult analyseInputLevel(const float* peaks, int count)
{
    InputLevelResult r;
    std::vector<float> active;
    float maxPeak = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        maxPeak = std::max(maxPeak, peaks[i]);
        if (peaks[i] > inputActiveFloor)
            active.push_back(peaks[i]);
    }
    if (int(active.size()) < minActiveWindows)
    {
        r.title = "Didn't hear your guitar";
        r.body = "Check the cable and that VIRN's input is the one your guitar is plugged into, then try again.";
        return r;
    }
    std::sort(active.begin(), active.end());
    const int last = int(active.size()) - 1;
    // Nearest rank: 101 active windows give index 95, and 10 give index 9, the loudest. With
    // longer takes a few stray peaks therefore do not set the level.
    const int index = std::min(last, int(std::floor(double(last) * 0.95 + 0.5)));
    r.levelDb = toDb(active[size_t(index)]);
    // Uses the loudest window and not the percentile, so a single one at the limit is enough to
    // refuse a trim.
    if (toDb(maxPeak) >= inputClipDb)
    {
        r.outcome = InputLevelResult::Outcome::clipping;
        r.title = "Your interface is clipping";
        r.body = "Turn the gain knob on your interface down a little, then play again. Nothing was changed.";
        return r;
    }
    r.neededDb = inputTargetDb - r.levelDb;
    r.trimDb = juce::jlimit(-interfaceTrimLimitDb, interfaceTrimLimitDb, roundToStep(r.neededDb));
    const float left = std::abs(r.neededDb - r.trimDb);
    // Rounding alone leaves at most 0.25 dB, so a larger rest than one step means the limit cut
    // in. A level of -23.2 needs 17.2, gets 17.0 and is set; -30 needs 24, gets 18 and lacks 6.
    if (left <= trimStepDb)
    {
        r.outcome = InputLevelResult::Outcome::levelSet;
        r.title = "Level set. You're good.";
        r.body = "Strumming hard now lands in the sweet spot.";
        return r;
    }
    r.outcome = InputLevelResult::Outcome::limited;
    const bool quiet = r.neededDb > 0.0f;
    r.title = quiet ? "Quiet input: boosted as far as it goes" : "Hot input: turned down as far as it goes";
    r.body = "Your interface sends about " + general(r.levelDb) + " dBFS when you strum hard. VIRN added "
             + juce::String::formatted("%+.0f dB", double(r.trimDb)) + " (its limit) and the meter shows the result. "
             + (quiet ? "It still works; for less noise turn your interface's gain up about "
                      : "Turn your interface's gain down about ")
             + general(left) + " dB, then play again.";
    return r;
}

} // namespace virn::ui
