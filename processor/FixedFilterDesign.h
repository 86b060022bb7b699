#pragma once

#include "dsp/Biquad.h"

namespace virn
{

// The one rule for the fixed filters designed at preparation, "D(kind, f0, Q)": with
// f = min(f0, 0.49 x rate), the analogue-matched fit is used when rate / 24 <= f0, otherwise the
// bilinear cookbook form, which is also the fall-back whenever the matched fit refuses.
// Every designed section comes back with its states cleared. Off the audio thread.
struct FixedFilterDesign
{
    enum class Kind
    {
        lowPass,
        highPass,
        peaking
    };

    static dsp::Biquad design(Kind kind, double rate, double f0, double q, double gainDb = 0.0);
    // Whether the rule tries the matched fit for this corner (before any refusal of the fit).
    static bool triesMatchedFit(double rate, double f0) { return rate / 24.0 <= f0; }

    // Cookbook (bilinear) sections at frequency f, A = 10^(gain dB / 40) where a gain applies.
    static dsp::Biquad cookbook(Kind kind, double rate, double f, double q, double gainDb = 0.0);
    static dsp::Biquad cookbookHighShelf(double rate, double f, double shelfQ, double gainDb);
    static dsp::Biquad cookbookLowShelf(double rate, double f, double shelfQ, double gainDb);

    // One-pole coefficient c(T) = exp(-1 / (T x rate)).
    static double onePole(double seconds, double rate);
};

} // namespace virn
