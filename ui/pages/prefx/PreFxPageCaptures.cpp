// The capture pedal slots: adding, stepping through a folder, picking, FULL / LITE, removing,
// and .nam files dropped on the board. Building a capture and listing its folder run on the
// page's one loader thread, so the interface never waits for them; one thread keeps the loads
// in the order the player asked for them. The built capture goes into its slot on the message
// thread, where rigs are put in place too.
#include "ui/pages/prefx/PreFxPage.h"

#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"

namespace virn::ui
{

namespace
{
constexpr int maxMenuCaptures = 400, loadFromFileItem = 100000;

juce::File fileOfPath(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}
} // namespace

void PreFxPage::runOnLoader(std::function<void()> job)
{
    ++*loadsInFlight;
    loader->addJob([job = std::move(job), count = loadsInFlight] {
        job();
        --*count;
    });
}

bool PreFxPage::loaderIdle() const { return loadsInFlight->load() == 0; }

// The capture's place in its folder for the slot's display window, listed on the loader.
void PreFxPage::refreshFolderPlace(int slot, const juce::String& path)
{
    folderPlaces[size_t(slot)] = { path, 0, 0 };
    auto* chain = &model;
    auto token = alive;
    juce::Component::SafePointer<PreFxPage> page(this);
    runOnLoader([chain, token, page, slot, path] {
        const auto siblings = chain->captures().pedalCaptureSiblings(slot);
        const int index = juce::jmax(0, siblings.indexOf(fileOfPath(path)));
        juce::MessageManager::callAsync([token, page, slot, path, index, count = siblings.size()] {
            if (!token->load() || page == nullptr || page->folderPlaces[size_t(slot)].path != path)
                return;
            page->folderPlaces[size_t(slot)] = { path, index, count };
            page->repaint();
        });
    });
}

void PreFxPage::addCaptureClicked()
{
    const int slot = board.firstEmptySlot();
    if (slot < 0)
    {
        services.showStatus("All 4 capture pedal slots are full");
        return;
    }
    addCapture(slot);
}

void PreFxPage::addCapture(int slot)
{
    juce::Component::SafePointer<PreFxPage> page(this);
    services.chooseFile("Add a neural pedal capture (.nam)", "*.nam", [page, slot](const juce::File& file) {
        if (page != nullptr)
            page->addCaptureFromFile(slot, file, false);
    });
}

// A rig or session that arrived while the capture was being built keeps its own pedals: the
// capture is not installed into it, and the slot is not switched on.
bool PreFxPage::rigArrivedSince(uint32_t arrivals, const juce::File& file)
{
    if (model.captures().rigArrivals() == arrivals)
        return false;
    services.showStatus(file.getFileNameWithoutExtension() + " was not added: a rig was loaded meanwhile.");
    return true;
}

// The capture is built on the loader and goes into its slot on the message thread, where rigs
// are put in place too, while its request is still the slot's newest and no rig arrived since
// `arrivals`; `then` follows the install with its error text ("" when the capture plays).
void PreFxPage::buildIntoSlot(int slot, const juce::File& file, uint32_t arrivals,
                              std::function<void(PreFxPage&, const juce::String&)> then)
{
    auto* chain = &model;
    auto token = alive;
    juce::Component::SafePointer<PreFxPage> page(this);
    const auto request = ++slotRequests[size_t(slot)];
    runOnLoader([chain, token, page, slot, file, arrivals, request, then = std::move(then)] {
        auto prepared = chain->captures().preparePedalCapture(slot, file);
        juce::MessageManager::callAsync([chain, token, page, slot, file, arrivals, request, prepared, then] {
            if (!token->load() || page == nullptr || page->slotRequests[size_t(slot)] != request
                || page->rigArrivedSince(arrivals, file))
                return;
            then(*page, chain->captures().installPedalCapture(slot, file, prepared.get()));
        });
    });
}

// A capture added to a slot (from the add menu or a drop) switches the slot on and, when it
// plays like an amp, moves to the front of the board unless the player placed it elsewhere.
void PreFxPage::addCaptureFromFile(int slot, const juce::File& file, bool fromDrop)
{
    buildIntoSlot(slot, file, model.captures().rigArrivals(),
                  [slot, file, fromDrop](PreFxPage& page, const juce::String& error) {
                      if (error.isNotEmpty())
                      {
                          page.services.showStatus(error);
                          return;
                      }
                      auto& chain = page.model;
                      if (auto* on = chain.parameters.getParameter(pcapParamId(slot, "On")))
                          on->setValueNotifyingHost(1.0f);
                      const auto info = chain.captures().pedalCaptureInfo(slot);
                      if (chain.captures().pedalCapturePlaysLikeAnAmp(slot))
                          chain.captures().movePedalCaptureToFront(slot);
                      page.services.showStatus("Pedal capture added: "
                                               + (fromDrop ? info.name : file.getFileNameWithoutExtension()));
                      page.refreshFromState();
                      page.repaint();
                  });
}

void PreFxPage::loadCaptureIntoSlot(int slot, const juce::File& file)
{
    loadCaptureIntoSlot(slot, file, model.captures().rigArrivals());
}

void PreFxPage::loadCaptureIntoSlot(int slot, const juce::File& file, uint32_t arrivals)
{
    buildIntoSlot(slot, file, arrivals, [file](PreFxPage& page, const juce::String& error) {
        page.services.showStatus(error.isNotEmpty() ? error : file.getFileNameWithoutExtension());
        page.refreshFromState();
        page.repaint();
    });
}

void PreFxPage::slotButtonClicked(int slot, int action)
{
    if (slot < 0 || slot > 3)
        return;
    if (action == fullNetwork || action == liteNetwork)
    {
        model.captures().setPedalCaptureLite(slot, action == liteNetwork);
        repaint();
        return;
    }
    auto* chain = &model;
    auto token = alive;
    juce::Component::SafePointer<PreFxPage> page(this);
    // A step goes from the capture the slot had when it was clicked, in the rig of that moment.
    const auto arrivals = model.captures().rigArrivals();
    runOnLoader([chain, token, page, slot, action, arrivals] {
        auto siblings = chain->captures().pedalCaptureSiblings(slot);
        const auto currentPath = chain->captures().pedalCapturePath(slot);
        juce::MessageManager::callAsync([token, page, slot, action, siblings, currentPath, arrivals] {
            if (!token->load() || page == nullptr)
                return;
            if (action == pickCapture)
            {
                auto* target = page->slotButtons[size_t(slot)][size_t(pickCapture)];
                page->showMenu(page->pedalCaptureMenu(slot, siblings), *target, [page, slot, siblings](int r) {
                    if (page == nullptr)
                        return;
                    if (r == loadFromFileItem)
                    {
                        page->services.chooseFile("Load a neural pedal capture (.nam)", "*.nam",
                                                  [page, slot](const juce::File& f) {
                                                      if (page != nullptr)
                                                          page->loadCaptureIntoSlot(slot, f);
                                                  });
                    }
                    else if (r >= 1 && r <= siblings.size())
                    {
                        page->loadCaptureIntoSlot(slot, siblings[r - 1]);
                    }
                });
                return;
            }
            if (siblings.size() <= 1)
            {
                page->services.showStatus("No other captures in this folder");
                return;
            }
            const int n = siblings.size();
            const int i = juce::jmax(0, siblings.indexOf(fileOfPath(currentPath)));
            const int direction = action == previousCapture ? -1 : 1;
            page->loadCaptureIntoSlot(slot, siblings[(i + direction + n) % n], arrivals);
        });
    });
}

juce::PopupMenu PreFxPage::pedalCaptureMenu(int slot, const juce::Array<juce::File>& siblings) const
{
    const auto currentPath = model.captures().pedalCapturePath(juce::jlimit(0, 3, slot));
    juce::PopupMenu menu;
    const int shown = juce::jmin(siblings.size(), maxMenuCaptures);
    for (int k = 1; k <= shown; ++k)
    {
        const auto& file = siblings[k - 1];
        menu.addItem(k, file.getFileNameWithoutExtension().toUpperCase(), true, file == fileOfPath(currentPath));
    }
    if (!siblings.isEmpty())
        menu.addSeparator();
    menu.addItem(loadFromFileItem, "LOAD FROM FILE...");
    return menu;
}

void PreFxPage::removeCapture(int slot)
{
    if (slot >= 0 && slot < 4)
        ++slotRequests[size_t(slot)];
    model.captures().removePedalCapture(slot);
    refreshFromState();
    repaint();
}

bool PreFxPage::fileDropped(const juce::File& file, juce::Point<int> at)
{
    if (!file.hasFileExtension("nam"))
        return false;
    int slot = board.firstEmptySlot();
    if (at.x >= 0 || at.y >= 0)
        if (const int under = board.captureSlotAt(at.toFloat()); under >= 0 && board.slotShown(under))
            slot = under;
    if (slot < 0)
    {
        services.showStatus("All 4 capture pedal slots are full");
        return true;
    }
    addCaptureFromFile(slot, file, true);
    return true;
}

} // namespace virn::ui
