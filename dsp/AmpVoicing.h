#pragma once

namespace virn::dsp
{

// The amp-stage voicing filter bank: the processor retunes it when the oversampling changes.
// STILL A PASS-THROUGH STAND-IN: the voicing filters themselves are still to be built.
class AmpVoicing
{
public:
    struct Section
    {
        double s1 = 0.0, s2 = 0.0;
    };

    // message thread (preparation) or audio thread (oversampling change): no allocation
    void retune(double ampRate)
    {
        rate = ampRate;
        redesign = true;
        for (auto& s : sections)
            s = {};
        counter = 0;
    }

    double rate = 48000.0;
    bool redesign = true;
    Section sections[13];
    int counter = 0;
};

} // namespace virn::dsp
