#pragma once

namespace virn
{
class VirnProcessor;

// The chain's captures: the amp capture and its folder, the four capture pedals, the built-in amps' captures and the
// capture browser's audition.
class CaptureService
{
public:
    explicit CaptureService(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
