#include "app/Vst3BlockAdapter.h"
#include "processor/EditorFactory.h"
#include "processor/VirnProcessor.h"

namespace
{
// Chain A as the deliverables build it: the VST3 wrapper finds the block adapter through the
// framework's client extensions; the standalone program never asks for it.
class PluginProcessor final : public virn::VirnProcessor, public juce::VST3ClientExtensions
{
public:
    PluginProcessor() : virn::VirnProcessor(false) {}

    int32_t queryIAudioProcessor(const Steinberg::TUID iid, void** obj) override { return adapter.query(iid, obj); }

private:
    virn::Vst3BlockAdapter adapter { *this };
};
} // namespace

// The framework's wrappers (VST3 and standalone) call this to build chain A: the deliverables
// show the interface's editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    virn::installEditorFactory(&virn::createVirnEditor);
    return new PluginProcessor();
}
