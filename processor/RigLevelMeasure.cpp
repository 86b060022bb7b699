#include "processor/RigLevelMeasure.h"

#include "dsp/analysis/Bs1770Loudness.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"

#include <cmath>

namespace virn
{
namespace
{

constexpr double rate = dsp::TestPhrase::sampleRate;
constexpr int block = 128;
// The render runs this far below the rig's trim, so that no stage clips on a loud rig; the
// results are given back at the trim.
constexpr double measureHeadroomDb = 12.0;
constexpr float guitarTarget = -13.37f, bassTarget = -15.5f;
constexpr float peakCeiling = -1.5f, guitarRaisedPeakMargin = 5.2f;
constexpr float maxGainDb = 12.0f;
// A ROVAVURAD model load that has not finished by then is given up: a stand-in amp measured in
// its place would give the rig another amp's gain. As long as an offline render waits; the job
// that measures stops waiting as soon as it is told to stop.
constexpr double rovavuradWaitMs = 15.0 * 60000.0;

// A gain a hair under zero rounds to minus zero, which the status line would print as "+-0.0 dB".
float roundToHundredths(float v)
{
    const auto rounded = float(std::round(double(v) * 100.0) / 100.0);
    return rounded == 0.0f ? 0.0f : rounded;
}

} // namespace

float rigLevelGain(double loudness, float peak, bool bassPhrase)
{
    if (!(loudness > -58.0))
        return 0.0f;
    float g = (bassPhrase ? bassTarget : guitarTarget) - float(loudness);
    g = std::min(g, peakCeiling - peak);
    g = g < -maxGainDb ? -maxGainDb : std::min(g, maxGainDb);
    g = roundToHundredths(g);
    if (!bassPhrase && g > 0.0f)
        g = std::max(0.0f, std::min(g, peakCeiling - (peak + guitarRaisedPeakMargin)));
    return roundToHundredths(g);
}

float measureRigLevel(const juce::ValueTree& rig, double* loudnessOut, float* peakOut)
{
    const auto level = measureRigLevelChecked(rig);
    if (loudnessOut != nullptr)
        *loudnessOut = level.loudness;
    if (peakOut != nullptr)
        *peakOut = level.peak;
    return level.gainDb;
}

RigLevel measureRigLevelChecked(const juce::ValueTree& rig, const std::function<bool()>& stopRequested,
                                juce::ThreadPoolJob* job)
{
    const auto stopping = [&] { return (stopRequested && stopRequested()) || (job != nullptr && job->shouldExit()); };
    RigLevel level;
    const auto stopped = [&level] {
        level.failure = "the measurement was stopped";
        return level;
    };
    if (stopping())
        return stopped();
    auto processor = std::make_unique<VirnProcessor>(VirnProcessor::Headless { job });
    processor->setPlayConfigDetails(2, 2, rate, block);
    processor->prepareToPlay(rate, block);

    juce::String ignored;
    processor->rigs().applyRigTree(ignored, rig);
    auto& state = processor->parameters.state;
    state.setProperty("matchOn", false, nullptr);
    const double trim = rigNumber(state.getProperty("rigTrimDb", 0.0));
    state.setProperty("rigTrimDb", (std::isfinite(trim) ? trim : 0.0) - measureHeadroomDb, nullptr);
    processor->applyParamsToDsp();

    // The ROVAVURAD amp plays the built-in amp under it until its models have loaded on their own
    // thread, which this processor begins only when asked: the rig is measured as a player hears
    // it once they are in.
    if (auto* an = processor->parameters.getRawParameterValue("anOn"); an != nullptr && an->load() > 0.5f)
    {
        const double giveUpAt = juce::Time::getMillisecondCounterHiRes() + rovavuradWaitMs;
        while (!processor->rovavurad().waitForRovavuradModels(50))
        {
            if (stopping())
                return stopped();
            if (juce::Time::getMillisecondCounterHiRes() >= giveUpAt)
            {
                level.failure = "the ROVAVURAD models did not load";
                return level;
            }
        }
    }

    auto* bassOn = processor->parameters.getRawParameterValue("bassOn");
    auto* amp = processor->parameters.getRawParameterValue("ampModel");
    const bool bassPhrase = (bassOn != nullptr && bassOn->load() > 0.5f) || (amp != nullptr && int(amp->load()) == 4);
    const auto phrase = bassPhrase ? dsp::TestPhrase::bass() : dsp::TestPhrase::guitar();
    juce::AudioBuffer<float> input(2, int(phrase.size()));
    input.clear();
    input.copyFrom(0, 0, phrase.data(), int(phrase.size()));

    juce::AudioBuffer<float> result;
    // The render asks before its first block too.
    const bool rendered = OfflineRenderer::renderBlocks(*processor, input, input.getNumSamples(), block, result,
                                                        [&](int) { return !stopping(); });
    processor.reset();
    if (!rendered)
        return stopped();

    float p = 0.0f;
    bool finite = true;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < result.getNumSamples(); ++i)
        {
            const float v = result.getSample(ch, i);
            finite = finite && std::isfinite(v);
            p = std::max(p, std::abs(v));
        }
    if (!finite)
    {
        level.failure = "the rig rendered samples that are not finite";
        return level;
    }
    const double loudness = dsp::Bs1770Loudness::integrated(result.getArrayOfReadPointers(), 2, result.getNumSamples());
    if (loudness == dsp::Bs1770Loudness::silence || !(p > 0.0f))
    {
        level.failure = "the rig rendered silence";
        return level;
    }
    level.loudness = loudness + measureHeadroomDb;
    level.peak = std::max(20.0f * std::log10(p), -100.0f) + float(measureHeadroomDb);
    level.gainDb = rigLevelGain(level.loudness, level.peak, bassPhrase);
    level.measured = true;
    return level;
}

} // namespace virn
