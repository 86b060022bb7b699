#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

class VirnProcessor;

// What each mic of the chain's cab A really plays, mic 1 then mic 2, for the cab log:
// " | mic1 on=1 useIr=1 userIr=1 "name.wav" len=4800@48000 builtin[st0 act0 4800/0] user[st0 act1 0/4800]".
// Sets heardEmpty when a mic that is on plays an IR of one sample or none; never clears it.
// Message thread; the values come from other threads and may mix neighbouring blocks.
juce::String formatIrStateLine(const VirnProcessor& chain, bool& heardEmpty);

} // namespace virn
