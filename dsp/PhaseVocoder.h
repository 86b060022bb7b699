#pragma once

namespace virn::dsp
{

// A speed-change phase vocoder of the practice player.
// STILL A PASS-THROUGH STAND-IN until the practice player is built; it replaces this file.
class PhaseVocoder
{
public:
    void prepare() { prepared = true; }

    bool prepared = false;
};

} // namespace virn::dsp
