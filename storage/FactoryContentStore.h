#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The factory captures and IRs the program carries inside itself. The first call writes them
// into the user's own builtin content folder (builtinContentFolder: "factory", children
// "captures" and "irs"), each file through a temporary file and a move, and keeps a file that
// is already there only when it holds the carried bytes exactly; later calls return at once,
// unless the folder has gone since (then it is written again). This is the second content
// root that factory rigs fall back to when no content is installed. An empty File when nothing is embedded or the
// folder cannot be made. Any thread but the audio thread; concurrent first calls wait for one writer.
juce::File embeddedFactoryContentRoot();

} // namespace virn
