// The AMP page's amp choice: the selector, the modes, the bass cab and the ROVAVURAD family.
#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "storage/ContentFolders.h"
#include "ui/pages/amp/AmpPage.h"

namespace virn::ui
{
namespace
{
// Where each amp's knobs start: GAIN, BASS, MID, TREBLE, MASTER, PRESENCE (OUTPUT is 5).
const float startingKnobs[5][6] = {
    { 4.0f, 5.0f, 5.0f, 6.0f, 5.0f, 5.5f }, { 6.0f, 5.5f, 6.0f, 6.5f, 5.0f, 6.0f },
    { 7.5f, 6.0f, 4.5f, 6.5f, 4.5f, 6.5f }, { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f },
    { 4.5f, 5.5f, 5.0f, 5.0f, 5.0f, 5.0f },
};
// The order must match the columns of startingKnobs, because pickAmp pairs them by index.
const char* const knobIds[6] = { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence" };
// Values of the ampModel parameter; pickAmp also uses that value as the row of startingKnobs.
constexpr int virivu = 4, capture = 3, zozerozovo = 2;
constexpr juce::uint32 noticeMs = 2500;
const char* const setNames[5] = { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };
const char* const channelNames[3] = { "CLEAN", "CRUNCH", "BLAST" };

// Shared by every page in the process. Negative means no override, while 0 is a real override
// meaning that no set is available.
int maskOverride = -1;

// Raises a flag for a scope and then restores its former value instead of clearing it, so a nested
// guard does not lower the flag while an outer one still needs it.
struct ScopedGuard
{
    explicit ScopedGuard(bool& f) : flag(f), before(f) { flag = true; }
    ~ScopedGuard() { flag = before; }
    bool& flag;
    const bool before;
};
} // namespace

int rovavuradSetOf(int channel, int voicing)
{
    channel = juce::jlimit(0, 2, channel);
    // CRUNCH has a single set, so its voicing is ignored: (1, 1) gives 2, while (0, 1) gives 1 and
    // (2, 1) gives 4.
    if (channel == 1)
        return 2;
    return (channel == 0 ? 0 : 3) + (voicing > 0 ? 1 : 0);
}

// Each set is one bit of the mask. With mask 20 (bits 2 and 4) CLEAN is unavailable, CRUNCH is
// available, and BLAST is available through its second voicing alone.
bool rovavuradChannelAvailable(unsigned mask, int channel)
{
    return (mask & (1u << rovavuradSetOf(channel, 0))) != 0 || (mask & (1u << rovavuradSetOf(channel, 1))) != 0;
}

unsigned rovavuradMask() { return maskOverride >= 0 ? unsigned(maskOverride) : embeddedRovavuradMask(); }

void overrideRovavuradMask(int mask) { maskOverride = mask; }

// Sets the amp and its starting knobs, then brings the mode and cab into line. It leaves the
// ROVAVURAD family by clearing anOn. While ampChangeGuard is up it stops after the knobs, since
// the caller handles mode and cab itself.
void AmpPage::pickAmp(int amp)
{
    const auto& names = ampModelChoices();
    model.chain().logEvent("USER picked amp " + (amp < names.size() ? names[amp] : juce::String()) + " (AMP page)");
    setParam("anOn", 0.0f);
    setParam("ampModel", float(amp));
    const int row = juce::jlimit(0, 4, amp);
    for (int i = 0; i < 6; ++i)
        setParam(knobIds[i], startingKnobs[row][i]);
    setParam("ampOutput", 5.0f);
    if (amp == virivu)
    {
        // getDefaultValue is normalised to 0..1 while setParam takes real units, hence the
        // conversion.
        for (const char* id : { "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel" })
            if (auto* p = model.parameters.getParameter(id))
                setParam(id, p->convertFrom0to1(p->getDefaultValue()));
        for (int b = 0; b < 9; ++b)
            setParam(qbEqParamId(b), 0.0f);
    }
    if (ampChangeGuard)
        return;
    const bool wasBass = paramValue("bassOn") > 0.5f;
    // Choosing the capture amp leaves the mode and the cab as they are.
    if (amp == capture)
        return;
    setParam("keysOn", 0.0f);
    if (amp == virivu && !wasBass)
    {
        setParam("bassOn", 1.0f);
        setParam("bxLink", 1.0f);
        // Must come before loadBassCab, which replaces the cab that is to be remembered.
        model.cabinets().rememberGuitarCab();
        loadBassCab();
    }
    else if (wasBass)
    {
        setParam("bassOn", 0.0f);
        if (!model.cabinets().restoreGuitarCab())
            model.cabinets().loadDefaultCab(false);
    }
}

// Mode 0 is guitar, 1 bass and 2 keys. The amp changes only when it does not fit: entering bass
// with another amp picks VIRIVU, and leaving bass with VIRIVU picks ZOZEROZOVO. The guard limits
// the nested pickAmp to the amp and its knobs, so it does not change the modes set here.
void AmpPage::switchMode(int mode)
{
    ScopedGuard guard(ampChangeGuard);
    // Read before bassOn is written, because the tests below need the mode being left.
    const bool wasBass = paramValue("bassOn") > 0.5f;
    setParam("bassOn", mode == 1 ? 1.0f : 0.0f);
    // Set only on entering bass mode, so choosing bass again keeps the user's own link setting.
    if (mode == 1 && !wasBass)
        setParam("bxLink", 1.0f);
    setParam("keysOn", mode == 2 ? 1.0f : 0.0f);
    const bool isVirivu = int(paramValue("ampModel")) == virivu;
    if (!wasBass && !isVirivu && mode == 1)
    {
        pickAmp(virivu);
        model.cabinets().rememberGuitarCab();
        loadBassCab();
    }
    else if (wasBass && isVirivu && mode != 1)
    {
        pickAmp(zozerozovo);
        // The guitar cab returns only for mode 0; going from bass to keys changes the amp but
        // leaves the cab alone.
        if (mode == 0 && !model.cabinets().restoreGuitarCab())
            model.cabinets().loadDefaultCab(false);
    }
}

// Fills slot 0 with the dynamic and slot 1 with the ribbon response, then turns the cab and its
// stereo mode on. It does not save the cab it replaces, so callers call rememberGuitarCab first.
void AmpPage::loadBassCab()
{
    juce::String ignored;
    model.cabinets().loadCabIr(
        ignored, 0, resolveFactoryContent(Library::Kind::irs, "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav"));
    model.cabinets().loadCabIr(
        ignored, 1, resolveFactoryContent(Library::Kind::irs, "VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav"));
    setParam("cabOn", 1.0f);
    setParam("cabStereo", 1.0f);
    services.showStatus("VIRIVU 810 bass cab loaded (VIRN 8x10: dynamic L / ribbon R)");
}

void AmpPage::pickFamily(int row)
{
    if (row != 3)
        return;
    model.chain().logEvent(juce::String("USER picked amp ROVAVURAD (AMP page)")
                           + (model.rovavurad().rovavuradLoadedCount() > 0
                                  ? ", models ready"
                                  : ", models still loading: the previous amp plays until they are in"));
    {
        // The inner block holds the guard just while the amp and modes change, and lowers it
        // before the family is switched on and the page refreshed.
        ScopedGuard guard(ampChangeGuard);
        if (int(paramValue("ampModel")) == virivu)
            setParam("ampModel", float(zozerozovo));
        setParam("keysOn", 0.0f);
        if (paramValue("bassOn") > 0.5f)
        {
            setParam("bassOn", 0.0f);
            if (!model.cabinets().restoreGuitarCab())
                model.cabinets().loadDefaultCab(false);
        }
    }
    setParam("anOn", 1.0f);
    model.rovavurad().startRovavuradLoad();
    const unsigned mask = rovavuradMask();
    const int ch = juce::jlimit(0, 2, int(paramValue("anChannel")));
    const int v = paramValue("anVoicing") > 0.0f ? 1 : 0;
    // Keeps the stored channel and voicing if their set is available, otherwise takes the first
    // available one in the order below. With mask 4 and CLEAN 1 stored, BLAST 1 and BLAST 2 are
    // missing, so CRUNCH is chosen as channel 1, voicing 0. An empty mask changes neither
    // parameter.
    if ((mask & (1u << rovavuradSetOf(ch, v))) == 0)
    {
        // BLAST 1, BLAST 2, CRUNCH, CLEAN 1, CLEAN 2: channel and voicing of each
        const int order[5][3] = { { 3, 2, 0 }, { 4, 2, 1 }, { 2, 1, 0 }, { 0, 0, 0 }, { 1, 0, 1 } };
        for (const auto& o : order)
            if ((mask & (1u << o[0])) != 0)
            {
                setParam("anChannel", float(o[1]));
                setParam("anVoicing", float(o[2]));
                break;
            }
    }
    refreshFromState();
    repaint();
}

// A new notice replaces the one showing and starts its own 2.5 seconds.
void AmpPage::showNotice(const juce::String& text)
{
    noticeText = text;
    noticeUntilMs = juce::Time::getMillisecondCounter() + noticeMs;
    repaint();
}

void AmpPage::setRovavuradChannel(int target)
{
    const int current = juce::jlimit(0, 2, int(paramValue("anChannel")));
    const int voicing = paramValue("anVoicing") > 0.0f ? 1 : 0;
    if (target == current)
        return;
    const int c = juce::jlimit(0, 2, target);
    const unsigned mask = rovavuradMask();
    if (!rovavuradChannelAvailable(mask, c))
    {
        showNotice(juce::String(channelNames[c]) + " models not delivered yet");
        return;
    }
    setParam("anChannel", float(target));
    // The channel has at least one set, as checked above, so if this voicing is missing the other
    // one exists. With mask 16, going to BLAST on voicing 0 finds set 3 missing and switches to
    // voicing 1. CRUNCH never switches, as both voicings give set 2.
    if ((mask & (1u << rovavuradSetOf(c, voicing))) == 0)
        setParam("anVoicing", float(1 - voicing));
    repaint();
}

// Unlike a channel change, this never falls back: a missing set gives a notice and the voicing
// stays.
void AmpPage::setRovavuradVoicing(int target)
{
    const int channel = juce::jlimit(0, 2, int(paramValue("anChannel")));
    const int current = paramValue("anVoicing") > 0.0f ? 1 : 0;
    if (target == current)
        return;
    // Both voicings of CRUNCH share one set, so the request is refused and the stored voicing
    // remains for the other channels.
    if (channel == 1)
    {
        showNotice("CRUNCH has one voicing");
        return;
    }
    const int set = rovavuradSetOf(channel, target);
    if ((rovavuradMask() & (1u << set)) != 0)
    {
        setParam("anVoicing", float(target));
        repaint();
        return;
    }
    showNotice(juce::String(setNames[set]) + " models not delivered yet");
}

} // namespace virn::ui
