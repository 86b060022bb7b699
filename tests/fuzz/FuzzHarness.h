#pragma once
// What every fuzz target shares. A target is one file in tests/fuzz/targets/ that defines
// virnFuzzOne (one input through one loader, called as the program calls it) and virnFuzzName
// (its corpus folder's name); it checks what the loader promises with fuzz::require. The same
// file builds as a libFuzzer target (clang, tests/fuzz/run-fuzz) and as a file runner
// `virn-fuzz-<name> FILE...` (FuzzHarness.cpp's main).
//
// Every input runs in a sandbox: HOME, TMPDIR, VIRN_USER_DIR and the XDG folders point into a
// folder of the process's own, made before the framework starts, so a loader that writes
// writes there and a target can see what it wrote.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>

// Defined by each target.
void virnFuzzOne(const uint8_t* data, size_t size);
extern const char* const virnFuzzName;

namespace virn::fuzz
{

// A loader broke its promise on the input.
struct BrokenPromise : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Throws BrokenPromise with `what` unless `holds`.
void require(bool holds, const juce::String& what);

// What the loader made of the input, printed by the file runner when VIRN_FUZZ_VERBOSE is set.
void note(const juce::String& outcome);

// The sandbox (the process's HOME) and a folder emptied before every input.
juce::File sandbox();
juce::File scratch();

// The input as that file (its folder made), or as a file of that name in the scratch folder.
juce::File writeFile(const juce::File& file, const uint8_t* data, size_t size);
juce::File writeInput(const uint8_t* data, size_t size, const juce::String& fileName);

// The input as text, as the program holds a text it read (see the definition).
juce::String textOf(const uint8_t* data, size_t size);

// The extension an audio loader would see for these bytes: by their magic, ".wav" otherwise.
juce::String audioExtensionFor(const uint8_t* data, size_t size);

// The most frames an uncompressed file of that many bytes can hold at `fileRate`, counted at
// `rate` (one byte a frame at least); a compressed file (FLAC, Ogg Vorbis, MP3) has no such bound:
// no limit.
double framesTheBytesCanHold(const uint8_t* data, size_t size, double fileRate, double rate);

// Every regular file below a folder, with its size and modification time.
using FileSnapshot = std::map<juce::String, std::pair<juce::int64, juce::int64>>;
FileSnapshot snapshot(const juce::File& root);

// Every file below `root` that is new or changed since `before` lies inside one of `allowed`
// and carries one of `extensions` (lower case, with the dot); anything else is a broken promise.
// The scratch folder and the temporary and cache folders (where the built-in content goes) are
// not looked at.
void requireWrittenOnlyIn(const FileSnapshot& before, const juce::File& root, const juce::Array<juce::File>& allowed,
                          const juce::StringArray& extensions);

// Every parameter of the processor holds a finite normalised value within [0, 1].
void requireParametersInRange(juce::AudioProcessor& processor, const juce::String& where);

// Every sample is finite.
void requireFinite(const juce::AudioBuffer<float>& buffer, const juce::String& what);

// The extensions a capture or audio file may be written under (what the loaders read).
juce::StringArray loadableExtensions();

} // namespace virn::fuzz
