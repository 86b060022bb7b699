#pragma once

namespace virn
{
class VirnProcessor;

// What the top bar's panels read and set of chain A's input: the tuner feed, the level measure and the interface
// set-up.
class InputPanelService
{
public:
    explicit InputPanelService(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
