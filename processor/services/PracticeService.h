#pragma once

namespace virn
{
class VirnProcessor;

// The practice tools as the player drives them: the song player, the looper, the metronome's beat and the tempo.
class PracticeService
{
public:
    explicit PracticeService(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
