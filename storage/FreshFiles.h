#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Creates the file, empty, only when nothing holds its name yet, in one step: of two writers
// that want one name at once (instances of this process or of another), one gets it. False when
// the name was taken (errno EEXIST) or the file could not be made. Any thread.
bool claimNewFile(const juce::File& file);

// A name in the folder that nobody else holds, from prefix + suffix, then prefix + 2 + suffix and
// so on; juce::File() when none is free or the folder can not be written. The file is created
// only when it does not exist yet, in one step: two loads at once (a second processor of this
// process, another instance of the program) could otherwise pick the same free name, and one
// would delete the file the other is about to load. Any thread.
juce::File claimFreshFile(const juce::File& folder, const juce::String& prefix, const juce::String& suffix);

// The bytes in a fresh file of the folder (as claimFreshFile names it), whole; juce::File() when
// they could not all be written, in which case nothing is left behind. The caller deletes the
// file once it has read it. Any thread.
juce::File writeFreshFile(const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                          const void* data, size_t size);

} // namespace virn
