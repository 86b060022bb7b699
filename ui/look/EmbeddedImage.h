#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace virn::ui
{

// The interface's pictures are embedded in a table of their own, apart from the content every
// program may use (storage/EmbeddedAssets.h): only the programs that link the interface carry
// them. The bytes of the picture of that exact name ("toggle_up_png") and their count; null (and
// size 0) when there is none.
const void* findEmbeddedPicture(const char* name, size_t& size);

// Decodes the embedded picture of that exact name through the framework's image cache; a null
// image when it is missing or cannot be decoded.
juce::Image loadEmbeddedImage(const char* resourceName);

} // namespace virn::ui
