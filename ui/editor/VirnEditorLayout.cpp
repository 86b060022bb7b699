/*
 * Decides which pages show, where and at what scale. selectPage and selectDualView store a choice
 * and then run layoutPages, which first puts the pages back to the plain single-chain state and
 * then applies the dual view, so that no transform or visibility is left over from the layout
 * before. The frame and hover helpers ask the editor whether both halves are showing: one draws
 * the frame round them, the other puts the chain's current value into a slider's tooltip and opens
 * one half at full size on a double click.
 */
#include "processor/VirnProcessor.h"
#include "ui/editor/DualMixer.h"
#include "ui/editor/DualViewText.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/TunerPanel.h"

namespace virn
{

void VirnEditor::selectPage(ui::Page page)
{
    currentPage = page;
    const int shown = ui::pageIndex(page);
    for (int j = 0; j < pages.size(); ++j)
    {
        pages[j]->setVisible(j == shown);
        // Without a notification the tab only changes its look; its listeners do not take a page
        // chosen from code for a click.
        pageTabs[j]->setToggleState(j == shown, juce::dontSendNotification);
    }
    pages[shown]->pollState();
    layoutPages();
}

void VirnEditor::selectDualView(ui::DualView view)
{
    dualView = view;
    layoutPages();
}

void VirnEditor::layoutPages()
{
    // The chain B pages are indexed by page number further down, so the parameter alone is not
    // enough: until three of them exist, the editor keeps the single layout.
    dualShown = rawParam("dualOn") > 0.5f && pagesB.size() == 3;
    for (int i = 0; i < 3; ++i)
        if (auto* b = viewButtons[size_t(i)])
        {
            b->setVisible(dualShown);
            b->setToggleState(ui::dualViewIndex(dualView) == i, juce::dontSendNotification);
        }
    // The update pill sits where the view buttons do: it stands aside while they show, whichever
    // view or page this layout ends on.
    refreshUpdatePill();
    for (auto* page : pages)
        page->setTransform({});
    for (auto* page : pagesB)
    {
        page->setVisible(false);
        page->setTransform({});
    }
    paneA.setVisible(false);
    paneB.setVisible(false);
    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setVisible(i == ui::pageIndex(currentPage));
    if (dualFrame != nullptr)
    {
        dualFrame->setBounds(0, 0, ui::canvasWidth, logicalHeight);
        dualFrame->repaint();
    }
    if (tunerPanel != nullptr)
        tunerPanel->setTopLeftPosition((1280 - tunerPanel->getWidth()) / 2, 254);
    if (dualMixer != nullptr)
        dualMixer->setVisible(false);
    // The bounds are the full design size in the half-size view too. There the transform alone
    // does the shrinking, so a page's inner layout stays the same.
    for (auto* page : pages)
        page->setBounds(0, ui::pageTop, ui::PageBase::designWidth, ui::PageBase::designHeight);

    // By now chain A's page stands alone at full size. The returns from here on rely on that:
    // single mode, a page without a chain B twin and the chain A view need nothing more.
    if (!dualShown || !ui::hasChainBPage(currentPage))
        return;
    auto* a = pages[ui::pageIndex(currentPage)];
    auto* b = pagesB[ui::pageIndex(currentPage)];
    if (dualView == ui::DualView::chainA)
        return;
    if (dualView == ui::DualView::chainB)
    {
        a->setVisible(false);
        b->setVisible(true);
        return;
    }
    a->setVisible(true);
    b->setVisible(true);
    a->setTransform(ui::dualHalfTransform(false));
    b->setTransform(ui::dualHalfTransform(true));
    if (dualMixer != nullptr)
    {
        dualMixer->setBounds(0, 490, 1280, 334);
        dualMixer->setVisible(true);
        dualMixer->ampNameA = ui::dualAmpName(rawParam("ampModel"));
        if (auto* chainB = processorRef.getChainB())
            if (auto* v = chainB->parameters.getRawParameterValue("ampModel"))
                dualMixer->ampNameB = ui::dualAmpName(v->load());
        dualMixer->repaint();
    }
}

void VirnEditor::DualFrame::paint(juce::Graphics& g)
{
    auto& e = editor;
    if (!e.sideBySideShown())
        return;
    const juce::Rectangle<float> halves[] = { { 0, 104, 640, 382 }, { 640, 104, 640, 382 } };
    for (int side = 0; side < 2; ++side)
    {
        const auto* chain = side == 0 ? &e.processorRef : e.processorRef.getChainB();
        // Model 0 stands in when the chain or its parameter is missing, so the half still gets a
        // colour and a label.
        float model = 0.0f;
        if (chain != nullptr)
            if (auto* v = chain->parameters.getRawParameterValue("ampModel"))
                model = v->load();
        const int m = int(model);
        const auto colour = ui::ampFaceColour(m);
        const auto& half = halves[side];
        // withAlpha takes either a float from 0 to 1 or a uint8 from 0 to 255. The cast picks the
        // second; a plain int would be ambiguous.
        g.setColour(colour.withAlpha(juce::uint8(0x47)));
        g.drawRoundedRectangle(half.reduced(6.0f, 2.0f), 6.0f, 1.0f);
        const juce::String label = juce::String("AMP ") + (side == 0 ? "A" : "B") + "  "
                                   + juce::String::fromUTF8("\xc2\xb7") + "  "
                                   + (m == 3 ? juce::String("CAPTURE") : ui::dualAmpName(model));
        g.setColour(colour.withAlpha(juce::uint8(0xe6)));
        g.fillEllipse(half.getX() + 18.0f, half.getY() + 10.0f, 6.0f, 6.0f);
        // Moves a channel a fifth of the way to white, so that dark amp colours stay readable as
        // text: 0 becomes 51, 255 stays 255.
        auto lift = [](juce::uint8 c) { return juce::uint8(int(255.0 - 0.8 * (255.0 - c))); };
        g.setColour(
            juce::Colour(lift(colour.getRed()), lift(colour.getGreen()), lift(colour.getBlue()), colour.getAlpha()));
        g.setFont(juce::Font(12.5f, juce::Font::bold));
        g.drawText(label, int(half.getX()) + 32, int(half.getY()) + 5, 386, 16, juce::Justification::centredLeft, true);
    }
    const float y0 = halves[0].getY() + 8.0f, y1 = halves[0].getBottom() - 8.0f;
    // Six strips on the same centre line, widest first, make a glow round a bright core: alpha is
    // 0.03 at 6 pixels, 0.09 at 2 and 0.75 at 1. The gradient fades each strip out over the top
    // and bottom 15 percent.
    for (int w = 6; w >= 1; --w)
    {
        const float a = w == 1 ? 0.75f : 0.18f / float(w);
        const auto opaque = juce::Colours::white.withAlpha(juce::uint8(juce::roundToInt(255.0f * a)));
        juce::ColourGradient gradient(juce::Colours::white.withAlpha(0.0f), 0.0f, y0,
                                      juce::Colours::white.withAlpha(0.0f), 0.0f, y1, false);
        gradient.addColour(0.15, opaque);
        gradient.addColour(0.85, opaque);
        g.setGradientFill(gradient);
        g.fillRect(640.0f - float(w) / 2.0f, y0, float(w), y1 - y0);
    }
}

void VirnEditor::DualHover::mouseEnter(const juce::MouseEvent& event)
{
    auto* slider = dynamic_cast<juce::Slider*>(event.eventComponent);
    if (slider == nullptr)
        return;
    auto& props = slider->getProperties();
    // The slider's own tip is saved once, before the first overwrite. Without it, the next hover
    // would read back the combined tip and wrap it again.
    if (!props.contains("tip0"))
        props.set("tip0", slider->getTooltip());
    const auto ownTip = props["tip0"].toString();
    if (!editor.sideBySideShown())
    {
        slider->setTooltip(ownTip);
        return;
    }
    juce::String value;
    const VirnProcessor* chain = isChainB ? editor.processorRef.getChainB() : &editor.processorRef;
    if (chain != nullptr)
        if (auto* parameter = chain->parameters.getParameter(props["pid"].toString()))
            value = parameter->getCurrentValueAsText();
    if (value.isEmpty())
        value = slider->getTextFromValue(slider->getValue());
    value = ui::tidyHoverValue(value, { slider->getMinimum(), slider->getMaximum() });
    slider->setTooltip(ui::dualHoverTip(isChainB, ownTip, slider->getName(), value));
}

void VirnEditor::DualHover::mouseDoubleClick(const juce::MouseEvent& event)
{
    // A double click on a slider belongs to the slider, so it must not switch the view as well.
    if (!editor.sideBySideShown() || dynamic_cast<juce::Slider*>(event.eventComponent) != nullptr)
        return;
    editor.dualView = isChainB ? ui::DualView::chainB : ui::DualView::chainA;
    editor.layoutPages();
}

} // namespace virn
