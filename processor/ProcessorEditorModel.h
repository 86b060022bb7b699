#pragma once

#include "processor/interfaces/EditorModel.h"

namespace virn
{
class VirnProcessor;

// The editor model of one chain: its parameter tree and services, and the chain-level calls the
// pages make, forwarded to the processor. Built with the processor and gone with it.
class ProcessorEditorModel final : private ChainControls
{
public:
    explicit ProcessorEditorModel(VirnProcessor& chainToShow);

    EditorModel& model() noexcept { return editorModel; }

private:
    bool isChainB() const noexcept override;
    bool isStandaloneProgram() const override;
    void logEvent(const juce::String& text) override;
    double preparedSampleRate() const noexcept override;
    void applyParamsToDsp() override;
    void migrateRovavuradSession() override;
    SessionPaths sessionPaths() const override;
    void setPedalOrder(const PedalOrder& order) override;
    int getShimStyle() const override;
    void setShimStyle(int code) override;
    int getDoublerVersion() const override;
    void chooseDoublerVersion(int version) override;
    ShimmerStyleMemory& shimmerStyleMemory() override;
    RadioVoice& radioVoice() override;
    BoardReadings boardReadings() const override;
    const BlockStats& blockStats() const noexcept override;
    const PreparationStats& preparation() const noexcept override;
    const HostTransport& transport() const noexcept override;
    void setStatusLine(std::function<void(const juce::String&)> show) override;
    std::unique_ptr<EditorMemory>& editorMemory() noexcept override;

    VirnProcessor& chain;
    EditorModel editorModel;
};

} // namespace virn
