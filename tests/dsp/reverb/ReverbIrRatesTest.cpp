// The IR mode at every host rate and for responses recorded at several rates: the same response
// must play at the same level, with the same spectrum and the same length, whatever the rate of
// the host or of the file. The level is checked against the response convolved offline here.
#include "ReverbMeasure.h"

#include "dsp/reverb/ReverbEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

using virn::dsp::ReverbEngine;
using virn::dsp::ReverbSettings;
using virn::test::pi;

namespace
{
constexpr double toneHz[] = { 700.0, 1400.0, 2900.0 }; // on the response's partials

// One response in continuous time: three decaying partials. `tau` sets its length; the right
// channel of a stereo response decays a little faster and has its partials in another phase.
double response(double t, double tau, int channel)
{
    const double e = std::exp(-t / (channel == 0 ? tau : 0.8 * tau));
    const double p = 0.7 * channel;
    return e
           * (std::sin(2.0 * pi * 700.0 * t + p) + 0.6 * std::sin(2.0 * pi * 1400.0 * t + 0.5 + p)
              + 0.4 * std::sin(2.0 * pi * 2900.0 * t + 1.0 + p));
}

// The response as a file at `rate` would hold it: its samples scale with the sampling interval,
// so the recordings at every rate are the same filter. Cut where it is 100 dB down. A noisy
// response is decaying white noise over the file's whole band, like a recorded room.
juce::AudioBuffer<float> recorded(double rate, double tau, int channels, bool noisy)
{
    const int n = int(std::ceil(tau * std::log(1e5) * rate));
    juce::AudioBuffer<float> ir(channels, n);
    juce::Random random(7);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double t = double(i) / rate;
            ir.setSample(c, i,
                         noisy ? float((random.nextDouble() * 2.0 - 1.0) * std::exp(-t / tau))
                               : float(response(t, tau, c) * 20000.0 / rate));
        }
    return ir;
}

// The level the wet path should give a tone at `hz`: the response normalised as the engine does
// at 48 kHz (0.125 over the square root of its larger channel's energy, counted per second of
// sound as at 48 kHz), its spectrum at hz computed from the file's samples, the wet gain 0.8 and
// the tone filter at the host rate. The 90 Hz high-pass is flat at these tones.
double expectedGain(const juce::AudioBuffer<float>& ir, double fileRate, double hostRate, double hz, int channel,
                    float damp)
{
    double largest = 0.0;
    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        double e = 0.0;
        for (int i = 0; i < ir.getNumSamples(); ++i)
            e += double(ir.getSample(c, i)) * ir.getSample(c, i);
        largest = std::max(largest, e);
    }
    const double norm = 0.125 / std::sqrt(largest * fileRate / 48000.0);
    std::complex<double> h;
    for (int i = 0; i < ir.getNumSamples(); ++i)
        h += double(ir.getSample(channel, i)) * std::polar(1.0, -2.0 * pi * hz * double(i) / fileRate);
    const double a = std::exp(-2.0 * pi * (18000.0 - 16500.0 * (0.75 * damp + 0.15)) / hostRate);
    const std::complex<double> tone = (1.0 - a) / (1.0 - a * std::polar(1.0, -2.0 * pi * hz / hostRate));
    return std::abs(h) * norm * 0.8 * std::abs(tone);
}

double amplitudeAt(const std::vector<double>& x, double rate, double hz)
{
    std::complex<double> s;
    for (size_t i = 0; i < x.size(); ++i)
        s += x[i] * std::polar(1.0, -2.0 * pi * hz * double(i) / rate);
    return 2.0 * std::abs(s) / double(x.size());
}

struct Render
{
    double level[2][3] = {}; // wet amplitude of each tone, left and right
    double decay40 = 0.0;    // seconds for the left wet signal to fall 40 dB once the tones stop
};

// Plays the response at hostRate. With loadedAt, the response goes in while the engine runs at
// that rate, and the host then prepares it again at hostRate, as on a change of device rate.
Render play(const juce::AudioBuffer<float>& recording, double hostRate, double fileRate, double loadedAt = 0.0)
{
    constexpr int block = 256;
    auto engine = std::make_unique<ReverbEngine>();
    double rate = loadedAt > 0.0 ? loadedAt : hostRate;
    engine->prepare(rate, block);
    ReverbSettings s;
    s.algorithm = 4;
    s.mix = 1.0f;
    s.freeze = false;
    const double tau = double(recording.getNumSamples()) / fileRate / std::log(1e5);
    auto ir = recording;
    engine->postImpulseResponse(std::move(ir), fileRate, recording.getNumChannels() > 1);

    std::vector<float> l(block), r(block);
    long played = 0;
    std::vector<double> wetL, wetR;
    const auto run = [&](double seconds, bool tones, bool keep) {
        const long n = long(seconds * rate);
        for (long done = 0; done < n; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                double x = 0.0;
                if (tones)
                    for (double hz : toneHz)
                        x += 0.1 * std::sin(2.0 * pi * hz * double(played + i) / rate);
                l[size_t(i)] = r[size_t(i)] = float(x);
            }
            const std::vector<float> dry = l;
            float* ch[2] = { l.data(), r.data() };
            engine->processBlock(ch, 2, block, s);
            if (keep)
                for (int i = 0; i < block; ++i)
                {
                    wetL.push_back(double(l[size_t(i)]) - 0.5 * dry[size_t(i)]);
                    wetR.push_back(double(r[size_t(i)]) - 0.5 * dry[size_t(i)]);
                }
            played += block;
        }
    };
    // The convolution takes its response on its own loader thread: play until the wet path sounds.
    const auto waitForTheResponse = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        double heard = 0.0;
        while (heard < 1e-4 && std::chrono::steady_clock::now() < deadline)
        {
            run(0.05, true, false);
            wetL.clear();
            wetR.clear();
            // 20 ms into silence only the response's tail sounds: not the dry signal, nor the
            // unit response the convolution plays until the new one is in.
            run(0.025, false, true);
            const size_t from = size_t(0.02 * rate);
            heard = virn::test::rms(std::vector<float>(wetL.begin() + long(from), wetL.end()), 0, wetL.size() - from);
            std::this_thread::yield();
        }
        return heard >= 1e-4;
    };
    Render out;
    if (!waitForTheResponse())
        return out;
    if (loadedAt > 0.0)
    {
        rate = hostRate;
        played = 0;
        engine->prepare(rate, block);
        if (!waitForTheResponse())
            return out;
    }
    run(8.0 * tau + 0.1, true, false); // the tones settle through the whole response
    wetL.clear();
    wetR.clear();
    run(0.5, true, true);
    for (int t = 0; t < 3; ++t)
    {
        out.level[0][t] = amplitudeAt(wetL, hostRate, toneHz[t]);
        out.level[1][t] = amplitudeAt(wetR, hostRate, toneHz[t]);
    }
    double steady = 0.0;
    for (double v : wetL)
        steady += v * v;
    steady /= double(wetL.size());
    wetL.clear();
    wetR.clear();
    run(6.0 * tau + 0.05, false, true);
    const size_t window = size_t(0.005 * hostRate);
    for (size_t at = 0; at + window <= wetL.size(); at += window)
    {
        double e = 0.0;
        for (size_t i = at; i < at + window; ++i)
            e += wetL[i] * wetL[i];
        if (e / double(window) < steady * 1e-4)
        {
            out.decay40 = double(at) / hostRate;
            break;
        }
    }
    return out;
}
} // namespace

TEST(ReverbIrRates, TheSameResponsePlaysAtTheSameLevelAndLengthAtEveryHostAndFileRate)
{
    struct Kind
    {
        const char* name;
        double tau;
        int channels;
        bool noisy;
    };
    const Kind kinds[] = { { "short mono", 0.03, 1, false },
                           { "long stereo", 0.25, 2, false },
                           { "noisy stereo", 0.08, 2, true } };
    const double hostRates[] = { 48000.0, 44100.0, 88200.0, 96000.0, 192000.0 };
    const double fileRates[] = { 44100.0, 48000.0, 96000.0 };
    for (const auto& kind : kinds)
        for (double fileRate : fileRates)
        {
            const auto ir = recorded(fileRate, kind.tau, kind.channels, kind.noisy);
            double atHost48 = 0.0;
            for (double hostRate : hostRates)
            {
                SCOPED_TRACE(::testing::Message()
                             << kind.name << ", file " << fileRate << " Hz, host " << hostRate << " Hz");
                const auto got = play(ir, hostRate, fileRate);
                // A smooth response keeps its spectrum tone by tone. The framework's resampler is
                // not exact enough for that on a noisy one, whose spectrum is rough from one
                // frequency to the next: there the tones' power together keeps the level.
                double gotPower = 0.0, wantPower = 0.0;
                for (int c = 0; c < 2; ++c)
                    for (int t = 0; t < 3; ++t)
                    {
                        const double want =
                            expectedGain(ir, fileRate, hostRate, toneHz[t], kind.channels > 1 ? c : 0, 0.4f) * 0.1;
                        ASSERT_GT(got.level[c][t], 0.0);
                        gotPower += got.level[c][t] * got.level[c][t];
                        wantPower += want * want;
                        if (!kind.noisy)
                        {
                            EXPECT_NEAR(20.0 * std::log10(got.level[c][t] / want), 0.0, 0.25)
                                << "channel " << c << ", tone " << toneHz[t] << " Hz";
                        }
                    }
                EXPECT_NEAR(10.0 * std::log10(gotPower / wantPower), 0.0, kind.noisy ? 0.5 : 0.25);
                // An envelope e^(-t/tau) falls 40 dB in tau ln 100 (a noisy tail only roughly so),
                // and the same file's tail is as long at every host rate.
                const double fall = kind.tau * std::log(100.0);
                EXPECT_NEAR(got.decay40, fall, (kind.noisy ? 0.2 : 0.1) * fall + 0.006);
                if (hostRate == 48000.0)
                    atHost48 = got.decay40;
                else
                    EXPECT_NEAR(got.decay40, atHost48, 0.03 * fall + 0.011);
            }
        }
}

// The host changes the device rate with the response in: the convolution takes the response it
// keeps to the new rate, and it plays on at the level it had.
TEST(ReverbIrRates, ARateChangeAfterTheResponseIsInKeepsItsLevel)
{
    const auto ir = recorded(48000.0, 0.03, 2, false);
    const auto at48 = play(ir, 48000.0, 48000.0);
    ASSERT_GT(at48.level[0][1], 0.0);
    for (const auto& change :
         { std::pair { 48000.0, 96000.0 }, std::pair { 96000.0, 44100.0 }, std::pair { 44100.0, 192000.0 } })
    {
        SCOPED_TRACE(::testing::Message() << change.first << " Hz to " << change.second << " Hz");
        const auto got = play(ir, change.second, 48000.0, change.first);
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < 3; ++t)
            {
                ASSERT_GT(got.level[c][t], 0.0);
                EXPECT_NEAR(20.0 * std::log10(got.level[c][t] / at48.level[c][t]), 0.0, 0.25)
                    << "channel " << c << ", tone " << toneHz[t] << " Hz";
            }
    }
}
