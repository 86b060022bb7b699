#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

class ChainRenderer;

// The sub-block that the chain renderer hands to every stage: its locals, shared by
// reference, never copied. Audio thread only.
struct ChainBlock
{
    ChainRenderer& renderer;
    juce::AudioBuffer<float>& host; // the host buffer: input read from, output written to, at startSample
    int startSample = 0;
    int numSamples = 0;
    int numInputs = 0;

    // The renderer's work channels (the host's output channels or its stereo scratch):
    // what the post stages process. numWork is 1 or 2.
    float* work[2] = { nullptr, nullptr };
    int numWork = 0;

    // The chain stage's own signal up to the output channels: the mono main channel, and
    // from the cab on a second channel that carries audio while `stereo` is set.
    float* mono = nullptr;
    float* second = nullptr;
    bool stereo = false;

    // Bass-mode low band kept out of the time and modulation effects: the amount for this
    // sub-block and the previous one (0 when bass mode is off) and the crossover in Hz.
    float lowBandAmount = 0.0f;
    float lowBandAmountPrevious = 0.0f;
    float lowBandCrossoverHz = 0.0f;

    // The DAVODO synth's side signal on a mono chain (n samples), set by its post-cab blend;
    // the renderer adds it to the left and takes it from the right output channel.
    const float* davodoSide = nullptr;
    // BASS MODE for this sub-block, from the pre-board routing: its split runs or still fades
    // (active), and whether the board plays as without it (its target off, or the KEYS pass).
    bool bassModeActive = false;
    bool notInBassMode = true;

    bool keysPedalPass = false; // the board runs on the KEYS signal, nothing after it
    bool resting = false;       // the guitar chain plays silence, unheard, under KEYS mode
    bool runKeysPedals = false; // leave the board output in keysPedalOut as well
    bool swapAllowed = false;   // capture hand-overs may happen in this sub-block
};

// The places of the chain where a stage plugs in, in signal order. A place without a
// stage passes its signal through unchanged (the renderer says so where it calls it).
enum class ChainPlace : int
{
    // chain stage, mono part
    downTransposeAnalysis, // dynamic EQ analysis for downward transposition
    transpose,             // pitch transpose (chain A, normal pass)
    dualFeed,              // dual target, chain B feed, shared hiss-limiter cutoff
    bassMode,              // BASS MODE state, FX-loop exclusion, octave engines, pre-board work
    davodo,                // unused: the DAVODO synth plays at the pedal board's fixed step
    pedalBoard,            // the pedal board in its stored order (also the KEYS pedal pass)
    amp,                   // amp stage: built-in amps, capture amp, VIRIVU BX, ROVAVURAD
    cab,                   // cab A and cab B: mono in `mono`, may set `stereo` and fill `second`
    postCabVoicing,        // post-cab voicing and blends
    bassRecombine,         // the BASS MODE bands back in, and the bass amount pair for the time effects
    virivuUltra,           // VIRIVU BX ULTRA LO / ULTRA HI on the cabinet's one or two channels
    davodoBlend,           // the DAVODO synth blended after the cabinet
    fxLoop,                // the FX loop
                           // after the output channels are filled
    postSlots,             // flanger, tremolo, rotary, bit crusher in the stored post order
    dualRig,               // chain B and the A/B mix (chain A)
                           // KEYS path
    keysRotor,             // rotary speaker of the KEYS path (runs under the renderer's crossfade)
                           // global post stages, each under the renderer's on/off crossfade
    graphicEq,
    peakEq, // clear() runs every block while faded out: settings snap, no glide
    tenEq,
    doubler,
    delay,
    reverb,
    voiceLab,
    // output section
    practiceTools, // looper, practice player, metronome (chain A)
    count
};

// A stage of the chain. The renderer owns the order, the on/off crossfades of the post
// stages and the safety checks; a stage only processes its signal and keeps its state.
//
// Plugging a stage in: the processor owns the stage object and registers it once, before
// audio starts (VirnProcessor::connectRenderer is the place):
//     renderer.setStage(ChainPlace::cab, &cabStage);
// The renderer then prepares it with the chain, calls process() at its place in every
// normal pass, clear() / resetChain() / settle() where the chain needs them. What a stage
// reads besides the block comes from the renderer it is handed (block.renderer):
// sampleRate(), stageFade and stageFadeStep (the shared 15 ms fade table and step),
// input.cleanInputData() (the conditioned dry input), cabMatch (the output section's
// cab-match exchange), swapAllowed (capture hand-overs), dualMix and swapAllowedForB.
//
// The cab place in particular: process() receives the amp's mono output in block.mono
// (n samples, in place). A cab that makes the chain stereo writes the second channel into
// block.second and sets block.stereo; with block.stereo left false the main channel feeds
// both outputs. settle(Settle::fadedOut) is where the IR level match restarts after a
// requested fade, and resetChain() never touches IRs or designs.
class ChainStage
{
public:
    virtual ~ChainStage() = default;

    // prepareToPlay (message or host thread, never concurrent with rendering): size every
    // buffer here; nothing may allocate later.
    virtual void prepare(double sampleRate, int maxSubBlock) {}

    // Audio thread: process the block in place. Mono places work on block.mono, the cab
    // may fill block.second and set block.stereo, the others on block.work.
    virtual void process(ChainBlock& block) = 0;

    // Audio thread: KEYS mode has stopped the guitar chain. For a second the renderer plays it
    // silence through rest(), unheard, so that a stage holding what rang then (a capture's
    // memory, a shifter's or a delay line's) has let it go when the guitar comes back. A stage
    // with such memory plays the silent block here as any other; the rest stay still.
    virtual void rest(ChainBlock& block) {}

    // Audio thread: clear delay lines and filter memories. Called before a crossfaded post
    // stage fades in from silence, and by the safety resets.
    virtual void clear() {}

    // Audio thread: the chain reset puts level-dependent running state (gates, flanger,
    // amp filter memories) back to prepared, keeping designs and learned noise floors.
    virtual void resetChain() {}

    // Audio thread: the host has started playing or jumped. The chain reset clears what
    // belongs to the old position; a stage that also follows what the player is playing right
    // now keeps that.
    virtual void transportReset() { resetChain(); }

    // Audio thread: the output fade has reached silence after a requested cycle
    // (`fadedOut`), or is about to fade back in (`fadingIn`): restart loudness
    // measurements and level followers as the stage needs.
    enum class Settle
    {
        fadedOut,
        fadingIn
    };
    virtual void settle(Settle step) {}

    // Audio thread: the rig's legacy-effects flag changed (reverbs and doubler react).
    virtual void legacyEffectsChanged(bool legacy) {}
};

} // namespace virn
