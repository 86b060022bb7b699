#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace virn::test
{

// The real-world capture the tests play (an overdrive pedal, WaveNet standard) in the shared
// test data beside the repository; a test skips what needs it when the file is missing.
inline juce::File realTestCapture()
{
    return juce::File(VIRN_TESTDATA_DIR).getChildFile("captures/pantheon-od1-bal-up-a1.nam");
}

// A small, valid Linear capture (.nam) written by the test: an FIR of the given taps at 48 kHz,
// with optional metadata members (JSON text without braces, e.g. "\"loudness\": -18").
inline juce::File writeLinearCapture(const juce::File& dir, const juce::String& name, const std::vector<float>& taps,
                                     const juce::String& metadata = {})
{
    juce::StringArray weights;
    for (float w : taps)
        weights.add(juce::String(w, 9));
    const auto text = "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": "
                      + juce::String(int(taps.size())) + ", \"bias\": false}, \"weights\": ["
                      + weights.joinIntoString(", ") + "], \"sample_rate\": 48000, \"metadata\": {" + metadata + "}}";
    auto file = dir.getChildFile(name);
    file.replaceWithText(text);
    return file;
}

// A folder for generated captures; its name keeps clear of the developer test-model rule.
struct CaptureFolder
{
    juce::File dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("virn-amp-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    CaptureFolder() { dir.createDirectory(); }
    ~CaptureFolder() { dir.deleteRecursively(); }
};

} // namespace virn::test
