#pragma once

#include "PowerAmp.h"
#include "Resampler4x.h"
#include "ToneStackCircuit.h"
#include "TriodeStage.h"

#include <string>
#include <vector>

namespace virn::refamp
{

// One amp of the reference set: its preamp stages in signal order, where its gain pot (with the
// bright capacitor across it) and its tone stack sit, and its power section. Knob settings are
// part of the voicing, so a voicing names one captured setting.
struct Voicing
{
    std::string name;
    std::string description;
    std::vector<TriodeStageSpec> stages;
    std::vector<double> interstage; // divider after each stage (1 = none)
    int gainAfter = 0;              // the gain pot follows this stage
    double gainPotR = 1e6;
    double brightC = 0.0;   // across the top of the gain pot
    int toneStackAfter = 0; // the tone stack follows this stage
    ToneStackSpec toneStack;
    ToneStackKnobs toneKnobs;
    double gain = 5.0;   // 0..10 on the gain pot (audio taper)
    double master = 0.5; // 0..1 before the phase inverter (audio taper)
    PowerAmpSpec power;
    double inputLevelDbu = 12.0; // the level of a full-scale sine at the input
    double outputScale = 0.02;   // speaker volts to full scale
    bool bass = false;           // trained and tested on bass signals
    // A full-rig capture's cabinet: the file name of one of the program's own IRs
    // (assets/content/irs), convolved after the amp; empty for an amp alone.
    std::string cabIr;
};

// The amps the generators capture, by name; null for an unknown name. Any thread.
const Voicing* findVoicing(const std::string& name);
const std::vector<Voicing>& voicings();

// A voicing at another gain (0..10), for the models captured at several gain positions.
Voicing withGain(const Voicing& v, double gain);

// The reference amp: the whole circuit solved per sample at four times the base rate of
// 48 kHz, with Newton iterations in every tube stage. It takes about half a core for one amp,
// far more than a rig may spend; the captures are what make it playable. Offline only.
class ReferenceAmp
{
public:
    static constexpr double baseRate = 48000.0;

    explicit ReferenceAmp(const Voicing& voicing);

    void reset();
    // Full-scale samples in and out, at 48 kHz; in and out may be the same array.
    void process(const float* in, float* out, int n);
    std::vector<float> render(const std::vector<float>& in);

    // The cabinet IR of a full-rig voicing (48 kHz), convolved directly after the amp.
    void setCabinet(std::vector<float> ir);

    const Voicing& voicing() const noexcept { return v; }

private:
    double runHigh(double volts) noexcept;

    Voicing v;
    std::vector<TriodeStage> stages;
    std::vector<double> quiet;
    ToneStackCircuit stack;
    PowerAmp power;
    Resampler4x resampler;
    // The gain pot with its bright capacitor: a one-pole, one-zero section.
    double potB0 = 1.0, potB1 = 0.0, potA1 = 0.0, potX = 0.0, potY = 0.0;
    double masterGain = 1.0;
    double inputVolts = 1.0;
    double nominalSupply = 450.0;
    std::vector<float> cab;
    std::vector<float> cabLine;
    std::size_t cabPos = 0;
};

} // namespace virn::refamp
