#pragma once

#include <juce_dsp/juce_dsp.h>

namespace virn::dsp
{

// The framework's FFT as a member of a section whose state is copied between reverb engines:
// a copy builds or keeps a plan of its own (plans are read-only tables of one order), so an
// engine's state copy moves only signal memory. Copy-construction allocates (preparing
// thread); copy-assignment keeps this plan and never allocates (audio thread).
class FftPlan : public juce::dsp::FFT
{
public:
    explicit FftPlan(int order) : juce::dsp::FFT(order), planOrder(order) {}
    FftPlan(const FftPlan& other) : juce::dsp::FFT(other.planOrder), planOrder(other.planOrder) {}
    FftPlan& operator=(const FftPlan&) noexcept { return *this; }
    // A section handed over between threads moves its plan along: no allocation.
    FftPlan(FftPlan&& other) noexcept : juce::dsp::FFT(std::move(other)), planOrder(other.planOrder) {}
    FftPlan& operator=(FftPlan&& other) noexcept
    {
        juce::dsp::FFT::operator=(std::move(other));
        planOrder = other.planOrder;
        return *this;
    }

private:
    int planOrder;
};

} // namespace virn::dsp
