#pragma once

#include <juce_graphics/juce_graphics.h>

namespace virn::ui
{

// Decodes the embedded resource of that exact name ("toggle_up_png") through the framework's
// image cache; a null image when it is missing or cannot be decoded.
juce::Image loadEmbeddedImage(const char* resourceName);

} // namespace virn::ui
