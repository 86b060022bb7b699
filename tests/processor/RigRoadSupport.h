#pragma once

// A scratch home and user data folder for the rig-road tests, with the files a rig names
// written for real, and a few ways to look at a rig tree.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace virn::test
{

// HOME and VIRN_USER_DIR point into a fresh temporary folder for the fixture's life, so that
// neither the player's settings nor their captures take part.
struct ScratchUser
{
    ScratchUser()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("virn-rigroad")
                   .getChildFile(juce::Uuid().toString()))
    {
        root.getChildFile("user").createDirectory();
        keep("HOME", oldHome);
        keep("VIRN_USER_DIR", oldUser);
        setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv("VIRN_USER_DIR", root.getChildFile("user").getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchUser()
    {
        restore("HOME", oldHome);
        restore("VIRN_USER_DIR", oldUser);
        root.deleteRecursively();
    }

    // A short decaying mono IR written as a 24-bit WAV.
    juce::File wav(const juce::String& relative, int samples = 480) const
    {
        auto f = root.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> ir(1, samples);
        for (int i = 0; i < samples; ++i)
            ir.setSample(0, i, (i % 7 == 0 ? 0.5f : -0.2f) * std::exp(-float(i) / 60.0f));
        juce::WavAudioFormat format;
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 48000.0, 1, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer(ir, 0, samples);
        }
        return f;
    }

    juce::File junk(const juce::String& relative, const juce::String& text = "not audio at all") const
    {
        auto f = root.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
        return f;
    }

    juce::File root;

private:
    struct Saved
    {
        bool had = false;
        std::string value;
    };
    static void keep(const char* name, Saved& s)
    {
        if (const char* v = std::getenv(name))
        {
            s.had = true;
            s.value = v;
        }
    }
    static void restore(const char* name, const Saved& s)
    {
        if (s.had)
            setenv(name, s.value.c_str(), 1);
        else
            unsetenv(name);
    }
    Saved oldHome, oldUser;
};

inline juce::File testCapture()
{
    const juce::File configured(juce::String(VIRN_TESTDATA_DIR) + "/captures/pantheon-od1-bal-up-a1.nam");
    if (configured.existsAsFile())
        return configured;
    return juce::File(juce::String(VIRN_SOURCE_DIR) + "/../shared/testdata/captures/pantheon-od1-bal-up-a1.nam");
}

// The tree as XML text, as a rig file stores it.
inline juce::String rigText(const juce::ValueTree& rig) { return rig.toXmlString(); }

inline juce::ValueTree fromText(const juce::String& text)
{
    if (auto xml = juce::parseXML(text))
        return juce::ValueTree::fromXml(*xml);
    return {};
}

// Every parameter of the chain is a finite normalised value.
inline void expectSaneParameters(VirnProcessor& p, const juce::String& context)
{
    for (auto* raw : p.getParameters())
    {
        const float v = raw->getValue();
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << context << ": " << raw->getName(64) << " = " << v;
    }
}

// A plucked low chord, long enough for the cab and room IRs to ring out in the output.
inline std::vector<float> pluckedChord(double rate)
{
    std::vector<float> signal(size_t(rate * 0.75));
    const double notes[] = { 82.41, 123.47, 164.81 };
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = double(i) / rate;
        double v = 0.0;
        for (const double f : notes)
            v += std::sin(2.0 * juce::MathConstants<double>::pi * f * t);
        signal[i] = float(0.2 * v * std::exp(-3.0 * t));
    }
    return signal;
}

// A fresh player loaded with the rig plays the input: the modulation, delay and room of a used
// player would carry on from where they were.
inline std::vector<std::vector<float>> playRig(const juce::ValueTree& rig, const std::vector<float>& input,
                                               juce::String& problems)
{
    auto p = makePrepared(48000.0, 256);
    p->rigs().applyUserRig(problems, rig);
    if (!waitForRigFiles(*p))
        return {};
    playUntilOpen(*p, 256);
    return playMonoInput(*p, input, 256);
}

inline double largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    double worst = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            worst = std::max(worst, std::abs(double(a[c][i]) - double(b[c][i])));
    return worst;
}

inline double peakOf(const std::vector<std::vector<float>>& a)
{
    double worst = 0.0;
    for (const auto& channel : a)
        for (const float v : channel)
            worst = std::max(worst, std::abs(double(v)));
    return worst;
}

} // namespace virn::test
