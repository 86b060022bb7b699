// Every committed capture against the reference amp it was made of: a phrase from a seed that
// no training or validation signal used, rendered through the amp and through the capture on
// the model library, must match within the error-to-signal ratio of the quality bar.
#include "assets/generators/refamp/ReferenceAmp.h"
#include "assets/generators/refamp/ReferencePedal.h"
#include "assets/generators/refamp/WavFile.h"
#include "assets/generators/refamp/TrainingSignal.h"
#include "model/loader.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

using namespace virn::refamp;

namespace
{

const juce::File content = juce::File(VIRN_SOURCE_DIR).getChildFile("assets/content");

constexpr std::uint32_t checkSeed = 4242;
constexpr double checkSeconds = 6.0;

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

} // namespace

TEST(CaptureQuality, EveryCaptureMatchesItsReferenceAmpOnAnUnseenPhrase)
{
    const auto captures = committedCaptures();
    if (captures.empty())
        GTEST_SKIP() << "no capture is committed";
    for (const auto& c : captures)
    {
        SCOPED_TRACE(c.nam.getFileName().toStdString());
        ASSERT_TRUE(c.recipe.isObject()) << "every capture has its recipe beside it";
        const auto name = c.recipe["voicing"].toString().toStdString();
        const double gain = static_cast<double>(c.recipe["gain"]);
        std::vector<float> phrase, expected;
        if (const PedalVoicing* pedal = findPedal(name))
        {
            PedalVoicing p = *pedal;
            p.drive = gain;
            phrase = checkPhrase(checkSeconds, checkSeed, false);
            expected = ReferencePedal(p).render(phrase);
        }
        else
        {
            const Voicing* voicing = findVoicing(name);
            ASSERT_NE(voicing, nullptr);
            const Voicing v = withGain(*voicing, gain);
            phrase = checkPhrase(checkSeconds, checkSeed, v.bass);
            ReferenceAmp amp(v);
            if (!v.cabIr.empty())
            {
                std::vector<float> ir;
                int rate = 0;
                std::string error;
                ASSERT_TRUE(readWav(content.getChildFile("irs").getChildFile(v.cabIr).getFullPathName().toStdString(),
                                    ir, rate, error))
                    << error;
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
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->get_expected_sample_rate(), 48000.0);
        EXPECT_TRUE(model->has_input_level());
        EXPECT_TRUE(model->has_loudness());
        const auto got = runCapture(*model, phrase);

        // The first tenth of a second is the network filling its receptive field.
        double err = 0.0, sig = 0.0;
        for (std::size_t i = 4800; i < got.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(got[i]));
            err += (double(got[i]) - expected[i]) * (double(got[i]) - expected[i]);
            sig += double(expected[i]) * expected[i];
        }
        const double esr = err / sig;
        const double bar = bool(c.recipe["high_gain"]) ? 0.02 : 0.01;
        EXPECT_LE(esr, bar) << "ESR " << esr;
        std::printf("%s: ESR %.5f (bar %.2f)\n", c.nam.getFileName().toRawUTF8(), esr, bar);

        if (c.nam.getParentDirectory().getFileName() == "builtin")
        {
            EXPECT_NE(std::string(typeid(*model).name()).find("XlFastModel"), std::string::npos)
                << "built-in amps run on the XL fast path";
            EXPECT_LT(c.nam.getSize(), 400 * 1024);
        }
    }
}
