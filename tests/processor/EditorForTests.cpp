#include "processor/EditorFactory.h"
#include "ui/editor/VirnEditor.h"

// The deliverables install the interface's editor at their entry point; this room's tests open
// editors on processors they build themselves.
namespace
{
[[maybe_unused]] const bool editorInstalled = (virn::installEditorFactory(&virn::createVirnEditor), true);
}
