// Every modulation and pitch effect through the offline renderer behind virn-render, at host
// blocks of 1, 64, 512 and 8192 samples: finite output, and the same output at every block size
// where the effect's design does not depend on the block.
#include "processor/OfflineRenderer.h"
#include "tests/support/TestWalk.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;
// The start rig's own hand-overs (its amp and cabinet settling in over their fades) are taken at
// block boundaries (a block of 8192 takes the first one at 170 ms), so the start differs with the
// block whatever the effect.
constexpr double startRigSettled = 0.3;

// Decaying plucks of a guitar's low strings, no noise: the same on every run.
juce::AudioBuffer<float> plucks(int frames)
{
    juce::AudioBuffer<float> b(1, frames);
    const double notes[] = { 110.0, 146.83, 98.0 };
    for (int i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        const int k = int(t / 0.2) % 3;
        const double local = std::fmod(t, 0.2);
        b.setSample(0, i, float(0.4 * std::exp(-6.0 * local) * std::sin(2.0 * 3.14159265358979 * notes[k] * t)));
    }
    return b;
}

struct Effect
{
    const char* name;
    std::vector<std::pair<juce::String, float>> params;
    std::vector<std::pair<juce::String, juce::var>> props;
    bool blockIndependent;
    // The loop's slot fades change from 15 ms to 50 ms once the chain's fades have settled,
    // which happens at the end of the first sub-block, so the fade-in differs with the block.
    // Compare after it, within a tolerance: each loop pedal hears the fading output of the one
    // before it, and CEPHEID's 1.2 s followers remember that for a while (the difference halves
    // about every 50 ms; the louder the amp, the later it falls below the tolerance).
    double compareFromSeconds = 0.0;
    float tolerance = 1e-4f;
};

std::vector<Effect> effects()
{
    return {
        { "MAGNETAR", { { "mgOn", 1 } }, {}, true },
        { "MIRA", { { "miOn", 1 } }, {}, true },
        { "SPINAR", { { "sgOn", 1 }, { "sgFast", 1 } }, {}, true },
        { "STARDUST", { { "sdOn", 1 }, { "sdAA", 1 } }, {}, true },
        { "post order sd,sg,mi,mg",
          { { "mgOn", 1 }, { "miOn", 1 }, { "sgOn", 1 }, { "sdOn", 1 } },
          { { "postOrder", "sd,sg,mi,mg" } },
          true },
        { "KEYS rotor", { { "keysOn", 1 }, { "rtOn", 1 }, { "rtDrive", 0.5f } }, {}, false },
        { "VIRIVU", { { "quOn", 1 }, { "quSub", 1 } }, { { "quSubDrive", 0.3f }, { "quSubGrowl", 0.5f } }, true },
        { "CRESCENT", { { "ecOn", 1 }, { "ecScoop", 1 } }, {}, true },
        { "ORBIT CLASSIC", { { "orOn", 1 }, { "orVoice", 1 } }, {}, true },
        { "CEPHEID", { { "cpOn", 1 }, { "cpDeep", 1 } }, {}, true },
        { "REDSHIFT -1 OCT", { { "wmOn", 1 }, { "wmInterval", 2 }, { "wmTreadle", 1 } }, {}, true },
        { "REDSHIFT +1 OCT", { { "wmOn", 1 }, { "wmInterval", 0 }, { "wmTreadle", 1 }, { "wmHarmony", 1 } }, {}, true },
        { "FX loop",
          { { "fxLoop", 1 }, { "quOn", 1 }, { "ecOn", 1 }, { "orOn", 1 }, { "cpOn", 1 } },
          {},
          true,
          0.4,
          1e-3f },
        // The right phaser is steered toward its quarter-cycle offset once per block.
        { "FX loop, CRESCENT stereo", { { "fxLoop", 1 }, { "ecOn", 1 }, { "ecStereo", 1 } }, {}, false },
    };
}

// Where in the chain an effect plays: the post slots, the KEYS rotor, REDSHIFT's pitch stage, the
// FX loop or the pedal board. Each effect's own sound is tested with its stage; through the
// renderer a family walk plays one effect of each place.
juce::String placeOf(const Effect& effect)
{
    const auto on = [&](const char* id) {
        return std::any_of(effect.params.begin(), effect.params.end(), [id](const auto& p) { return p.first == id; });
    };
    if (on("fxLoop"))
        return "FX loop";
    if (on("keysOn"))
        return "KEYS";
    if (on("wmOn"))
        return "pitch";
    if (on("mgOn") || on("miOn") || on("sgOn") || on("sdOn"))
        return effect.props.empty() ? "post slot" : "post slots reordered";
    return "pedal board";
}

TEST(ModulationRender, EveryEffectIsFiniteAtEveryBlockSize)
{
    const auto input = plucks(int(0.6 * rate));
    const auto blocks = test::walk({ 1, 64, 512, 8192 }, test::blockFamily);
    const auto renderCount = blocks.size();
    for (const auto& effect : test::walk(effects(), placeOf))
    {
        std::vector<juce::AudioBuffer<float>> outputs(renderCount);
        std::vector<juce::String> errors(renderCount);
        // The renders are independent (each builds its own processor) and run side by side.
        std::vector<std::thread> renders;
        for (size_t k = 0; k < renderCount; ++k)
            renders.emplace_back([&, k] {
                OfflineRenderer::Settings s;
                s.blockSize = blocks[k];
                s.tailSeconds = 0.1;
                s.parameterValues = { { "gateOn", 0.0f }, { "cabOn", 0.0f } };
                for (const auto& p : effect.params)
                    s.parameterValues.push_back(p);
                s.rigProperties = { { "harmWarmth", 0 }, { "rigTrimDb", 0 }, { "lrTrim", 0 } };
                for (const auto& p : effect.props)
                    s.rigProperties.push_back(p);
                errors[k] = OfflineRenderer::render(input, rate, s, outputs[k]);
            });
        for (auto& render : renders)
            render.join();
        for (size_t k = 0; k < renderCount; ++k)
        {
            ASSERT_EQ(errors[k], "") << effect.name;
            double energy = 0.0;
            for (int ch = 0; ch < outputs[k].getNumChannels(); ++ch)
                for (int i = 0; i < outputs[k].getNumSamples(); ++i)
                {
                    const float v = outputs[k].getSample(ch, i);
                    ASSERT_TRUE(std::isfinite(v)) << effect.name << " block " << blocks[k] << " at " << i;
                    energy += double(v) * v;
                }
            EXPECT_GT(energy, 1.0) << effect.name << " block " << blocks[k];
        }
        if (!effect.blockIndependent)
            continue;
        for (size_t k = 1; k < renderCount; ++k)
        {
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = int(std::max(effect.compareFromSeconds, startRigSettled) * rate);
                     i < outputs[0].getNumSamples(); ++i)
                    worst = std::max(worst, std::abs(outputs[k].getSample(ch, i) - outputs[0].getSample(ch, i)));
            EXPECT_LT(worst, effect.tolerance) << effect.name << ": block " << blocks[k] << " against block 1";
        }
    }
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{

// The command-line tool itself, with every post slot, the FX loop and REDSHIFT on.
TEST(ModulationRender, VirnRenderPlaysTheWholeFamilyAtEveryBlockSize)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto in = folder.getChildFile("in.wav");
    test::writeWav(in, plucks(int(0.4 * rate)));
    for (int block : test::walk({ 1, 64, 512, 8192 }, test::blockFamily))
    {
        const auto out = folder.getChildFile("out" + juce::String(block) + ".wav");
        juce::StringArray command { tool.getFullPathName(), in.getFullPathName(), out.getFullPathName(), "--block",
                                    juce::String(block) };
        for (const char* id : { "mgOn", "miOn", "sgOn", "sdOn", "fxLoop", "quOn", "ecOn", "orOn", "cpOn", "wmOn" })
            command.addArray({ "--set", juce::String(id) + "=1" });
        command.addArray({ "--set", "wmTreadle=0.5", "--prop", "quSubGrowl=0.5" });
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(command));
        const auto log = child.readAllProcessOutput();
        ASSERT_TRUE(child.waitForProcessToFinish(120000));
        ASSERT_EQ(child.getExitCode(), 0u) << log;
        const auto y = test::readWav(out);
        ASSERT_GT(y.getNumSamples(), 0) << block;
        for (int ch = 0; ch < y.getNumChannels(); ++ch)
            for (int i = 0; i < y.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(y.getSample(ch, i))) << block << " " << i;
        EXPECT_GT(y.getRMSLevel(0, 0, y.getNumSamples()), 1e-3f) << block;
    }
    folder.deleteRecursively();
}

} // namespace
} // namespace virn
