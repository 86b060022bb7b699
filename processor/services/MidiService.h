#pragma once

namespace virn
{
class VirnProcessor;

// MIDI control: controller bindings and learn, program changes, and the dual link between the chains.
class MidiService
{
public:
    explicit MidiService(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
