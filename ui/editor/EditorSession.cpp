#include "ui/editor/EditorSession.h"

namespace virn::ui
{

// Only this function puts anything in the chain's editor memory, so what is there is ours.
EditorSession& editorSession(EditorModel& chainA)
{
    auto& memory = chainA.chain().editorMemory();
    if (memory == nullptr)
        memory = std::make_unique<EditorSession>();
    return static_cast<EditorSession&>(*memory);
}

} // namespace virn::ui
