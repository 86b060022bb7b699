#pragma once

namespace virn
{
class VirnProcessor;

// The rig road: rig trees in and out, factory and default rigs, and chain A's loudness match.
class RigService
{
public:
    explicit RigService(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
