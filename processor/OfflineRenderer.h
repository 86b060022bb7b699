#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace virn
{

class VirnProcessor;

// Runs audio through a real chain A with no editor, at a fixed block size, exactly as a host
// would: prepare once, then one processBlock per block with an empty MIDI buffer. The same input
// and settings always give the same output, sample for sample. Message thread (it builds a
// processor); the rendering itself runs on the calling thread.
class OfflineRenderer
{
public:
    struct Settings
    {
        int blockSize = 512;
        double sampleRate = 0.0;                                           // 0: the input's own rate
        double tailSeconds = 0.0;                                          // silence rendered after the input
        std::vector<std::pair<juce::String, float>> parameterValues;       // ID, plain value
        std::vector<std::pair<juce::String, float>> chainBParameterValues; // the same for chain B
        std::vector<std::pair<juce::String, juce::var>> rigProperties;     // rig-state property, value

        // Cabinet IR files: loaded before preparing (atSeconds <= 0) or while the audio
        // plays, between the blocks at that time.
        struct CabIr
        {
            double atSeconds = 0.0;
            int cabinet = 0; // 0 cab A, 1 cab B
            int mic = 0;     // 0 or 1
            juce::File file;
        };
        std::vector<CabIr> cabIrs;

        // An amp capture (.nam) loaded into the amp capture slot before preparing, through
        // the processor's capture service, which also selects the CAPTURE amp (a --set of
        // ampModel still wins). Empty: none.
        juce::File capture;

        // A rig applied first, before everything above: a rig file (.virnrig), or a factory
        // rig by its name. What the load reports (missing files, factory content that is not
        // installed) goes to `notice`; a file that holds no rig is an error.
        juce::File rigFile;
        juce::String factoryRig;
        std::function<void(const juce::String&)> notice;
    };

    // Parses "[b]N=path" or "T:[b]N=path" (mic N of cab A, or of cab B with "b"); false for
    // anything else.
    static bool parseCabIr(const juce::String& text, bool timed, Settings::CabIr& out);

    // Renders input (1 or 2 channels at inputRate) into a stereo output at the processing rate.
    // Returns an error text, empty on success; output is left empty on failure.
    static juce::String render(const juce::AudioBuffer<float>& input, double inputRate, const Settings& settings,
                               juce::AudioBuffer<float>& output);

    // Reads a WAV (or AIFF/FLAC) file, renders it and writes a WAV file of the given bit depth
    // (16, 24 or 32 = float). Nothing is written when anything fails; returns the error text.
    static juce::String renderFile(const juce::File& in, const juce::File& out, const Settings& settings,
                                   int bitsPerSample = 32);

    // The generated test phrases as input: "@guitar" or "@bass" (mono, 48 kHz, 16 s); false
    // for any other name.
    static bool generatedInput(const juce::String& name, juce::AudioBuffer<float>& out, double& rate);

    // The render loop every offline render shares (virn-render, the loudness measurement):
    // blocks of at most `block` samples of `source` (1 or 2 channels, zeros past its end) through
    // a prepared headless processor into the stereo `output` of `frames` samples; the work the
    // message loop would do is delivered on this thread between blocks. `beforeBlock` (may be
    // empty) gets each block's start and ends the render early by returning false.
    static bool renderBlocks(VirnProcessor& processor, const juce::AudioBuffer<float>& source, int frames, int block,
                             juce::AudioBuffer<float>& output, const std::function<bool(int)>& beforeBlock = {});

    // Renders an input already in memory and writes it as renderFile does.
    static juce::String renderToFile(const juce::AudioBuffer<float>& input, double inputRate, const juce::File& out,
                                     const Settings& settings, int bitsPerSample = 32);

    // Parses "id=value" into its parts; false for anything else.
    static bool parseAssignment(const juce::String& text, juce::String& id, float& value);
};

} // namespace virn
