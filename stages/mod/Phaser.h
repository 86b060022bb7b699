#pragma once

#include <atomic>

namespace virn::dsp
{

// CRESCENT, one channel: four first-order all-pass stages whose corners follow JFETs (each in
// parallel with a fixed resistor) driven by one asymmetric control voltage, a zero-delay
// feedback loop around the last two stages (BLOCK), soft limiting at the op-amp nodes, coupling
// high-passes at input and output and the optional LOW SCOOP voicing. Every coefficient is
// recomputed per sample from the control voltage. Audio thread, except prepare; `display` is
// read by the editor.
struct Phaser
{
    double sampleRate = 48000.0;
    double phase = 0.0;
    double speed = -1.0; // -1: take the next targets without glide
    double feedback = 0.0;
    double s[4] {};
    double vds[4] {};
    double dcIn = 0.0, dcOut = 0.0;
    std::atomic<float> display { 0.0f };
    float scoopTarget = 0.0f; // written by the caller before every call
    double scoop = -1.0;
    double eqMid[2] {}, eqLow[2] {};

    void prepare(double rate) noexcept;
    void clear() noexcept;
    void process(float* samples, int n, float speedTarget, bool block) noexcept;
};

} // namespace virn::dsp
