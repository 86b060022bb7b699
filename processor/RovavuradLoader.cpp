// Background loading of the built-in ROVAVURAD amp models.
// STILL A STAND-IN: the loader thread is still to be built; the start is recorded once (the load
// state's compare-and-swap) so that callers already behave as they will with the real loader.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::startRovavuradLoad()
{
    if (isChainB)
        return;
    int idle = 0;
    rovavuradLoadState.compare_exchange_strong(idle, 1);
}

} // namespace virn
