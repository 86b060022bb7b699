/*
 * Renders a microphone and cabinet setting into an impulse response, so that playback needs no
 * extra filters for it. The work runs in double precision on a padded mono copy, in a fixed order:
 * cabinet load, speaker swap, distance, EQ, angle, end fade. Each stage is skipped when its
 * setting changes nothing. The untouched input is kept alongside, because the distance stage
 * matches its loudness to it.
 */
#include "engines/cab/ToneBaker.h"

#include "dsp/filters/ShelfDesign.h"
#include "engines/cab/CabLoadCurve.h"
#include "engines/cab/ResponseCurve.h"
#include "engines/cab/SpeakerVoicing.h"

#include <algorithm>
#include <cmath>

namespace virn
{

double micProximityFactor(int model) noexcept
{
    switch (model)
    {
    case 1:
        return 0.75;
    case 2:
    case 3:
    case 4:
        return 0.5;
    case 5:
        return 1.0;
    case 6:
        return 0.15;
    default:
        return 0.5;
    }
}

namespace
{
constexpr double pi = 3.141592653589793;

void runSections(std::vector<double>& x, std::vector<dsp::Biquad>& sections)
{
    // Running the whole buffer through one section after another equals a sample-by-sample
    // cascade, as each section starts from cleared state.
    for (auto& s : sections)
    {
        s.reset();
        for (auto& v : x)
            v = s.process(v);
    }
}

// The off-axis and distance high shelves share this shape: matched above rate/24.
dsp::Biquad highShelf(double fs, double nominal, double designFrequency, double gainDb, double slope)
{
    dsp::Biquad s;
    // Dividing by 40 instead of 20 gives the square root of the linear gain, the form the shelf
    // design takes.
    const double a = std::pow(10.0, gainDb / 40.0);
    dsp::designHighShelf(s, fs, designFrequency, a, dsp::shelfInvQ(a, slope),
                         nominal >= fs / 24.0 && std::abs(gainDb) > 1e-6);
    return s;
}

void applyDistance(std::vector<double>& work, const std::vector<double>& reference, double fs, const MicTone& tone)
{
    const double d = std::clamp<double>(tone.distance, 0.0, 12.0);
    const double dmm = 25.4 * d;
    // The reference is the 1 inch position: 25.4 + 55 = 80.4 mm. There fNow equals fRef and the
    // section below passes the signal unchanged.
    const double fRef = tone.proximity * 343.0 / (2.0 * pi * 0.0804);
    const double fNow = tone.proximity * 343.0 / (2.0 * pi * (55.0 + dmm) / 1000.0);
    std::vector<dsp::Biquad> sections;
    if (fRef > 0.5)
    {
        const double tz = std::tan(pi * std::min(fNow, 0.45 * fs) / fs);
        const double tp = std::tan(pi * std::min(fRef, 0.45 * fs) / fs);
        dsp::Biquad s;
        // Gain is tz / tp at the bottom and 1 at the top. At distance 0 that is about 80.4 / 55,
        // or +3.3 dB of bass; at 12 inches it is about -13 dB.
        s.b0 = (tz + 1.0) / (1.0 + tp);
        s.b1 = (tz - 1.0) / (1.0 + tp);
        s.b2 = 0.0;
        s.a1 = (tp - 1.0) / (1.0 + tp);
        s.a2 = 0.0;
        sections.push_back(s);
    }
    // Zero at 1 inch, where 25.4 + 10 = 35.4. At 2 inches it is 2.93 * log2(60.8 / 35.4), about
    // +2.3 dB.
    const double g = 2.93 * std::log2((std::max(dmm, 25.0) + 10.0) / 35.4);
    if (std::abs(g) > 1e-4)
    {
        const double f = std::min(6700.0, 0.49 * fs);
        sections.push_back(highShelf(fs, 6700.0, f, g, 0.6));
    }
    runSections(work, sections);
    // Matched against the untouched IR, so level changes left by the load and swap stages are
    // evened out here too. EQ and angle run later and keep theirs. A silent IR fails the test
    // below and is left unscaled.
    const double before = pinkWeightedPower(reference, fs);
    const double after = pinkWeightedPower(work, fs);
    if (before > 1e-30 && after > 1e-30)
    {
        const double k = std::sqrt(before / after);
        for (auto& v : work)
            v *= k;
    }
}

void applyAngle(std::vector<double>& work, double fs, float angle)
{
    const double theta = std::min<double>(angle, 90.0) * pi / 180.0;
    // Scaled so that 45 degrees gives 1 and the gains below apply in full. At 30 degrees i is
    // 0.48, making the shelf about -1.2 dB, while k falls to 0.09 and the dip nearly vanishes.
    const double s = std::sin(theta) / 0.7071067811865475;
    const double i = std::pow(s, 2.105), k = std::pow(s, 6.809);
    std::vector<dsp::Biquad> sections;

    const double j = std::min(0.4 * fs, 6500.0);
    const double f = j < 5.0 ? 5.0 : std::min(j, 0.49 * fs);
    sections.push_back(highShelf(fs, j, f, -2.553 * i, 0.8));

    dsp::Biquad peak;
    dsp::designPeakingBiquad(peak, fs, std::min(0.45 * fs, 11500.0), 1.5, -3.466 * i);
    sections.push_back(peak);

    dsp::Biquad dip;
    const double fd = std::min(4153.0, 0.49 * fs);
    const double gain = -0.34 * k;
    const double a = std::pow(10.0, gain / 40.0);
    // The matched design is tried for rates up to about 99.7 kHz; above that, at negligible gain,
    // or if it fails, the bilinear one fills the section.
    if (!(fs / 24.0 <= 4153.0 && std::abs(gain) > 1e-6
          && dsp::designMatchedBiquad(dip, fs, dsp::MatchedKind::general, { 1.0, a * fd, fd * fd }, fd, a)))
        dsp::designBilinearPeaking(dip, fs, fd, 1.0, gain);
    sections.push_back(dip);

    runSections(work, sections);
}
} // namespace

juce::AudioBuffer<float> bakeTone(const juce::AudioBuffer<float>& ir, double fs, const MicTone& tone)
{
    if (ir.getNumSamples() == 0 || ir.getNumChannels() == 0 || tone.isNeutral())
        return ir;

    const int n = ir.getNumSamples();
    const int pad = static_cast<int>(std::floor(0.04 * fs));
    const float* src = ir.getReadPointer(0);
    std::vector<double> reference(src, src + n);
    std::vector<double> work(reference);
    work.resize((size_t)(n + pad), 0.0);

    if (!tone.loadUnchanged())
    {
        CabLoadCurve::Inputs in;
        in.ampTapOhms = tone.ampTapOhms;
        in.cabOhms = tone.cabOhms;
        in.sourcePercent = tone.sourcePercent;
        in.otherCabOhms = tone.otherCabOhms;
        in.otherCabSpeaker = tone.otherCabSpeaker;
        in.seriesWiring = tone.seriesWiring;
        // The load is that of the speaker heard in the end: the swap target if there is one,
        // stored as code + 1, otherwise the IR's own. An unknown source counts as code 1, and a
        // pair is represented by its first speaker, so 1037 gives 1.
        if (tone.speakerTarget >= 1 && tone.speakerSource >= 0)
            in.speaker = tone.speakerTarget - 1;
        else if (tone.speakerSource < 0)
            in.speaker = 1;
        else if (tone.speakerSource <= 999)
            in.speaker = tone.speakerSource;
        else
            in.speaker = (tone.speakerSource - 1000) / 32;
        const CabLoadCurve curve(in);
        if (!curve.isFlat())
            applyResponseCurve(work, fs, [&curve](double f) { return curve(f); });
    }

    if (tone.hasSpeakerSwap())
        applySpeakerSwap(work, fs, tone.speakerSource, tone.speakerTarget - 1);

    if (std::abs(tone.distance - 1.0f) > 0.001f)
        applyDistance(work, reference, fs, tone);

    if (tone.eqOn && !tone.eqIsFlat())
    {
        std::vector<dsp::Biquad> eq;
        tone.designEq(fs, eq);
        runSections(work, eq);
    }

    if (tone.angle >= 0.05f)
        applyAngle(work, fs, tone.angle);

    // The last 10 ms ramp down to zero so the cut tail does not click. At 48 kHz a is 480: the
    // final sample is multiplied by 0 and the earliest faded one by 479/480.
    const int a = static_cast<int>(std::floor(0.01 * fs));
    const int fadeLength = std::min<int>(a, (int)work.size());
    for (int m = 0; m < fadeLength; ++m)
        work[work.size() - 1 - (size_t)m] *= static_cast<double>(m) / a;

    juce::AudioBuffer<float> out(1, (int)work.size());
    float* dst = out.getWritePointer(0);
    for (size_t i = 0; i < work.size(); ++i)
        dst[i] = static_cast<float>(work[i]);
    return out;
}

} // namespace virn
