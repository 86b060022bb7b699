// When the board's picture is out of date, and bringing the controls in line with the state.
#include "ui/pages/prefx/PreFxPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/prefx/PreFxSignature.h"

namespace virn::ui
{

// Gathers what the picture depends on and lets preFxSignature reduce it to one number. The scroll
// position comes from the board; the rest comes from the parameters and the model.
uint64_t PreFxPage::stateSignature()
{
    PreFxSignatureInputs in;
    in.param = [this](const char* id) { return paramValue(id); };
    const auto readings = model.chain().boardReadings();
    in.cepheidLamp = readings.cepheidLamp;
    in.neutronGainReductionDb = readings.neutronGainReductionDb;
    in.crescentSweep = readings.crescentSweep;
    in.magnetarSweep = readings.magnetarSweep;
    const auto pedals = model.rigs().getPedalOrder();
    const auto posts = model.rigs().getPostOrder();
    // The loop is bounded by the destination's size, so the model's order must hold at least that
    // many entries.
    for (size_t k = 0; k < in.pedalOrder.size(); ++k)
        in.pedalOrder[k] = pedals[k];
    for (size_t k = 0; k < in.postOrder.size(); ++k)
        in.postOrder[k] = posts[k];
    in.lowerScroll = board.lowerScroll;
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = size_t(i);
        in.slotLoaded[slot] = model.captures().hasPedalCapture(i);
        // The name is included so that replacing one capture with another in a slot that stays
        // loaded can still change the signature.
        in.slotName[slot] = model.captures().pedalCaptureInfo(i).name;
        in.slotLite[slot] = model.captures().isPedalCaptureLite(i);
    }
    return preFxSignature(in);
}

void PreFxPage::refreshFromState()
{
    // Keeps only codes 0 to 6, in chain order, so an order starting 2, 8, 0 starts here as 2, 0.
    // Places left unfilled stay 0.
    std::array<int, 7> builtin {};
    size_t n = 0;
    for (int code : model.rigs().getPedalOrder())
        if (code >= 0 && code <= 6 && n < builtin.size())
            builtin[n++] = code;
    // The upper row is laid out again only when the order changed or the first grip still has no
    // width, meaning it has not been given bounds yet.
    if (builtin != board.builtinOrder || (!grips.empty() && grips.front()->getWidth() == 0))
    {
        board.builtinOrder = builtin;
        relayoutUpperRow();
    }

    const auto posts = model.rigs().getPostOrder();
    for (size_t k = 0; k < board.postOrderCache.size(); ++k)
        board.postOrderCache[k] = posts[k];

    // These flags must be updated before refreshSlotControls, which reads them instead of asking
    // the model.
    for (int slot = 0; slot < 4; ++slot)
        board.slotLoaded[size_t(slot)] = model.captures().hasPedalCapture(slot);
    board.lowerScroll = board.clampedScroll();
    refreshSlotControls();
    relayoutLowerRow();
}

void PreFxPage::refreshSlotControls()
{
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto i = size_t(slot);
        const bool loaded = board.slotLoaded[i];
        for (auto* c : slotControls[i])
            c->setVisible(loaded);
        bool slimmable = false;
        if (loaded)
        {
            slimmable = model.captures().pedalCaptureInfo(slot).slimmable;
            const auto path = model.captures().pedalCapturePath(slot);
            // The folder place is refreshed only when the capture's path differs from the
            // remembered one, so repeated refreshes with the same capture skip that work.
            if (path != folderPlaces[i].path)
                refreshFolderPlace(slot, path);
        }
        for (int action : { fullNetwork, liteNetwork })
            if (auto* b = slotButtons[i][size_t(action)])
                b->setVisible(loaded && slimmable);
    }
    if (addCaptureButton != nullptr)
    {
        // A negative result means all slots are taken: the button hides and keeps its old bounds.
        // Otherwise it moves onto the first empty slot.
        const int empty = board.firstEmptySlot();
        addCaptureButton->setVisible(empty >= 0);
        if (empty >= 0)
            addCaptureButton->setBounds(elementBounds(empty));
    }
}

} // namespace virn::ui
