#pragma once

#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// Shelving sections of the Audio EQ Cookbook and their matched counterpart. A is the
// cookbook amplitude 10^(dB/40); invQ is 1/Q = sqrt((A + 1/A)(1/S - 1) + 2) for slope S.
// Pure, allocation-free, any thread.

double shelfInvQ(double amplitude, double slope) noexcept;

void designCookbookLowShelf(Biquad& out, double sampleRate, double frequency, double amplitude, double invQ) noexcept;
void designCookbookHighShelf(Biquad& out, double sampleRate, double frequency, double amplitude, double invQ) noexcept;

// High shelf: the matched design (numerator {A^2, A sqrt(A) f / Q, A f^2}, pole sqrt(A) f,
// pole Q) when tryMatched holds and the design does not refuse, else the cookbook form.
void designHighShelf(Biquad& out, double sampleRate, double frequency, double amplitude, double invQ,
                     bool tryMatched) noexcept;

} // namespace virn::dsp
