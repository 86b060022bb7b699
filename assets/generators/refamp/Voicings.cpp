// The reference amps. Each entry is a circuit in the spirit of a well-known amp family, with
// the values chosen for the character the player's amp needs; the captured knob setting is part
// of the entry.
#include "ReferenceAmp.h"

namespace virn::refamp
{
namespace
{

TriodeStageSpec stage(double plateR, double cathodeR, double cathodeC, double couplingC, double gridStopR = 68e3,
                      TriodeParams tube = tube12AX7)
{
    TriodeStageSpec s;
    s.tube = tube;
    s.plateR = plateR;
    s.cathodeR = cathodeR;
    s.cathodeC = cathodeC;
    s.couplingC = couplingC;
    s.gridStopR = gridStopR;
    return s;
}

std::vector<Voicing> build()
{
    std::vector<Voicing> all;

    // DOVUDO: an American black-panel clean channel. One fully bypassed 12AX7 stage (1.5 k and
    // 25 uF keep its gain near 60 and its headroom wide), the tone stack straight off its plate
    // (100 k slope resistor, 250 pF treble, 0.1 uF bass and 0.047 uF middle capacitors with a
    // fixed 10 k middle: the scooped, glassy response), the volume pot with a 120 pF bright
    // capacitor, a second bypassed stage, and a pair of 6L6 at 460 V on a silicon rectifier, so
    // the supply barely sags and the power section stays clean until it is pushed hard.
    {
        Voicing v;
        v.name = "nebula";
        v.description = "American black-panel style clean channel, 2 x 6L6, silicon rectifier";
        v.stages = { stage(100e3, 1.5e3, 25e-6, 0.0), stage(100e3, 1.5e3, 22e-6, 22e-9) };
        v.interstage = { 1.0, 0.5 };
        v.toneStackAfter = 0;
        v.gainAfter = 0;
        v.brightC = 120e-12;
        v.toneStack = { 250e3, 250e3, 10e3, 100e3, 250e-12, 100e-9, 47e-9, 1e6 };
        v.toneKnobs = { 0.6, 0.45, 1.0 };
        v.gain = 4.5;
        v.master = 0.55;
        v.power.tube = tube6L6;
        v.power.supply = 460.0;
        v.power.sagR = 40.0;
        v.power.filterC = 70e-6;
        v.power.plateLoad = 4000.0;
        v.power.lowHz = 45.0;
        v.power.highHz = 10000.0;
        v.outputScale = 0.01;
        all.push_back(v);
    }

    // DAZU: a British plexi-style channel at the edge of breakup. The first stage's small
    // cathode capacitor (820 Ohm, 0.68 uF) lifts the upper mids only, the 470 pF bright capacitor
    // on the volume pot keeps it open at half volume, the second stage runs unbypassed (2.7 k)
    // into a cathode follower that drives the British stack (33 k slope resistor, 470 pF, two
    // 22 nF capacitors, 1 M bass, 25 k middle): the mid-forward voice. Two EL34 on a tube
    // rectifier (220 Ohm source, 32 uF) sag on hard chords, which is the feel of the family.
    {
        Voicing v;
        v.name = "vega";
        v.description = "British plexi style channel at the edge of breakup, 2 x EL34, tube rectifier";
        v.stages = { stage(100e3, 820.0, 0.68e-6, 0.0), stage(100e3, 2.7e3, 0.0, 22e-9) };
        v.interstage = { 1.0, 1.0 };
        v.gainAfter = 0;
        v.brightC = 470e-12;
        v.toneStackAfter = 1;
        v.toneStack = { 220e3, 1e6, 25e3, 33e3, 470e-12, 22e-9, 22e-9, 1e6 };
        v.toneKnobs = { 0.6, 0.5, 0.6 };
        v.gain = 5.5;
        v.master = 0.6;
        v.power.tube = tubeEL34;
        v.power.supply = 470.0;
        v.power.sagR = 220.0;
        v.power.filterC = 32e-6;
        v.power.plateLoad = 3400.0;
        v.power.lowHz = 60.0;
        v.power.highHz = 8000.0;
        v.outputScale = 0.01;
        all.push_back(v);
    }

    // ZOZEROZOVO: a modern high-gain channel. Four 12AX7 stages: the first with a 220 k plate
    // and a 1 uF cathode capacitor (treble and mids only, so the low end stays tight), the
    // second a cold clipper (10 k unbypassed cathode) behind a 1 nF coupling capacitor that cuts
    // the lows before they can clip, then two more stages that square the signal off, a British
    // stack with a 47 k slope resistor after them, and EL34 at 470 V with moderate sag.
    {
        Voicing v;
        v.name = "betelgeuse";
        v.description = "Modern high-gain channel, four preamp stages, 2 x EL34";
        v.stages = { stage(220e3, 2.7e3, 1e-6, 0.0), stage(220e3, 10e3, 0.0, 1e-9, 100e3),
                     stage(100e3, 1.5e3, 1e-6, 22e-9), stage(100e3, 1.5e3, 0.0, 22e-9) };
        v.interstage = { 1.0, 0.5, 0.4, 1.0 };
        v.gainAfter = 0;
        v.brightC = 120e-12;
        v.toneStackAfter = 3;
        v.toneStack = { 250e3, 1e6, 25e3, 47e3, 470e-12, 22e-9, 22e-9, 1e6 };
        v.toneKnobs = { 0.6, 0.5, 0.5 };
        v.gain = 5.0;
        v.master = 0.42;
        v.power.tube = tubeEL34;
        v.power.supply = 470.0;
        v.power.sagR = 100.0;
        v.power.filterC = 50e-6;
        v.power.plateLoad = 3400.0;
        v.power.lowHz = 60.0;
        v.power.highHz = 7500.0;
        v.outputScale = 0.01;
        all.push_back(v);
    }

    // VIRIVU BX, drive channel: an all-tube bass head. A bypassed 12AX7 input stage into a bass
    // stack (82 k slope resistor, 1 nF treble, 47 nF bass, 22 nF middle: the lows stay whole),
    // the drive pot, a second 12AX7 stage and a 12AU7 stage (low mu, wide swing) that rounds off
    // the peaks, then a pair of 6550 at 560 V into a wide output transformer (25 Hz to 7 kHz).
    {
        Voicing v;
        v.name = "virivu";
        v.description = "All-tube bass head, drive channel, 2 x 6550";
        v.stages = { stage(100e3, 1.5e3, 22e-6, 0.0), stage(100e3, 1.5e3, 1e-6, 47e-9),
                     stage(47e3, 1e3, 22e-6, 47e-9, 68e3, tube12AU7) };
        v.interstage = { 1.0, 1.0, 1.0 };
        v.toneStackAfter = 0;
        v.gainAfter = 0;
        v.toneStack = { 100e3, 1e6, 10e3, 82e3, 1e-9, 47e-9, 22e-9, 1e6 };
        v.toneKnobs = { 0.5, 0.7, 0.5 };
        v.gain = 3.5;
        v.master = 0.35;
        v.power.tube = tube6550;
        v.power.supply = 560.0;
        v.power.sagR = 40.0;
        v.power.filterC = 100e-6;
        v.power.idleCurrent = 0.05;
        v.power.plateLoad = 2000.0;
        v.power.lowHz = 25.0;
        v.power.highHz = 7000.0;
        v.outputScale = 0.01;
        v.bass = true;
        all.push_back(v);
    }
    return all;
}

} // namespace

const std::vector<Voicing>& voicings()
{
    static const std::vector<Voicing> all = build();
    return all;
}

const Voicing* findVoicing(const std::string& name)
{
    for (const auto& v : voicings())
        if (v.name == name)
            return &v;
    return nullptr;
}

} // namespace virn::refamp
