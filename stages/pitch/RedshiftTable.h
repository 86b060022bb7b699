#pragma once

#include <vector>

namespace virn
{

// The REDSHIFT pitch effect's prepared state: fractional-delay interpolation over 65 phases of a
// 24-tap Kaiser-windowed sinc (each phase summing to one), its history and its spans.
struct RedshiftTable
{
    static constexpr int numPhases = 65;
    static constexpr int numTaps = 24;

    float taps[numPhases][numTaps] {};
    std::vector<float> history;
    int spans[4] {};

    void prepare(double rate);
};

} // namespace virn
