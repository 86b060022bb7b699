/*
 * Gives the editor one chain's parameters and services, and passes the calls its pages make on to
 * that chain. The model object gets the services directly and reaches the rest through the private
 * control interface implemented here. No chain state is copied into this object, so the processor
 * must outlive it and the references it hands out.
 */
#include "processor/ProcessorEditorModel.h"

#include "processor/VirnProcessor.h"

namespace virn
{

// The chain reference is declared before the model, so it is already bound when the second
// initialiser asks it for its services. Passing *this works despite the private base because the
// conversion happens inside the class.
ProcessorEditorModel::ProcessorEditorModel(VirnProcessor& chainToShow)
    : chain(chainToShow), editorModel(chain.parameters, chain.captures(), chain.cabinets(), chain.rigs(),
                                      chain.practice(), chain.inputPanels(), chain.midi(), chain.rovavurad(), *this)
{
}

bool ProcessorEditorModel::isChainB() const noexcept { return chain.isChainBProcessor(); }

bool ProcessorEditorModel::isStandaloneProgram() const
{
    return chain.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void ProcessorEditorModel::logEvent(const juce::String& text) { chain.logEvent(text); }
double ProcessorEditorModel::preparedSampleRate() const noexcept { return chain.preparedSampleRate(); }
void ProcessorEditorModel::applyParamsToDsp() { chain.applyParamsToDsp(); }
void ProcessorEditorModel::migrateRovavuradSession() { chain.migrateRovavuradSession(); }
SessionPaths ProcessorEditorModel::sessionPaths() const { return chain.session().sessionPaths(); }
void ProcessorEditorModel::setPedalOrder(const PedalOrder& order) { chain.setPedalOrder(order); }
int ProcessorEditorModel::getShimStyle() const { return chain.getShimStyle(); }
void ProcessorEditorModel::setShimStyle(int code) { chain.setShimStyle(code); }
int ProcessorEditorModel::getDoublerVersion() const { return chain.getDoublerVersion(); }
void ProcessorEditorModel::chooseDoublerVersion(int version) { chain.chooseDoublerVersion(version); }
ShimmerStyleMemory& ProcessorEditorModel::shimmerStyleMemory() { return chain.shimmerStyleMemory; }
RadioVoice& ProcessorEditorModel::radioVoice() { return chain.radioVoice; }
// Returned by value, as a snapshot; the three getters below return references to the chain's live
// atomics, so two reads can differ.
BoardReadings ProcessorEditorModel::boardReadings() const { return chain.boardReadings(); }
const BlockStats& ProcessorEditorModel::blockStats() const noexcept { return chain.blockStats; }
const PreparationStats& ProcessorEditorModel::preparation() const noexcept { return chain.preparation; }
const HostTransport& ProcessorEditorModel::transport() const noexcept { return chain.transport; }

void ProcessorEditorModel::setStatusLine(std::function<void(const juce::String&)> show)
{
    chain.statusCallback = std::move(show);
}

// Hands out the chain's own pointer by reference, so a caller can fill or replace it while the
// chain keeps the ownership.
std::unique_ptr<EditorMemory>& ProcessorEditorModel::editorMemory() noexcept { return chain.editorMemory; }

} // namespace virn
