/*
 * Draws text in a box with the context's font, shrinking an over-wide single line by one factor
 * for height and width.
 */
#include "ui/look/FittedText.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace virn::ui
{

float uniformFitFactor(float textWidth, int boxWidth)
{
    // Two pixels stay free: text 120 wide in a box of 100 gives 98 / 120, about 0.82, while text
    // 200 wide stops at 0.6.
    const float room = static_cast<float>(boxWidth) - 2.0f;
    if (textWidth > 0.0f && textWidth > room)
        return std::max(0.6f, room / textWidth);
    return 1.0f;
}

void drawFittedTextUniform(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                           juce::Justification justification, int maxLines)
{
    if (text.isEmpty() || box.getWidth() < 1 || box.getHeight() < 1)
        return;
    static const bool logging = [] {
        const char* v = std::getenv("VIRN_TEXTFIT_LOG");
        return v != nullptr && *v != 0;
    }();

    const juce::Font saved = g.getCurrentFont();
    if (maxLines <= 1)
    {
        const float w = saved.getStringWidthFloat(text);
        const float k = uniformFitFactor(w, box.getWidth());
        if (k < 1.0f)
        {
            if (logging)
                std::cerr << "[textfit] \"" << text << "\" " << w << " px > " << box.getWidth() << " px -> uniform x"
                          << k << "\n";
            g.setFont(saved.withHeight(saved.getHeight() * k));
        }
    }
    // A minimum horizontal scale of 1 forbids squeezing, so a line still too wide at 60 % is cut
    // short by the framework.
    g.drawFittedText(text, box, justification, std::max(1, maxLines), 1.0f);
    g.setFont(saved);
}

} // namespace virn::ui
