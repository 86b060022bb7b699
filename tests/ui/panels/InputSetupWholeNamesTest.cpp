// Every interface a player can pick reads whole where the set-up shows it: on the INTERFACE chip
// and in the panel's list. Read from the glyphs the drawing really sends to the renderer, so a
// name the framework cut to an ellipsis is caught whatever the pixels look like.
#include "processor/VirnProcessor.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/InterfaceTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace virn;
using namespace virn::ui;

namespace
{
// A software renderer that notes every glyph drawn through it.
struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}
    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back(glyphNumber);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
    }
    std::vector<int> glyphs;
};

// The glyphs a text is drawn with in a typeface, blanks left out as the drawing leaves them.
std::vector<int> glyphsOf(const juce::String& text, const juce::Font& font)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions(text.removeCharacters(" "), numbers, offsets);
    return { numbers.begin(), numbers.end() };
}

bool drawsWhole(const std::vector<int>& drawn, const juce::String& text, const juce::Font& font)
{
    const auto wanted = glyphsOf(text, font);
    return std::search(drawn.begin(), drawn.end(), wanted.begin(), wanted.end()) != drawn.end();
}
} // namespace

TEST(InputSetupWholeNames, TheChipShowsEveryPickedInterfaceWhole)
{
    VirnProcessor processor(false);
    InterfaceChip chip(processor.editorModel());
    chip.setSize(68, 42);
    const auto& table = interfaceTable();
    for (size_t row = 0; row + 1 < table.size(); ++row)
    {
        const auto name = interfaceDisplayName(table[row]);
        processor.inputPanels().setInputSetup(1, name, 0.0f, false);
        const auto label = chip.labelText();
        juce::Image image(juce::Image::ARGB, 68, 42, true);
        GlyphRecorder recorder(image);
        juce::Graphics g(recorder);
        chip.paintButton(g, false, false);
        EXPECT_TRUE(drawsWhole(recorder.glyphs, label, juce::Font(10.0f, juce::Font::bold))) << name << ": " << label;
    }
}

TEST(InputSetupWholeNames, TheListShowsEveryNameWhole)
{
    VirnProcessor processor(false);
    InterfaceSetupPanel panel(processor.editorModel());
    const auto& table = interfaceTable();
    for (int listed = 1; listed < panel.rowNames.size(); ++listed) // the modeler's row is drawn in two parts
        for (const bool chosen : { false, true })
        {
            const auto& name = panel.rowNames[listed];
            if (chosen && table[size_t(findInterfaceIndex(name))].inputDbu < -100.0f)
                continue;
            processor.inputPanels().setInputSetup(chosen ? 1 : 0, name, 0.0f, false);
            panel.interfaceList.scrollToEnsureRowIsOnscreen(listed);
            auto& list = panel.interfaceList;
            juce::Image image(juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
            GlyphRecorder recorder(image);
            juce::Graphics g(recorder);
            list.paintEntireComponent(g, false);
            EXPECT_TRUE(drawsWhole(recorder.glyphs, name, juce::Font(10.0f))) << name << (chosen ? ", chosen" : "");
        }
}
