#pragma once

// Test doubles for the capture engine: a model family registered with the real loader, so
// that .nam files written by a test go the whole road (file, JSON, registry, build) and come
// out as models whose output the test can predict.
//
// Architecture "ScaleTestModel", config keys:
//   "gain"       output = input * gain (default 1)
//   "nan"        every output sample is NaN
//   "slimmable"  the model offers the size-change interface; full size plays gain, the
//                smallest size plays gain / 2
//   "empty"      the family builds no model at all
//   "failOnBuild" n: the n-th build since resetBuildCount() throws

#include "model/dsp.h"
#include "model/slimmable_model.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace fakes
{
inline std::atomic<int> liveModels { 0 };
inline std::atomic<int> destroyedOnWatchedThread { 0 };
inline std::atomic<std::thread::id> watchedThread {};

void registerScaleModel();
void resetBuildCount();

class ScaleModel : public nam::DSP
{
public:
    ScaleModel(float g, bool n, double rate);
    ~ScaleModel() override;
    void process(float** input, float** output, int numFrames) override;
    float gain;
    bool nan;
};

class SlimScaleModel : public ScaleModel, public nam::SlimmableModel
{
public:
    using ScaleModel::ScaleModel;
    void set_slim_value(double value) override { slim = value; }
    void prepare_slim_value(double) override { ++prepares; }
    std::vector<double> slim_breakpoints() const override { return { 0.0, 1.0 }; }
    void process(float** input, float** output, int numFrames) override;
    std::atomic<double> slim { 1.0 };
    std::atomic<int> prepares { 0 };
};

// Writes a .nam file for the fake family into folder and returns it.
juce::File writeScaleCapture(const juce::File& folder, const juce::String& fileName, const juce::String& configJson,
                             const juce::String& extraTopLevel = {}, const juce::String& version = "0.5.4");
} // namespace fakes
