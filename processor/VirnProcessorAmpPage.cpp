// What the AMP page asks of the processor about ROVAVURAD: the embedded model sets and the set
// that plays.
#include "engines/capture/RovavuradNames.h"
#include "processor/VirnProcessor.h"

namespace virn
{

unsigned VirnProcessor::embeddedRovavuradMask()
{
    static const unsigned mask = scanEmbeddedRovavuradModels();
    return mask;
}

int VirnProcessor::rovavuradPlayingSet(int channel, int voicing) const
{
    return rovavuradModelCount.load() > 0 ? rovavuradChannelIndex(rovavuradModels, channel, voicing) : -1;
}

} // namespace virn
