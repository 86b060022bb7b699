#include "ui/editor/EditorSession.h"

namespace virn::ui
{

// Only this function puts anything in the processor's editor memory, so what is there is ours.
EditorSession& editorSession(VirnProcessor& chainA)
{
    if (chainA.editorMemory == nullptr)
        chainA.editorMemory = std::make_unique<EditorSession>();
    return static_cast<EditorSession&>(*chainA.editorMemory);
}

} // namespace virn::ui
