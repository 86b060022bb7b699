/*
 * Builds one chain's modulation pedals and stages and registers them with the board and the
 * renderer. Four of the pedals are shared: the board gets their addresses and fxLoop holds
 * references to the same objects, so a pedal keeps one set of parameters in both places.
 */
#include "stages/mod/ModulationStages.h"

#include "chain/ChainRenderer.h"
#include "stages/pedals/PedalBoard.h"

namespace virn
{

ModulationStages::ModulationStages(ChainRenderer& renderer, PedalBoard& board, const ParamResolver& resolver,
                                   PostSlots::Transport transport)
    : octave(renderer, resolver), phaser(renderer, resolver), chorus(renderer, resolver), vibe(renderer, resolver),
      redshift(resolver), fxLoop(renderer, board, octave, phaser, chorus, vibe, resolver),
      postSlots(renderer, resolver, transport), keysRotor(resolver)
{
}

// The board and the renderer receive addresses of members, so this object must stay where it is
// for as long as they use them.
void ModulationStages::connect(ChainRenderer& renderer, PedalBoard& board) noexcept
{
    board.setPedal(pedalOrderWord::virivu, &octave);
    board.setPedal(pedalOrderWord::crescent, &phaser);
    board.setPedal(pedalOrderWord::orbit, &chorus);
    board.setPedal(pedalOrderWord::cepheid, &vibe);
    board.setPedal(pedalOrderWord::redshift, &redshift);
    renderer.setStage(ChainPlace::fxLoop, &fxLoop);
    renderer.setStage(ChainPlace::postSlots, &postSlots);
    renderer.setStage(ChainPlace::keysRotor, &keysRotor);
}

void ModulationStages::preparePedals(double sampleRate, int maxSubBlock)
{
    octave.prepare(sampleRate);
    phaser.prepare(sampleRate, maxSubBlock);
    chorus.prepare(sampleRate, maxSubBlock);
    vibe.prepare(sampleRate);
    redshift.prepare(sampleRate);
}

} // namespace virn
