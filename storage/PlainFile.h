#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// True for a regular file (after links). A FIFO or a device named like a settings or rig file
// would block or never end the read that opens it. Any thread.
bool isPlainFile(const juce::File& file);

} // namespace virn
