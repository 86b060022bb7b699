#pragma once

namespace virn
{
class VirnProcessor;

// The chain's cabinets: the mic IRs of cab A and cab B, their tone and A/B match, and the space IR of the reverb.
class CabinetService
{
public:
    explicit CabinetService(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
