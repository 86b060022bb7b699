// The tone records of the four cabinet microphones, built from the parameters: distance, IR
// equaliser, angle, speaker swap and the electrical load the amp sees.
#include "stages/cab/MicToneRecords.h"

#include "engines/cab/SpeakerRecognition.h"
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "processor/services/CabinetService.h"

#include <cmath>
#include <optional>

namespace virn
{
namespace
{

// An empty result tells a missing parameter from one that is 0, so callers can keep the record's
// default instead of writing 0 over it.
std::optional<float> value(const VirnProcessor& p, const juce::String& id)
{
    if (auto* v = p.parameters.getRawParameterValue(id))
        return v->load();
    return std::nullopt;
}

bool on(const VirnProcessor& p, const juce::String& id)
{
    const auto v = value(p, id);
    return v.has_value() && *v > 0.5f;
}

juce::String micId(int mic, const char* field) { return "mic" + juce::String(mic + 1) + field; }

juce::String cabBMicId(int mic, const juce::String& field)
{
    // Cab B's first microphone has these five fields under the plain prefix and the others under
    // "cabBm1". So "Dist" gives "cabBDist" for the first and "cabBm2Dist" for the second, while
    // "EqLc" gives "cabBm1EqLc" for the first.
    if (mic == 0 && (field == "Voice" || field == "Pos" || field == "Dist" || field == "Angle" || field == "IrOn"))
        return "cabB" + field;
    return "cabBm" + juce::String(mic + 1) + field;
}

// Values a hair off neutral become exactly neutral: 4500.05 Hz turns into 4500, while 4500.2 Hz
// stays as the player set it.
void snapNeutral(MicTone& t)
{
    if (std::abs(t.lowFreq - 120.0f) < 0.01f)
        t.lowFreq = 120.0f;
    if (std::abs(t.highFreq - 4500.0f) < 0.1f)
        t.highFreq = 4500.0f;
    if (std::abs(t.midQ - 0.9f) < 0.0001f)
        t.midQ = 0.9f;
}

int targetFromChoice(std::optional<float> choice)
{
    if (!choice)
        return 0;
    // The choice is rounded to the nearest entry. Entries 1 to 7 give the speaker's code plus one,
    // which leaves 0 for no choice, entry 0 and anything out of range.
    const int i = int(std::lround(*choice));
    return i >= 1 && i <= 7 ? speakerChoiceCode(i) + 1 : 0;
}

void overrideSource(MicTone& t, std::optional<float> choice)
{
    if (!choice)
        return;
    const int i = int(std::lround(*choice));
    // Entry 0 keeps the source found from the IR. A source of -2 is kept whatever the player
    // chose.
    if (i > 0 && t.speakerSource != -2)
        t.speakerSource = speakerChoiceCode(i);
}

juce::String userIrStem(const CabSim& cab, int mic)
{
    // Only the file name without its extension goes to the speaker recognition, so folder names
    // have no say in it.
    return juce::File(cab.getIrInfo(mic).path).getFileNameWithoutExtension();
}

} // namespace

MicTone CabinetService::baseMicToneCabA(int mic) const
{
    mic = mic > 0 ? 1 : 0;
    MicTone t;
    // A field whose parameter is missing keeps the default that MicTone gives it.
    auto take = [&](float& field, const char* suffix) {
        if (auto v = value(chain, micId(mic, suffix)))
            field = *v;
    };
    take(t.distance, "Dist");
    if (auto v = value(chain, micId(mic, "EqOn")))
        t.eqOn = *v > 0.5f;
    take(t.lowCut, "EqLc");
    take(t.lowGain, "EqLow");
    take(t.midGain, "EqMid");
    take(t.midFreq, "EqFreq");
    take(t.highGain, "EqHigh");
    take(t.highCut, "EqHc");
    take(t.lowFreq, "EqLowHz");
    take(t.highFreq, "EqHighHz");
    take(t.midQ, "EqQ");
    // Must come after the two shelf frequencies and the Q are taken, as these are the fields it
    // adjusts.
    snapNeutral(t);
    take(t.angle, "Angle");
    t.speakerTarget = targetFromChoice(value(chain, "cabSpk2"));

    const auto tap = value(chain, "ampTap");
    const auto ohms = value(chain, "cabOhms");
    const auto ampModel = value(chain, "ampModel");
    // True when the loaded capture is taken to include a cabinet. It needs the automatic switch,
    // the capture amp model and a loaded capture, and then either the full-rig flag or a cab in
    // its name together with choice 1.
    const bool captureHoldsCab =
        on(chain, "cabAuto") && ampModel && int(*ampModel) == choiceIndex(AmpModel::capture)
        && chain.ampSlot.hasCapture.load()
        && (chain.ampSlot.fullRig.load() || (chain.ampSlot.cabInName.load() && chain.fullRigChoice.load() == 1));
    // Tap and cabinet load are set together or not at all. In bass mode, or when the capture holds
    // the cabinet, both keep the record's defaults.
    if (!on(chain, "bassOn") && tap && ohms && !captureHoldsCab)
    {
        t.ampTapOhms = ohmsFromChoice(*tap);
        t.cabOhms = ohmsFromChoice(*ohms);
    }

    if (!ampModel)
        t.sourcePercent = 200;
    else
    {
        const long index = std::lround(*ampModel);
        const bool dazuOrZozerozovo =
            index == choiceIndex(AmpModel::dazu) || index == choiceIndex(AmpModel::zozerozovo);
        // The percentage follows the amp model: 25 for dovudo, 200 for dazu and zozerozovo, 100
        // for the rest. A missing model parameter gave 200 above.
        t.sourcePercent = index == choiceIndex(AmpModel::dovudo) ? 25 : (dazuOrZozerozovo ? 200 : 100);
    }

    // A user IR gets its source from its file name, the built-in IR gets source 1. The player's
    // own choice goes on top of either, so it has to come second.
    t.speakerSource = chain.cabSimA.hasUserIr[mic].load() ? stockSpeakerForName(userIrStem(chain.cabSimA, mic)) : 1;
    overrideSource(t, value(chain, mic == 0 ? "cabSpkSrc" : "cabSpkSrc2"));
    return t;
}

MicTone CabinetService::baseMicToneCabB(int mic) const
{
    const int k = mic > 0 ? 1 : 0;
    MicTone t;
    // Both cabs hang on the same amp, so tap and source percentage come from cab A's record.
    const auto a = baseMicToneCabA(0);
    t.ampTapOhms = a.ampTapOhms;
    t.sourcePercent = a.sourcePercent;
    // Cab B's load starts equal to the tap: a tap of 8 ohms gives a cabinet of 8. micToneCabB puts
    // the chosen ohms in its place.
    t.cabOhms = a.ampTapOhms;

    // A user IR that is loaded but switched off counts as the built-in one, source 1.
    t.speakerSource = chain.cabSimB.hasUserIr[k].load() && on(chain, k == 0 ? "cabBIrOn" : "cabBm2IrOn")
                          ? stockSpeakerForName(userIrStem(chain.cabSimB, k))
                          : 1;
    t.speakerTarget = targetFromChoice(value(chain, "cabBSpeaker"));
    overrideSource(t, value(chain, k == 0 ? "cabBm1SpkSrc" : "cabBm2SpkSrc"));
    if (auto v = value(chain, cabBMicId(k, "Dist")))
        t.distance = *v;
    if (auto v = value(chain, cabBMicId(k, "Angle")))
        t.angle = *v;

    const auto eq = [&](const char* field) { return value(chain, cabBMicId(k, field)); };
    auto snapped = [](std::optional<float> v, float d) {
        if (!v)
            return d;
        // The tolerance is 0.01 % of the default, but at least 0.0001. For 1200 Hz that is 0.12
        // Hz, so 1200.1 becomes 1200 and 1200.2 stays.
        return std::abs(*v - d) <= std::max(std::abs(d), 1.0f) * 0.0001f ? d : *v;
    };
    auto gain = [](std::optional<float> v) { return (!v || std::abs(*v) <= 0.0001f) ? 0.0f : *v; };
    const auto eqOn = eq("EqOn");
    // A missing switch counts as on here, unlike in on(), which takes a missing parameter as off.
    t.eqOn = !eqOn || *eqOn > 0.5f;
    t.lowCut = snapped(eq("EqLc"), 20.0f);
    t.midFreq = snapped(eq("EqFreq"), 1200.0f);
    t.highCut = snapped(eq("EqHc"), 20000.0f);
    t.lowFreq = snapped(eq("EqLowHz"), 120.0f);
    t.highFreq = snapped(eq("EqHighHz"), 4500.0f);
    t.midQ = snapped(eq("EqQ"), 0.9f);
    t.lowGain = gain(eq("EqLow"));
    t.midGain = gain(eq("EqMid"));
    t.highGain = gain(eq("EqHigh"));
    snapNeutral(t);
    return t;
}

MicTone CabinetService::micToneCabA(int mic) const
{
    auto t = baseMicToneCabA(mic);
    const auto bOhms = value(chain, "cabBOhms");
    if (on(chain, "cabBOn") && bOhms && !on(chain, "bassOn"))
    {
        // The other cab is read through its base record. If micToneCabA and micToneCabB called
        // each other instead, neither would return. Its first microphone speaks for the whole cab.
        const auto b = baseMicToneCabB(0);
        t.otherCabOhms = ohmsFromChoice(*bOhms);
        t.otherCabSpeaker = effectiveSpeaker(b);
        t.seriesWiring = on(chain, "cabWiring");
    }
    return t;
}

MicTone CabinetService::micToneCabB(int mic) const
{
    auto t = baseMicToneCabB(mic);
    const auto bOhms = value(chain, "cabBOhms");
    // Unlike cab A's record, this one does not ask whether cab B is on, so the load is filled in
    // while cab B is off too.
    if (bOhms && !on(chain, "bassOn"))
    {
        const auto a = baseMicToneCabA(0);
        t.cabOhms = ohmsFromChoice(*bOhms);
        t.otherCabOhms = a.cabOhms;
        t.otherCabSpeaker = effectiveSpeaker(a);
        t.seriesWiring = on(chain, "cabWiring");
    }
    return t;
}

} // namespace virn
