// The larger actions behind the POST FX controls: VOICELAB harmonies, the shimmer style switch
// with its memories, the reverb IR menu and the BINARY version. Message thread.
#include "ui/pages/postfx/PostFxPage.h"

#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"

#include <cmath>

namespace virn::ui
{
namespace
{

// The numbers that stand for the three styles in setShimStyle; changeShimmerStyle maps switch
// positions 0, 1 and the rest to them in this order.
constexpr int styleAir = 9, styleClassic = 6, styleViolin = 0;
// The values AIR and CLASSIC FB write, and how close a value must still be to count as theirs.
constexpr float airShimmer = 0.8f, airDecay = 18.0f, airMix = 0.4f, classicShimmer = 0.45f;
} // namespace

// Each voice reads on, step, pan, level. Steps count scale degrees, not semitones: a third is 2, a
// fifth 4, an octave 7, and negative steps go down. The first voice is on in each row, which
// applyHarmonyPreset relies on. The VOICELAB read-out limits its index to 0..8, so a change in the
// number of rows has to be made there too.
const std::array<PostPage::Harmony, 9>& PostPage::harmonies()
{
    static const std::array<Harmony, 9> table { {
        { "TRIAD", { { true, 2, -0.45f, 0.8f }, { true, 4, 0.45f, 0.75f }, { false, 0, 0, 0 } } },
        { "TRIAD+8VA", { { true, 2, -0.45f, 0.8f }, { true, 4, 0.45f, 0.75f }, { true, 7, 0, 0.6f } } },
        { "3RD ABOVE", { { true, 2, 0, 0.8f }, { false, 0, 0, 0 }, { false, 0, 0, 0 } } },
        { "3RD BELOW", { { true, -2, 0, 0.8f }, { false, 0, 0, 0 }, { false, 0, 0, 0 } } },
        { "OCTAVES", { { true, 7, -0.5f, 0.7f }, { true, -7, 0.5f, 0.7f }, { false, 0, 0, 0 } } },
        { "POWER 5THS", { { true, 4, -0.3f, 0.8f }, { true, -3, 0.3f, 0.7f }, { false, 0, 0, 0 } } },
        { "SUS4", { { true, 3, -0.4f, 0.75f }, { true, 4, 0.4f, 0.75f }, { false, 0, 0, 0 } } },
        { "7TH CHORD", { { true, 2, -0.6f, 0.75f }, { true, 4, 0, 0.7f }, { true, 6, 0.6f, 0.65f } } },
        { "UNISON WIDE", { { true, 0, -0.9f, 0.7f }, { true, 0, 0.9f, 0.7f }, { false, 0, 0, 0 } } },
    } };
    return table;
}

// Leaves the voice's On switch to the caller.
void PostPage::writeVoice(int voice, float step, float pan, float level)
{
    setParam(voiceParamId(voice, "Step"), step);
    setParam(voiceParamId(voice, "Pan"), pan);
    setParam(voiceParamId(voice, "Level"), level);
}

// Writes a harmony into the voice parameters. An index outside the table changes nothing, not even
// the remembered one. Index 2, "3RD ABOVE", sets voice 0 to step 2, pan 0, level 0.8 and switches
// voices 1 to 3 off.
void PostPage::applyHarmonyPreset(int index)
{
    if (index < 0 || index >= int(harmonies().size()))
        return;
    harmonyIndex = index;
    const auto& h = harmonies()[size_t(index)];
    setParam(voiceParamId(0, "On"), 1.0f);
    writeVoice(0, h.voices[0].step, h.voices[0].pan, h.voices[0].level);
    for (int v = 1; v < 3; ++v)
    {
        const auto& voice = h.voices[v];
        setParam(voiceParamId(v, "On"), voice.on ? 1.0f : 0.0f);
        // A voice that the harmony leaves off keeps its old step, pan and level.
        if (voice.on)
            writeVoice(v, voice.step, voice.pan, voice.level);
    }
    // The table describes three voices; the fourth is switched off so that one left on earlier
    // does not sound along with the harmony.
    setParam(voiceParamId(3, "On"), 0.0f);
    repaint();
}

// Position 0 is AIR, 1 is CLASSIC and anything else VIOLIN. AIR and CLASSIC write their own values
// over the player's, so the old ones are first stored in a memory that belongs to the chain, where
// -1 means nothing stored.
void PostPage::changeShimmerStyle(int position)
{
    auto& memory = model.chain().shimmerStyleMemory();
    const bool hasShimmer = model.parameters.getParameter("slShimmer") != nullptr;
    auto near = [this](const char* pid, float value, float tolerance) {
        return std::abs(paramValue(pid) - value) <= tolerance;
    };
    if (position == 0)
    {
        // Done on entry only. Choosing AIR while already in it would otherwise store AIR's own
        // values as the player's.
        if (model.chain().getShimStyle() != styleAir)
        {
            memory.airShimmer = paramValue("slShimmer");
            memory.airDecay = paramValue("slDecay");
            memory.airMix = paramValue("slMix");
            memory.classicShimmer = -1.0f;
            setParam("slShimmer", airShimmer);
            setParam("slDecay", airDecay);
            setParam("slMix", airMix);
            model.chain().setShimStyle(styleAir);
        }
        refreshFromState();
        return;
    }
    if (model.chain().getShimStyle() == styleAir)
    {
        // The three values are stored together, so testing one is enough to know that the memory
        // is filled.
        if (memory.airShimmer >= 0.0f)
        {
            // Only values that still hold what AIR wrote go back: the player's own edits stay.
            const bool shimmerKept = near("slShimmer", airShimmer, 0.001f);
            const bool decayKept = near("slDecay", airDecay, 0.01f);
            const bool mixKept = near("slMix", airMix, 0.001f);
            // The three checks are made before the first write, so restoring one value cannot
            // alter the verdict on another. With 0.3 stored, a shimmer still at 0.8 goes back to
            // 0.3, while one moved to 0.6 stays there.
            if (shimmerKept)
                setParam("slShimmer", memory.airShimmer);
            if (decayKept)
                setParam("slDecay", memory.airDecay);
            if (mixKept)
                setParam("slMix", memory.airMix);
        }
        memory.airShimmer = memory.airDecay = memory.airMix = -1.0f;
        // AIR is left by way of VIOLIN. If VIOLIN was asked for, the step below finds nothing to
        // do; if CLASSIC was, it stores the shimmer as it stands after the restore, not before it.
        model.chain().setShimStyle(styleViolin);
    }
    const int target = position == 1 ? styleClassic : styleViolin;
    if (model.chain().getShimStyle() != target)
    {
        if (position == 1)
        {
            // Must come before the write below, which replaces the value being stored. 0.5 stands
            // in when the parameter does not exist.
            memory.classicShimmer = hasShimmer ? paramValue("slShimmer") : 0.5f;
            setParam("slShimmer", classicShimmer);
        }
        else
        {
            // As with AIR, a shimmer the player has moved away from CLASSIC's 0.45 is left alone.
            if (memory.classicShimmer >= 0.0f && near("slShimmer", classicShimmer, 0.0001f))
                setParam("slShimmer", memory.classicShimmer);
            memory.classicShimmer = -1.0f;
        }
        model.chain().setShimStyle(target);
    }
    refreshFromState();
}

void PostPage::showLoadIrMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Load reverb IR (.wav / .aiff / .flac)...");
    // The item is greyed out while no IR is loaded. Ids 1 and 2 are the ones handleLoadIrResult
    // tests for.
    menu.addItem(2, "Remove reverb IR", model.cabinets().getSpaceIrPath().isNotEmpty());
    if (!showMenus)
        return;
    juce::Component::SafePointer<PostPage> page(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(loadIrButton), [page](int result) {
        if (page != nullptr)
            page->handleLoadIrResult(result);
    });
}

// Any other result, such as the 0 of a dismissed menu, does nothing.
void PostPage::handleLoadIrResult(int result)
{
    if (result == 1)
        services.chooseFile("Load a reverb space (impulse response)", "*.wav;*.aif;*.aiff;*.flac",
                            [this](const juce::File& file) { loadReverbIr(file); });
    else if (result == 2)
    {
        model.cabinets().removeSpaceIr();
        services.showStatus("DARUV EDO IR removed");
        refreshFromState();
    }
}

void PostPage::loadReverbIr(const juce::File& file)
{
    // Reading and converting an IR of up to 20 s takes long enough to stall the page, so it runs
    // on the page's worker; the hand-over to the engines comes back to the message thread.
    auto* chain = &model;
    // The outer lambda does the reading on the worker and returns a second one for the message
    // thread, which holds the calls that touch the page. The shared pointer carries the audio from
    // one to the other without copying it.
    worker.run([this, chain, file]() -> std::function<void()> {
        auto read = std::make_shared<ReverbIr>();
        auto error = chain->cabinets().readSpaceIr(file, *read);
        return [this, chain, file, read, error]() mutable {
            // Called after a failed read as well, with the error passed along; the status line
            // then shows that error instead of the file name.
            chain->cabinets().installSpaceIr(error, file, *read);
            services.showStatus(error.isNotEmpty() ? error
                                                   : "DARUV EDO IR: " + file.getFileName() + "  (algorithm set to IR)");
            refreshFromState();
        };
    });
}

// Takes a menu result: 0 or less means nothing was picked, 1 picks version 1 and any higher number
// version 2.
void PostPage::chooseDoublerVersion(int result)
{
    if (result <= 0)
        return;
    model.chain().chooseDoublerVersion(result == 1 ? 1 : 2);
    refreshFromState();
    repaint();
}

} // namespace virn::ui
