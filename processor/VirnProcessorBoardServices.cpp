// The PRE FX board's services on the processor: the live readings the board paints.
#include "processor/VirnProcessor.h"

namespace virn
{

BoardReadings VirnProcessor::boardReadings() const
{
    BoardReadings readings;
    if (modulation != nullptr)
    {
        readings.cepheidLamp = modulation->vibe.display();
        readings.crescentSweep = modulation->phaser.display();
        readings.redshiftEngaged = modulation->redshift.engaged.load(std::memory_order_relaxed);
        readings.magnetarSweep = modulation->postSlots.flanger.sweepDisplay.load(std::memory_order_relaxed);
    }
    if (pedalBoard != nullptr)
        readings.neutronGainReductionDb = pedalBoard->neutronCompressor().meterDb.load(std::memory_order_relaxed);
    return readings;
}

} // namespace virn
