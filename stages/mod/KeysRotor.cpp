/*
 * Hands the block's first two work channels to the rotor with the current switch, drive and
 * balance values, and skips blocks that lack either channel.
 */
#include "stages/mod/KeysRotor.h"

namespace virn
{

KeysRotor::KeysRotor(const ParamResolver& resolver)
    : rtFast(resolveParam(resolver, "rtFast")), rtDrive(resolveParam(resolver, "rtDrive")),
      rtBal(resolveParam(resolver, "rtBal"))
{
}

void KeysRotor::process(ChainBlock& block)
{
    if (block.numWork < 2 || block.work[0] == nullptr || block.work[1] == nullptr)
        return;
    rotor.process(block.work[0], block.work[1], block.numSamples, rtFast.on(), rtDrive.get(), rtBal.get());
}

} // namespace virn
