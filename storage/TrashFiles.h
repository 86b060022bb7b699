#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Moves a file the player deleted (a rig, a module preset) to the Trash; where there is no Trash
// it is deleted for good. On Linux that is the desktop's home Trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash, made when missing), with the note a file manager restores it by. ""
// when done, also when the file is gone already; otherwise the sentence to show, and the file is
// where it was. Message thread, or any thread that is not the audio thread.
juce::String moveFileToTrash(const juce::File& file);

} // namespace virn
