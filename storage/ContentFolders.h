#pragma once

#include "storage/UserDataStore.h"

#include <juce_core/juce_core.h>

namespace virn
{

namespace Library
{
enum class Kind
{
    captures = 0,
    irs = 1
};
}

// The factory content folder of a kind: the common application data folder's
// "VIRN"/"Captures" (or "IRs"), else $VIRN_CONTENT_DIR/"captures" (or "irs").
juce::File getFactoryContentDir(Library::Kind kind);

// A factory content file of a kind by its path relative to the content folder; when that file
// does not exist and the program carries one by that path (embeddedFactoryContentRoot), the
// carried copy. The file need not exist.
juce::File resolveFactoryContent(Library::Kind kind, const juce::String& relativePath);

} // namespace virn
