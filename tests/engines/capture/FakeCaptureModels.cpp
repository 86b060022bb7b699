/*
 * Gives the real loader a model family whose output can be computed by hand. writeScaleCapture()
 * writes a file naming the family, the registered parser wraps its config, and create() turns that
 * into a plain or a slimmable model. The counters are shared by the whole process, so tests reset
 * them or compare with an earlier reading.
 */
#include "FakeCaptureModels.h"

#include "model/registry.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace fakes
{
namespace
{
std::atomic<int> builds { 0 };

class ScaleConfig : public nam::ModelConfig
{
public:
    explicit ScaleConfig(const nlohmann::json& c) : config(c) {}
    std::unique_ptr<nam::DSP> create(std::vector<float>, double rate) override
    {
        // Counted before the checks, so a build that throws or yields no model uses up a number
        // too. Numbers start at 1, so the default 0 matches no build; with failOnBuild 2 the first
        // build passes and the second throws.
        const int build = ++builds;
        if (config.value("failOnBuild", 0) == build)
            throw std::runtime_error("the fake family refused this build");
        if (config.value("empty", false))
            return nullptr;
        const float gain = config.value("gain", 1.0f);
        const bool nan = config.value("nan", false);
        if (config.value("slimmable", false))
            return std::make_unique<SlimScaleModel>(gain, nan, rate);
        return std::make_unique<ScaleModel>(gain, nan, rate);
    }
    nlohmann::json config;
};
} // namespace

void registerScaleModel()
{
    static std::once_flag once;
    // writeScaleCapture() comes here with each file, possibly from several threads, yet the parser
    // is registered once.
    std::call_once(once, [] {
        nam::register_config_parser("ScaleTestModel", [](const nlohmann::json& config, double) {
            return std::make_unique<ScaleConfig>(config);
        });
    });
}

void resetBuildCount() { builds = 0; }

ScaleModel::ScaleModel(float g, bool n, double rate) : nam::DSP(1, 1, rate), gain(g), nan(n) { ++liveModels; }

ScaleModel::~ScaleModel()
{
    --liveModels;
    // watchedThread starts as the id of no thread, so nothing is counted until a test sets it.
    if (std::this_thread::get_id() == watchedThread.load())
        ++destroyedOnWatchedThread;
}

void ScaleModel::process(float** input, float** output, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
        output[0][i] = nan ? std::numeric_limits<float>::quiet_NaN() : input[0][i] * gain;
}

void SlimScaleModel::process(float** input, float** output, int numFrames)
{
    // Read once per block, so a size change from another thread cannot split a block. 0.49 plays
    // half the gain, 0.5 the full gain.
    const float g = gain * (slim.load() < 0.5 ? 0.5f : 1.0f);
    for (int i = 0; i < numFrames; ++i)
        output[0][i] = input[0][i] * g;
}

juce::File writeScaleCapture(const juce::File& folder, const juce::String& fileName, const juce::String& configJson,
                             const juce::String& extraTopLevel, const juce::String& version)
{
    registerScaleModel();
    folder.createDirectory();
    auto file = folder.getChildFile(fileName);
    // Both JSON arguments are pasted in unescaped: configJson must be a complete object,
    // extraTopLevel bare key and value pairs without a leading comma.
    juce::String text = "{\"version\": \"" + version
                        + "\", \"architecture\": \"ScaleTestModel\", \"config\": " + configJson + ", \"weights\": []";
    if (extraTopLevel.isNotEmpty())
        text << ", " << extraTopLevel;
    text << "}";
    file.replaceWithText(text);
    return file;
}
} // namespace fakes
