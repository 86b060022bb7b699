/*
 * Takes the files dropped on the editor and hands them on one by one: rigs and shared presets go
 * to their importers, the rest are offered to the pages. The visible page is asked first, with the
 * drop point turned into its own coordinates. If it refuses, a fallback chosen from the file and
 * the number of pages names another page, which is brought to the front before it gets the file.
 */
#include "processor/VirnProcessor.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/FileDropRouting.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"

namespace virn
{

bool VirnEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const juce::File file(path);
        if (file.hasFileExtension(ui::droppableExtensions) || file.isDirectory())
            return true;
    }
    return false;
}

void VirnEditor::filesDropped(const juce::StringArray& files, int x, int y)
{
    // A drop comes as no mouse press of the editor's own, yet it is the player's edit.
    if (auto& history = session().undoHistory)
        history->wheelOrKey();
    const auto canvas = ui::editorToCanvas({ x, y }, getWidth(), getHeight());
    const juce::Point<int> pagePoint = canvas - juce::Point<int>(0, ui::pageTop);
    for (const auto& path : files)
    {
        const juce::File file(path);
        // A folder fails existsAsFile(), so the check covers just the routes that open the file
        // here. What goes to the pages is theirs to accept or refuse.
        if (ui::dropRouteFor(file) != ui::DropRoute::offerToPages && !file.existsAsFile())
        {
            showStatus("File not found: " + path);
            continue;
        }
        // Inside this switch, continue moves on to the next dropped file, while break only leaves
        // the switch and goes on to the page offers below.
        switch (ui::dropRouteFor(file))
        {
        case ui::DropRoute::rigImport:
            importRigFile(file);
            continue;
        case ui::DropRoute::presetFile:
            if (ui::presetHoldsSharedRig(file))
                importShare(file);
            else
                showStatus("That .virnpreset is a module preset, not a shared rig");
            continue;
        case ui::DropRoute::offerToPages:
            break;
        }

        const int shown = ui::pageIndex(currentPage);
        const bool bothChains = dualShown && ui::hasChainBPage(currentPage);
        if (bothChains && dualView == ui::DualView::chainB && pagesB[shown]->fileDropped(file, pagePoint))
            continue;
        // Side by side, the pages are shrunk by a transform, so pagePoint does not fit them;
        // getLocalPoint undoes the transform. The canvas is split at its middle: x = 639 goes to
        // chain A, x = 640 to chain B.
        if (bothChains && dualView == ui::DualView::sideBySide)
        {
            auto* page = canvas.x < 640 ? pages[shown] : pagesB[shown];
            const auto local = page->getLocalPoint(root.get(), canvas);
            if (page->fileDropped(file, local))
                continue;
        }
        if (pages[shown]->fileDropped(file, pagePoint))
            continue;
        const auto fallback = ui::dropFallbackFor(file, pages.size());
        if (fallback.page < 0)
            continue;
        selectPage(fallback.page);
        pages[fallback.page]->fileDropped(file, fallback.at);
    }
}

void VirnEditor::importRigFile(const juce::File& file)
{
    if (rigBar != nullptr)
        rigBar->importRigFile(file);
}

} // namespace virn
