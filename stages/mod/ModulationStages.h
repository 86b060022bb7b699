#pragma once

#include "stages/mod/ChorusPedal.h"
#include "stages/mod/FxLoop.h"
#include "stages/mod/KeysRotor.h"
#include "stages/mod/OctavePedal.h"
#include "stages/mod/PhaserPedal.h"
#include "stages/mod/PostSlots.h"
#include "stages/mod/RedshiftPedal.h"
#include "stages/mod/VibePedal.h"

namespace virn
{

class ChainRenderer;
class PedalBoard;

// The modulation and pitch family of one chain, owned together: the board pedals VIRIVU,
// CRESCENT, ORBIT, CEPHEID and REDSHIFT (each also holding its FX-loop records), the FX loop,
// the post slots and the KEYS rotor. The processor builds it, connects it and prepares the
// pedals; the renderer prepares the three chain stages.
// Threads: construction, connect and preparePedals on the message thread.
struct ModulationStages
{
    ModulationStages(ChainRenderer& renderer, PedalBoard& board, const ParamResolver& resolver,
                     PostSlots::Transport transport);

    // Plugs the pedals into the board and the stages into the renderer's places.
    void connect(ChainRenderer& renderer, PedalBoard& board) noexcept;
    void preparePedals(double sampleRate, int maxSubBlock);

    OctavePedal octave;
    PhaserPedal phaser;
    ChorusPedal chorus;
    VibePedal vibe;
    RedshiftPedal redshift;
    FxLoop fxLoop;
    PostSlots postSlots;
    KeysRotor keysRotor;
};

} // namespace virn
