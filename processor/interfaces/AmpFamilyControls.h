#pragma once

namespace virn
{

// What the AMP page asks of the ROVAVURAD amp family's model load (chain A loads; chain B's
// answers say nothing is loaded). Message thread.
class AmpFamilyControls
{
public:
    virtual ~AmpFamilyControls() = default;
    virtual void startRovavuradLoad() = 0;
    virtual int rovavuradLoadedCount() const = 0;
    virtual int rovavuradPlayingSet(int channel, int voicing) const = 0; // -1 none loaded
};

// Bit per ROVAVURAD model set the program carries whole. Any thread.
unsigned embeddedRovavuradMask();

} // namespace virn
