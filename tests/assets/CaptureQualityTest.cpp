// Every committed capture against the reference amp it was made of: phrases from seeds that
// no training or validation signal used, rendered through the amp and through the capture on
// the model library, must match within the error-to-signal ratio of the quality bar.
#include "assets/generators/refamp/ReferenceAmp.h"
#include "assets/generators/refamp/ReferencePedal.h"
#include "assets/generators/refamp/TrainingSignal.h"
#include "assets/generators/refamp/WavFile.h"
#include "model/loader.h"
#include "tests/support/TestWalk.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>
#include <typeinfo>

using namespace virn::refamp;

namespace
{

const juce::File content = juce::File(VIRN_SOURCE_DIR).getChildFile("assets/content");

constexpr std::uint32_t checkSeed = 4242;
constexpr double checkSeconds = 6.0;
// The playing family (soft and hard picking, palm mutes, ringing chords, slides, bends; slap and
// fingerstyle on a bass) from a seed no training or validation run draws on.
constexpr std::uint32_t playingSeed = 5151;
constexpr double playingSeconds = 8.0;

enum class Phrase
{
    even,
    playing
};

std::vector<float> phraseFor(Phrase which, bool bass)
{
    return which == Phrase::even ? checkPhrase(checkSeconds, checkSeed, bass)
                                 : playingPhrase(playingSeconds, playingSeed, bass);
}

struct Capture
{
    juce::File nam;
    juce::var recipe;
};

std::vector<Capture> committedCaptures()
{
    std::vector<Capture> all;
    for (const char* folder : { "builtin", "captures", "rovavurad" })
        for (const auto& f : content.getChildFile(folder).findChildFiles(juce::File::findFiles, false, "*.nam"))
            all.push_back({ f, juce::JSON::parse(f.getSiblingFile(f.getFileNameWithoutExtension() + ".recipe.json")) });
    return all;
}

std::vector<float> runCapture(nam::DSP& model, const std::vector<float>& in)
{
    constexpr int block = 512;
    model.reset_and_warm_up(48000.0, block);
    std::vector<float> out(in.size());
    for (std::size_t at = 0; at < in.size(); at += block)
    {
        const int n = static_cast<int>(std::min<std::size_t>(block, in.size() - at));
        float* input = const_cast<float*>(in.data() + at);
        float* output = out.data() + at;
        model.process(&input, &output, n);
    }
    return out;
}

// What one capture's check found: a failure to set it up, or its error against the amp.
struct Outcome
{
    std::string problem;
    double esr = 0.0;
    bool xlFast = false;
};

Outcome checkCapture(const Capture& c, Phrase which)
{
    Outcome o;
    if (!c.recipe.isObject())
        return { "every capture has its recipe beside it" };
    const auto name = c.recipe["voicing"].toString().toStdString();
    const double gain = static_cast<double>(c.recipe["gain"]);
    std::vector<float> phrase, expected;
    if (const PedalVoicing* pedal = findPedal(name))
    {
        PedalVoicing p = *pedal;
        p.drive = gain;
        phrase = phraseFor(which, false);
        expected = ReferencePedal(p).render(phrase);
    }
    else
    {
        const Voicing* voicing = findVoicing(name);
        if (voicing == nullptr)
            return { "no reference voicing \"" + name + "\"" };
        const Voicing v = withGain(*voicing, gain);
        phrase = phraseFor(which, v.bass);
        ReferenceAmp amp(v);
        if (!v.cabIr.empty())
        {
            std::vector<float> ir;
            int rate = 0;
            std::string error;
            if (!readWav(content.getChildFile("irs").getChildFile(v.cabIr).getFullPathName().toStdString(), ir, rate,
                         error))
                return { "cabinet IR: " + error };
            amp.setCabinet(std::move(ir));
        }
        expected = amp.render(phrase);
    }

    // A capture whose output the generator scaled is held against the amp scaled alike.
    if (c.recipe.hasProperty("output_trim_db"))
    {
        const float trim = static_cast<float>(std::pow(10.0, double(c.recipe["output_trim_db"]) / 20.0));
        for (auto& v : expected)
            v *= trim;
    }

    auto model = nam::load_model_file(c.nam.getFullPathName().toStdString(), 0);
    if (model == nullptr)
        return { "does not load" };
    if (model->get_expected_sample_rate() != 48000.0 || !model->has_input_level() || !model->has_loudness())
        return { "lacks its rate, input level or loudness" };
    o.xlFast = std::string(typeid(*model).name()).find("XlFastModel") != std::string::npos;
    const auto got = runCapture(*model, phrase);

    // The first tenth of a second is the network filling its receptive field.
    double err = 0.0, sig = 0.0;
    for (std::size_t i = 4800; i < got.size(); ++i)
    {
        if (!std::isfinite(got[i]))
            return { "renders a non-finite sample" };
        err += (double(got[i]) - expected[i]) * (double(got[i]) - expected[i]);
        sig += double(expected[i]) * expected[i];
    }
    o.esr = err / sig;
    return o;
}

} // namespace

namespace
{
// What a capture is, as far as the check's roads go: where it is kept (the built-in amps run on
// the fast path), a pedal or an amp, a bass amp (the bass phrase), a full rig with its cabinet,
// and the size of its network.
std::tuple<juce::String, bool, bool, bool, int> captureKind(const Capture& c)
{
    const auto voicing = c.recipe["voicing"].toString().toStdString();
    const Voicing* amp = findPedal(voicing) == nullptr ? findVoicing(voicing) : nullptr;
    return { c.nam.getParentDirectory().getFileName(), bool(c.recipe["pedal"]), amp != nullptr && amp->bass,
             c.recipe["cab_ir"].toString().isNotEmpty(), int(c.recipe["shape"]["layers"][0]["channels"]) };
}
} // namespace

// Captures still training towards their bar on the playing family, each with the figure it
// reached: it must not fall behind that while it trains, and leaves the list once it is at its bar.
juce::var stillTraining()
{
    return juce::JSON::parse(
        juce::File(VIRN_SOURCE_DIR).getChildFile("assets/generators/captures/still-training.json"));
}

// The captures are checked side by side: the reference amp is slow by design, and the set grows.
TEST(CaptureQuality, EveryCaptureMatchesItsReferenceAmpOnUnseenPhrases)
{
    const auto captures = virn::test::walk(committedCaptures(), captureKind);
    if (captures.empty())
        GTEST_SKIP() << "no capture is committed";
    const auto training = stillTraining();
    ASSERT_TRUE(training.isObject()) << "still-training.json reads as an object";
    std::vector<Outcome> even(captures.size()), played(captures.size());
    std::atomic<std::size_t> next { 0 };
    std::vector<std::thread> workers(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
    for (auto& w : workers)
        w = std::thread([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < 2 * captures.size();)
            {
                const auto k = i / 2;
                (i % 2 == 0 ? even[k] : played[k]) =
                    checkCapture(captures[k], i % 2 == 0 ? Phrase::even : Phrase::playing);
            }
        });
    for (auto& w : workers)
        w.join();

    for (std::size_t i = 0; i < captures.size(); ++i)
    {
        const auto& c = captures[i];
        const auto name = c.nam.getFileName();
        SCOPED_TRACE(name.toStdString());
        if (!even[i].problem.empty() || !played[i].problem.empty())
        {
            ADD_FAILURE() << even[i].problem << played[i].problem;
            continue;
        }
        const double bar = bool(c.recipe["high_gain"]) ? 0.02 : 0.01;
        EXPECT_LE(even[i].esr, bar) << "ESR " << even[i].esr;
        const auto entry = training[juce::Identifier(name)];
        if (entry.isVoid())
        {
            EXPECT_LE(played[i].esr, bar) << "ESR " << played[i].esr << " on the playing family";
        }
        else
        {
            const double reached = double(entry["playing_esr"]);
            EXPECT_LE(played[i].esr, reached * 1.05)
                << "ESR " << played[i].esr << " fell behind the " << reached << " it had reached";
            EXPECT_GT(played[i].esr, bar) << "at its bar on the playing family: off the still-training list";
        }
        std::printf("%s: ESR %.5f even, %.5f playing%s (bar %.2f)\n", name.toRawUTF8(), even[i].esr, played[i].esr,
                    entry.isVoid() ? "" : ", still training", bar);
        if (c.nam.getParentDirectory().getFileName() == "builtin")
        {
            EXPECT_TRUE(even[i].xlFast) << "built-in amps run on the XL fast path";
            EXPECT_LT(c.nam.getSize(), 400 * 1024);
        }
    }
}
