#pragma once

#include "processor/interfaces/EditorModel.h"
#include "ui/editor/UndoHistory.h"

#include <array>
#include <memory>

namespace virn::ui
{

// What chain A's editors share across their lives: the undo history of both chains and the A/B
// compare slots. Kept by the chain for the interface, never saved. Message thread.
struct EditorSession final : EditorMemory
{
    std::shared_ptr<UndoHistory> undoHistory;
    std::array<juce::ValueTree, 2> abRig, abRigId;
    int abSlot = 0;
};

// The chain's session, made on first use.
EditorSession& editorSession(EditorModel& chainA);

} // namespace virn::ui
