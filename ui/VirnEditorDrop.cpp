#include "processor/VirnProcessor.h"
#include "ui/EditorGeometry.h"
#include "ui/FileDropRouting.h"
#include "ui/VirnEditor.h"

#include <new>

namespace virn
{

namespace
{
// A rig file is XML, a few megabytes even with its files embedded; anything larger is refused
// before it is read, which also keeps the parse of a hostile file short.
constexpr juce::int64 maxRigFileBytes = 32 << 20;
constexpr int maxRigNesting = 256;

// The element depth of XML text, tracked through tags, comments, CDATA and declarations
// without building anything; false once it passes the limit. The framework's parser recurses
// per element, so a hostile file must be turned away before it.
bool xmlNestingWithin(const juce::String& text, int limit)
{
    int depth = 0;
    auto p = text.getCharPointer();
    auto startsWith = [](juce::String::CharPointerType at, const char* lit) {
        return juce::CharacterFunctions::compareUpTo(at, juce::CharPointer_ASCII(lit), int(strlen(lit))) == 0;
    };
    auto skipPast = [](juce::String::CharPointerType& at, const char* lit) {
        const auto found = juce::CharacterFunctions::find(at, juce::CharPointer_ASCII(lit));
        if (found.isEmpty())
        {
            at = found;
            return false;
        }
        at = found + int(strlen(lit));
        return true;
    };
    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (startsWith(p, "<!--"))
        {
            skipPast(p, "-->");
            continue;
        }
        if (startsWith(p, "<![CDATA["))
        {
            skipPast(p, "]]>");
            continue;
        }
        if (startsWith(p, "<?") || startsWith(p, "<!"))
        {
            skipPast(p, ">");
            continue;
        }
        const bool closing = startsWith(p, "</");
        juce::juce_wchar quote = 0, previous = 0;
        for (++p; !p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            previous = c;
        }
        if (closing)
            depth = juce::jmax(0, depth - 1);
        else if (previous != '/' && ++depth > limit)
            return false;
        if (!p.isEmpty())
            ++p;
    }
    return true;
}

// The tree of a rig or share file, or an invalid tree with the reason in `error`.
juce::ValueTree readRigTree(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "Rig file not found: " + file.getFileName();
        return {};
    }
    if (file.getSize() > maxRigFileBytes)
    {
        error = "That file is too large to be a rig: " + file.getFileName();
        return {};
    }
    try
    {
        const auto text = file.loadFileAsString();
        if (!xmlNestingWithin(text, maxRigNesting))
        {
            error = "That rig file is damaged (nested too deeply): " + file.getFileName();
            return {};
        }
        const auto xml = juce::parseXML(text);
        if (xml == nullptr)
        {
            error = "Couldn't read that rig file: " + file.getFileName();
            return {};
        }
        return juce::ValueTree::fromXml(*xml);
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to read that rig file: " + file.getFileName();
        return {};
    }
}
} // namespace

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
    const auto canvas = ui::editorToCanvas({ x, y }, getWidth(), getHeight());
    const juce::Point<int> pagePoint = canvas - juce::Point<int>(0, ui::pageTop);
    for (const auto& path : files)
    {
        const juce::File file(path);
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

        if (dualShown && currentPage < 3 && dualView == 2 && pagesB[currentPage]->fileDropped(file, pagePoint))
            continue;
        if (dualShown && currentPage < 3 && dualView == 1)
        {
            auto* page = canvas.x < 640 ? pages[currentPage] : pagesB[currentPage];
            const auto local = page->getLocalPoint(root.get(), canvas);
            if (page->fileDropped(file, local))
                continue;
        }
        if (pages[currentPage]->fileDropped(file, pagePoint))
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
    juce::String message;
    const auto tree = readRigTree(file, message);
    if (message.isEmpty())
        processorRef.applyUserRig(message, tree);
    if (message.isNotEmpty())
    {
        showStatus(message);
        return;
    }
    const auto name = tree.getProperty("name").toString();
    showStatus("RIG: " + (name.isNotEmpty() ? name : file.getFileNameWithoutExtension()));
}

void VirnEditor::importShare(const juce::File& file)
{
    juce::String message;
    auto tree = readRigTree(file, message);
    if (tree.hasType("VIRN_SHARE"))
        tree = tree.getChildWithName("VIRN_RIG");
    if (message.isEmpty())
        processorRef.applyUserRig(message, tree);
    showStatus(message.isNotEmpty() ? message : "RIG: " + tree.getProperty("name").toString());
}

} // namespace virn
