#pragma once

// A real editor on a real processor, with pages that record what the editor offers them.
#include "processor/VirnProcessor.h"
#include "ui/editor/VirnEditor.h"

#include <memory>
#include <vector>

namespace virn::test
{

struct RecordingPage : ui::PlaceholderPage
{
    RecordingPage(EditorModel& p, ui::EditorServices& s, int i)
        : ui::PlaceholderPage(p, s, VirnEditor::tabNames[i]), index(i), chainB(p.chain().isChainB())
    {
    }

    bool fileDropped(const juce::File& file, juce::Point<int> at) override
    {
        offered.push_back({ file, at });
        return takes;
    }

    struct Offer
    {
        juce::File file;
        juce::Point<int> at;
    };
    const int index;
    const bool chainB;
    bool takes = false;
    std::vector<Offer> offered;
};

// Builds an editor whose pages are RecordingPages, kept in `pagesA` and `pagesB`.
struct RecordingEditor
{
    explicit RecordingEditor(VirnProcessor& processor)
        : editor(processor, [this](int index, EditorModel& chain, ui::EditorServices& services) {
              auto page = std::make_unique<RecordingPage>(chain, services, index);
              (chain.chain().isChainB() ? pagesB : pagesA).push_back(page.get());
              return page;
          })
    {
    }

    std::vector<RecordingPage*> pagesA, pagesB;
    VirnEditor editor;
};

// Sets a plain value on a chain's parameter: a processor or a FakeChain.
template <typename Chain> void setPlain(Chain& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

} // namespace virn::test
