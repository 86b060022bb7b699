/*
 * Creates the processor's parameters in one fixed order and hands them to JUCE's value tree
 * layout. createParameterLayout calls createParameters, where a LayoutWriter runs its group
 * methods one after another on a single list. Its short helpers forward to the add functions,
 * which attach the ID, range, default and text conversion. The order of the calls is therefore the
 * order of the parameters, and related controls are sometimes split over several groups. IDs of
 * numbered families come from the ID builders and most shared menus from the choice lists.
 */
#include "params/ParameterLayout.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "params/ParameterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace virn
{

using Range = juce::NormalisableRange<float>;

// The third value is the interval, where 0 means no snapping, and the fourth is the skew, where 1
// means linear travel.
juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.0f, 1.0f }; }
juce::NormalisableRange<float> ampKnobRange() { return { 0.0f, 10.0f, 0.0f, 1.0f }; }

// JUCE raises the linear proportion to the skew, so this solves for the exponent that puts centre
// at half travel. For 20 to 2000 with centre 200 the proportion is 180 / 1980 = 0.091 and the skew
// about 0.29. The centre must lie strictly between the ends: at the start the skew collapses to 0,
// and at the end the divisor is 0.
float skewForCentre(float start, float end, float centre)
{
    return std::log(0.5f) / std::log((centre - start) / (end - start));
}

void addFloatParameter(ParameterList& list, const juce::String& id, const juce::String& name,
                       juce::NormalisableRange<float> range, float defaultValue, const juce::String& unitLabel)
{
    // The text carries the unit too: value pop-ups and hosts that show the text alone still read it.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel(unitLabel)
                          .withStringFromValueFunction([range, unitLabel](float value, int maximumLength) {
                              // The range and label are captured by value because the parameter
                              // keeps this function long after the call has returned.
                              const auto text = parameterValueText(value, range, unitLabel);
                              // A maximum length of zero or less counts as no limit, so the text
                              // is cut only for a positive one.
                              return maximumLength > 0 ? text.substring(0, maximumLength) : text;
                          })
                          .withValueFromStringFunction([range, unitLabel](const juce::String& text) {
                              return parameterTextValue(text, range, unitLabel);
                          });
    // The 1 beside the ID is JUCE's version hint; the three add functions that follow pass the
    // same value.
    list.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                               attributes));
}

void addBoolParameter(ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    list.push_back(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 1 }, name, defaultValue));
}

void addChoiceParameter(ParameterList& list, const juce::String& id, const juce::String& name,
                        const juce::StringArray& choices, int defaultIndex)
{
    // The value behind a choice is its index, so defaultIndex has to be a valid position in
    // choices.
    list.push_back(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

namespace
{

// A whole-number parameter that tells the host it moves in steps. The framework's own reports
// none, so hosts drew Transpose and the intervals as continuous faders and automation lanes.
class SteppedIntParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

} // namespace

// Bounds are inclusive. The attributes carry an optional label and text conversion; the voice
// intervals do without them, while Transpose supplies its own.
void addIntParameter(ParameterList& list, const juce::String& id, const juce::String& name, int minValue, int maxValue,
                     int defaultValue, juce::AudioParameterIntAttributes attributes)
{
    list.push_back(std::make_unique<SteppedIntParameter>(juce::ParameterID { id, 1 }, name, minValue, maxValue,
                                                         defaultValue, attributes));
}

// Only positive values need an explicit sign, as juce::String already writes the minus: 3 gives
// "+3 st", 0 gives "0 st" and -5 gives "-5 st".
juce::String transposeToText(int semitones, int /*maximumLength*/)
{
    return (semitones > 0 ? "+" : "") + juce::String(semitones) + " st";
}

// Reads what transposeToText writes and tolerates looser input: leading blanks, one optional sign,
// then digits up to the first other character. "+3 st" gives 3, while text without digits, or with
// a blank after the sign, gives 0. The parameter's range is not applied here.
int transposeFromText(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Accumulate in 64 bits and saturate: a long digit string from a host or a file must
    // not overflow.
    long long magnitude = 0;
    // One more than the largest int, because the most negative int has that magnitude. Capping at
    // each step keeps magnitude * 10 + 9 far inside 64 bits however many digits follow.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    // The string's terminating zero is not a digit, so the loop also stops at the end of the text.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = std::min(limit, magnitude * 10 + (c - '0'));
    const long long value = negative ? -magnitude : magnitude;
    // A capped magnitude of 2147483648 fits when negative but is one too many when positive, where
    // the clamp brings it to 2147483647.
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

namespace
{

// Values snap to multiples of interval counted from start; the default skew leaves the travel
// linear.
Range stepped(float start, float end, float interval, float skew = 1.0f) { return { start, end, interval, skew }; }
Range continuous(float start, float end, float skew = 1.0f) { return { start, end, 0.0f, skew }; }
// Takes the value wanted at the middle of the control's travel instead of a raw skew. An interval
// of 0 leaves the value unsnapped.
Range centred(float start, float end, float interval, float centre)
{
    return { start, end, interval, skewForCentre(start, end, centre) };
}

constexpr const char* dB = "dB";
constexpr const char* hz = "Hz";
constexpr const char* ms = "ms";
constexpr const char* percent = "%";
constexpr const char* inches = "in";
// The sign takes two bytes in UTF-8, so it is passed as UTF-8 explicitly; juce::String's plain
// char constructor expects ASCII.
juce::String degrees() { return juce::String(juce::CharPointer_UTF8("\xc2\xb0")); }

// "1k", "16k" for kilohertz bands: the shortest decimal form, no trailing ".0".
juce::String shortestNumber(float value)
{
    // std::to_chars writes no terminating zero, so the length comes from the returned end pointer.
    // It also ignores the locale, which keeps the names the same on every system.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return juce::String(buffer, static_cast<size_t>(result.ptr - buffer));
}

// Writes the layout in its fixed order. Member functions are short names for the
// creation steps so that the order below reads like the table it follows.
struct LayoutWriter
{
    // A reference, so each step appends to the caller's list, which must outlive the writer.
    ParameterList& list;
    Range unit = unitRange();
    Range ampKnob = ampKnobRange();

    // Without a label the parameter has no unit text.
    void f(const juce::String& id, const juce::String& name, const Range& range, float def,
           const juce::String& label = {})
    {
        addFloatParameter(list, id, name, range, def, label);
    }
    void u(const juce::String& id, const juce::String& name, float def) { f(id, name, unit, def); }
    void b(const juce::String& id, const juce::String& name, bool def) { addBoolParameter(list, id, name, def); }
    void c(const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
    {
        addChoiceParameter(list, id, name, choices, def);
    }

    void globalInputAndDual()
    {
        f("inGain", "Input", stepped(-24, 24, 0.1f), 0, dB);
        f("inCal", "Input CAL", stepped(0, 24, 0.1f), 12, "dBu");
        b("gateOn", "Gate On", true);
        f("gateThresh", "Gate Threshold", stepped(-96, -20, 0.5f), -70, dB);
        // Zero dB sits at half travel although it is three quarters of the way up in dB (36 of
        // 48). The skew of about 2.4 gives the lower half to -36 to 0 and the upper half to 0 to
        // 12.
        f("outGain", "Output", centred(-36, 12, 0.1f, 0), 0, dB);
        b("stereo", "Stereo", true);
        c("oversample", "Oversampling", { "Off", "2x", "4x" }, 1);
        b("dualOn", "Dual Rig", false);
        f("aLevel", "A Level", stepped(-60, 6, 0.1f), 0, dB);
        // The two rigs start at opposite pan ends, A at -1 and B at 1.
        f("aPan", "A Pan", stepped(-1, 1, 0.01f), -1);
        f("bLevel", "B Level", stepped(-60, 6, 0.1f), 0, dB);
        f("bPan", "B Pan", stepped(-1, 1, 0.01f), 1);
        b("bPhase", "B Phase Invert", false);
        b("dualLink", "Dual Link A+B", false);
        f("bDelay", "B Delay", stepped(0, 20, 0.01f), 0, ms);
    }

    void horizon()
    {
        b("hzOn", "Horizon On", false);
        u("hzThresh", "Horizon Thresh", 0.138f);
        u("hzRelease", "Horizon Release", 0.45f);
        u("hzSquash", "Horizon Sustain", 0.3f);
    }

    void practice()
    {
        f("lpLevel", "Looper Level", stepped(-24, 6, 0.1f), 0, dB);
        b("mtOn", "Metronome", false);
        c("mtGroove", "Metronome Groove",
          { "Click 4/4", "Click 3/4", "Rock", "Half-time", "Funk", "Shuffle", "Metal", "Ballad 6/8" }, 0);
        f("mtVol", "Metronome Volume", stepped(-40, 0, 0.1f), -12, dB);
        f("ppSpeed", "Player Speed", stepped(50, 125, 1), 100, percent);
        f("ppVol", "Player Volume", stepped(-40, 6, 0.1f), -6, dB);
    }

    void doubler()
    {
        b("dbOn", "Binary On", false);
        u("dbAmt", "Binary Double (Classic)", 0.5f);
        // The skew of 0.6 favours short times: half travel is about 13.6 ms, where a linear range
        // would give 18.
        f("dbSpread", "Binary Spread (Classic)", stepped(6, 30, 0.1f, 0.6f), 14, ms);
        u("dbDrift", "Binary Drift", 0.4f);
        f("dbWidth", "Binary Width", stepped(0, 200, 1), 100, percent);
    }

    void keys()
    {
        b("keysOn", "Keys Mode", false);
        b("rtOn", "Spinar On", true);
        b("rtFast", "Spinar Fast", false);
        u("rtDrive", "Spinar Drive", 0.15f);
        u("rtBal", "Spinar Horn/Drum", 0.5f);
    }

    void gateTrackAndTuner()
    {
        b("gateTrack", "Gate Track", true);
        b("tunerOn", "Tuner", false);
        b("tunerMute", "Tuner Mute", true);
        f("tunerRef", "Tuner Reference", stepped(430, 450, 1), 440, hz);
    }

    void bassMode()
    {
        b("bassOn", "Bass Mode", false);
        // The default equals the centre value, so the control starts at the middle of its travel.
        f("bxXover", "Bass Crossover", centred(40, 400, 0, 120), 120, hz);
        u("bxLow", "Bass Clean Low", 0.6f);
        u("bxDi", "Bass DI Blend", 0);
        u("bxComp", "Bass Compressor", 0.4f);
    }

    void pedals()
    {
        b("ncOn", "Neutron On", false);
        u("ncSqueeze", "Neutron Squeeze", 0.45f);
        u("ncAttack", "Neutron Attack", 0.35f);
        u("ncLevel", "Neutron Level", 0.5f);
        u("ncBlend", "Neutron Blend", 1);

        b("puOn", "Pulsar On", false);
        u("puDrive", "Pulsar Drive", 0.688f);
        u("puTone", "Pulsar Tone", 0.5f);
        u("puLevel", "Pulsar Level", 0.5f);
        u("puTight", "Pulsar Tight", 0.7f);

        b("quOn", "Virivu On", false);
        u("quSub", "Virivu Oct -1", 0.4f);
        u("quUp", "Virivu Oct +1", 0.2f);
        u("quDry", "Virivu Direct", 0.8f);

        b("orOn", "Orbit On", false);
        u("orRate", "Orbit Rate", 0.35f);
        u("orDepth", "Orbit Depth", 0.45f);
        u("orMix", "Orbit Mix", 0.35f);
        b("orShimOn", "Orbit Shimmer On", false);
        u("orShim", "Orbit Shimmer", 0.5f);

        b("cpOn", "Cepheid On", false);
        u("cpSpeed", "Cepheid Speed", 0.35f);
        u("cpIntensity", "Cepheid Intensity", 0.928f);
        u("cpVolume", "Cepheid Volume", 0.75f);
        b("cpChorus", "Cepheid Chorus/Vibrato", true);
        b("cpExprOn", "Cepheid Expression On", false);
        u("cpExpr", "Cepheid Expression (Speed)", 0);
        b("cpDeep", "Cepheid Deep", false);

        b("ecOn", "Crescent On", false);
        u("ecSpeed", "Crescent Speed", 0.35f);
        b("ecBlock", "Crescent Script/Block", false);
        b("ecScoop", "Crescent Low Scoop", false);
    }

    void magnetar()
    {
        b("mgOn", "Magnetar On", false);
        u("mgRate", "Magnetar Rate", 0.3f);
        u("mgDepth", "Magnetar Depth", 0.6f);
        u("mgManual", "Magnetar Manual", 0.45f);
        u("mgRegen", "Magnetar Regen", 0.5f);
        b("mgRegenNeg", "Magnetar Regen -", false);
        u("mgMix", "Magnetar Mix", 0.5f);
        u("mgWidth", "Magnetar Width", 0.5f);
        c("mgMode", "Magnetar Mode", { "NORMAL", "FILTER MATRIX", "THROUGH-ZERO" }, 0);
        c("mgShape", "Magnetar LFO Shape", { "TRI", "SINE", "RANDOM" }, 0);
        b("mgSync", "Magnetar Sync", false);
    }

    void pedalCaptures()
    {
        // Each slot's three fields are created together, so the order is pcap1On, pcap1In,
        // pcap1Level, then pcap2On, and so on.
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto prefix = "Pedal Capture " + juce::String(slot + 1);
            b(pcapParamId(slot, "On"), prefix + " On", false);
            u(pcapParamId(slot, "In"), prefix + " Input", 0.5f);
            u(pcapParamId(slot, "Level"), prefix + " Level", 0.5f);
        }
    }

    void amp()
    {
        // Index 2 is ZOZEROZOVO, the same number as AmpModel::zozerozovo. The enum and the list
        // have to keep the same order.
        c("ampModel", "Amp", ampModelChoices(), 2);
        f("ampGain", "Gain", ampKnob, 4);
        f("ampBass", "Bass", ampKnob, 5);
        f("ampMid", "Mid", ampKnob, 5);
        f("ampTreble", "Treble", ampKnob, 6);
        f("ampMaster", "Master", ampKnob, 5);
        f("ampPresence", "Presence", ampKnob, 5.5f);
        f("ampOutput", "Amp Output", ampKnob, 5);
        b("ampBright", "Bright", false);
        // The inline list has to match CaptureQuality; the default index 1 is LITE.
        c("capQuality", "Capture Quality", { "FULL", "LITE" }, 1);
        b("ampOn", "Amp On", true);
    }

    static juce::String micName(int mic, const char* suffix) { return "Mic " + juce::String(mic + 1) + " " + suffix; }

    void cabAAndMics()
    {
        b("cabOn", "Cab On", true);
        b("cabAuto", "Smart Cab Bypass", true);
        c("cabType", "Cab", cabTypeChoices(), 0);
        u("micBlend", "Mic Blend", 0.5f);
        b("cabStereo", "Cab Stereo (Mic 1 L / Mic 2 R)", true);

        // These tables are indexed by microphone: the second starts 2 dB lower, further along the
        // position range and at the opposite pan end.
        static constexpr float levels[] { 0.0f, -2.0f };
        static constexpr float positions[] { 0.3f, 0.55f };
        static constexpr float pans[] { -1.0f, 1.0f };
        // Only seven fields per microphone are created here. Distance, equaliser, voice, IR
        // speaker and angle follow in later groups, and moving them into this loop would shift the
        // position of every parameter in between.
        for (int mic = 0; mic < 2; ++mic)
        {
            b(micParamId(mic, "On"), micName(mic, "On"), true);
            f(micParamId(mic, "Level"), micName(mic, "Level"), stepped(-24, 6, 0.1f), levels[mic], dB);
            u(micParamId(mic, "Pos"), micName(mic, "Position"), positions[mic]);
            b(micParamId(mic, "IrOn"), micName(mic, "IR On"), true);
            f(micParamId(mic, "Pan"), micName(mic, "Pan"), stepped(-1, 1, 0.01f), pans[mic]);
            b(micParamId(mic, "Inv"), micName(mic, "Polarity Invert"), false);
            f(micParamId(mic, "Align"), micName(mic, "Align"), stepped(-2, 2, 0.01f), 0, ms);
        }
        b("cabAutoAlign", "Cab Auto Align (Mic 2 to Mic 1)", true);
    }

    void graphicEq()
    {
        b("eqOn", "EQ On", true);
        for (int band = 0; band < 9; ++band)
        {
            const float freq = graphicEqBandFreqs[(size_t)band];
            // The first four bands lie below 1 kHz and show whole hertz; the rest are divided by
            // 1000. Band 0 reads "EQ 65" and band 8 "EQ 16k". The test counts bands, so it depends
            // on the order of graphicEqBandFreqs.
            const auto label = band < 4 ? juce::String((int)freq) : shortestNumber(freq / 1000.0f) + "k";
            f(eqParamId(band), "EQ " + label, stepped(-12, 12, 0.1f), 0, dB);
        }
        // Both cuts start at the outer end of their range, 20 Hz here and 20 kHz below.
        f("eqHpf", "EQ Low Cut", centred(20, 300, 0, 80), 20, hz);
        f("eqLpf", "EQ High Cut", centred(2000, 20000, 0, 6300), 20000, hz);
    }

    void delayAndReverb()
    {
        b("tlOn", "Zada Zaz On", true);
        b("tlSync", "Zada Zaz Sync", false);
        // The default matches the default note two lines down: index 6 is "1/8D", 0.75 beats,
        // which lasts 375 ms at 120 bpm.
        f("tlTime", "Delay Time", centred(20, 2000, 0, 200), 375, ms);
        c("tlNote", "Delay Note", delayNoteChoices(), 6);
        u("tlFb", "Feedback", 0.35f);
        u("tlMix", "Delay Mix", 0.25f);
        u("tlMod", "Delay Mod", 0.2f);
        f("tlHiCut", "Delay Hi-Cut", centred(1000, 20000, 0, 4500), 9500, hz);
        f("tlLoCut", "Delay Low-Cut", centred(20, 1000, 0, 140), 36, hz);

        b("slOn", "Daruv Edo On", true);
        c("slAlgo", "Reverb Type", reverbAlgoChoices(), 0);
        // Half travel is 2 s, so half of the control covers 0.2 to 2 s and the rest runs up to 20
        // s.
        f("slDecay", "Decay", centred(0.2f, 20, 0, 2), 2.4f, "s");
        u("slSize", "Size", 0.6f);
        f("slPre", "Pre-Delay", stepped(0, 250, 0.1f), 20, ms);
        u("slMix", "Reverb Mix", 0.3f);
        u("slDamp", "Damp", 0.4f);
        u("slMod", "Reverb Mod", 0.15f);
        u("slShimmer", "Shimmer Amount", 0.5f);
        b("slShimOn", "Shimmer On", false);
        b("slFreeze", "Freeze", false);
    }

    void voiceLab()
    {
        b("vlOn", "VoiceLab On", false);
        // Defaults are positions in the shared lists: key 4 is E and, in the next line, scale 1 is
        // MINOR.
        c("vlKey", "VoiceLab Key", voiceLabKeyChoices(), 4);
        c("vlScale", "VoiceLab Scale", voiceLabScaleChoices(), 1);
        u("vlMix", "VoiceLab Mix", 0.4f);

        // One entry per voice in each table; the fourth voice starts off and is the one with a
        // downward interval.
        static constexpr bool on[] { true, true, true, false };
        static constexpr int steps[] { 2, 4, 7, -7 };
        static constexpr float levels[] { 0.8f, 0.75f, 0.6f, 0.6f };
        static constexpr float pans[] { -0.45f, 0.45f, 0.0f, 0.0f };
        for (int voice = 0; voice < 4; ++voice)
        {
            const auto stem = "Voice " + juce::String(voice + 1);
            b(voiceParamId(voice, "On"), stem + " On", on[voice]);
            // Added directly because the interval is a whole number, and the writer's float helper
            // would make it a float parameter.
            addIntParameter(list, voiceParamId(voice, "Step"), stem + " Interval", -14, 14, steps[voice]);
            u(voiceParamId(voice, "Level"), stem + " Level", levels[voice]);
            // Unsnapped, unlike the rig and microphone pans, which move in steps of 0.01.
            f(voiceParamId(voice, "Pan"), stem + " Pan", continuous(-1, 1), pans[voice]);
        }
    }

    void virivuBx()
    {
        c("qbFreq", "VIRIVU Mid Freq", bassMidFreqChoices(), 2);
        b("qbUltraLo", "VIRIVU Ultra Lo", false);
        b("qbUltraHi", "VIRIVU Ultra Hi", false);
        b("qbEqOn", "VIRIVU Graphic EQ On", true);
        for (int band = 0; band < 9; ++band)
        {
            const float freq = bassEqBandFreqs[(size_t)band];
            // The cast drops any fraction, which costs nothing because bands 5 to 8 are whole
            // kilohertz: 1000 gives "1k" and 8000 gives "8k".
            const auto label = band < 5 ? juce::String((int)freq) : juce::String((int)(freq / 1000.0f)) + "k";
            f(qbEqParamId(band), "VIRIVU EQ " + label, stepped(-12, 12, 0.1f), 0, dB);
        }
        c("qbChannel", "VIRIVU Channel", bassChannelChoices(), 1);
        b("bxLink", "Bass Low Follows Amp", false);
    }

    void laterSwitchesAndTimeExtras()
    {
        b("hzLegacy", "Horizon Legacy Make-up", false);
        b("fxLoop", "FX Loop", false);
        f("dbCenter", "Binary Center", stepped(0, 100, 1), 0, percent);
        // This spread has its own ID beside the older dbSpread. Its skew of 0.5 puts about 7.9 ms
        // at half travel, as a quarter of the 29.5 ms span is added to 0.5.
        f("dbSpr2", "Binary Spread", stepped(0.5f, 30, 0.1f, 0.5f), 12, ms);
        b("dbWide", "Binary Wide", false);
        b("tlPingPong", "Delay Ping-Pong", false);
        f("tlWidth", "Delay Ping-Pong Width", stepped(0, 100, 1), 100, percent);
        u("slShimBloom", "Shimmer Bloom", 0);
        b("ptOn", "Palm Tight On", false);
    }

    void davodoFirst()
    {
        b("auOn", "Davodo On", false);
        // The menu follows the synth's patch order, so the stored index is the patch number and 0
        // is the first patch.
        c("auVoice", "Davodo Voice", davodoVoiceChoices(), 0);
        f("auLevel", "Davodo Blend", stepped(0, 100, 0.1f), 50, percent);
        u("auChorus", "Davodo Chorus", 0.35f);
    }

    // The IR equaliser of one microphone, the same in both cabinets. The layout creates
    // its ten fields in runs (`first` to `last`), interleaved with other parameters.
    struct MicEqField
    {
        const char* field;
        const char* suffix;
        float start, end, interval, centre; // centre 0: linear
        float defaultValue;
        const char* unit;
    };
    // Row positions matter: the callers ask for 0 to 6, 7 to 9 or 0 to 9, and row 0 has to stay
    // the switch. A row inserted in the middle would change what both partial runs create.
    static constexpr MicEqField micEqFields[] {
        { "EqOn", "IR EQ On", 0, 1, 1, 0, 1, "" }, // the switch, on by default
        { "EqLc", "IR Low Cut", 20, 300, 1, 80, 20, hz },
        { "EqLow", "IR Low", -12, 12, 0.1f, 0, 0, "dB" },
        { "EqMid", "IR Mid", -12, 12, 0.1f, 0, 0, "dB" },
        { "EqFreq", "IR Mid Freq", 200, 8000, 1, 1300, 1200, hz },
        { "EqHigh", "IR High", -12, 12, 0.1f, 0, 0, "dB" },
        { "EqHc", "IR High Cut", 3000, 20000, 10, 8000, 20000, hz },
        { "EqLowHz", "IR Low Freq", 40, 600, 1, 150, 120, hz },
        { "EqHighHz", "IR High Freq", 1500, 12000, 10, 4500, 4500, hz },
        { "EqQ", "IR Mid Q", 0.3f, 6, 0.01f, 1.2f, 0.9f, "" },
    };

    // Both bounds are inclusive. idOf turns a field name into a full ID, which lets the same rows
    // serve cab A's micParamId and cab B's cabBMicParamId.
    template <typename IdOf> void micEq(const juce::String& namePrefix, IdOf idOf, int first, int last)
    {
        for (int i = first; i <= last; ++i)
        {
            const auto& entry = micEqFields[i];
            const auto paramId = idOf(entry.field);
            const auto name = namePrefix + entry.suffix;
            // Row 0 becomes a bool, so its range columns go unused and only the default counts: 1
            // is above 0.5 and means on.
            if (i == 0)
                b(paramId, name, entry.defaultValue > 0.5f);
            else if (entry.centre != 0)
                f(paramId, name, centred(entry.start, entry.end, entry.interval, entry.centre), entry.defaultValue,
                  entry.unit);
            else
                f(paramId, name, stepped(entry.start, entry.end, entry.interval), entry.defaultValue, entry.unit);
        }
    }

    void micDistanceAndEq()
    {
        // Each microphone's distance comes directly before its first seven equaliser fields; the
        // two frequency fields and Q are left to micEqSecondGroup.
        for (int mic = 0; mic < 2; ++mic)
        {
            f(micParamId(mic, "Dist"), micName(mic, "Distance"), stepped(0, 12, 0.1f), 1, inches);
            micEq(
                "Mic " + juce::String(mic + 1) + " ", [mic](const char* field) { return micParamId(mic, field); }, 0,
                6);
        }
        b("cabTimeAlign", "Cab Time Align (Mic Distance)", true);
        // The microphone index doubles as the default voice: microphone 1 starts on "DYNAMIC 57"
        // and microphone 2 on "RIBBON 160".
        for (int mic = 0; mic < 2; ++mic)
            c(micParamId(mic, "Voice"), micName(mic, "Built-in Mic"), micVoiceChoices(), mic);
    }

    void davodoSwitches()
    {
        b("auGlide", "Davodo Glide", true);
        b("auPre", "Davodo Pre", false);
        b("auTune", "Davodo Tune Follow Guitar", true);
    }

    void speakersAndLoads()
    {
        c("cabSpk2", "Cab Speaker", cabSpeakerChoices(), 0);
        // The amp tap and the cab impedance both default to index 1, the 8 entry, so the two start
        // out equal.
        c("ampTap", "Amp Output Tap", { "AMP 4", "AMP 8", "AMP 16" }, 1);
        c("cabOhms", "Cab Impedance", { "CAB 4", "CAB 8", "CAB 16" }, 1);
        // Built once and passed to both microphones, since each call to irSpeakerChoices assembles
        // a new list.
        const auto irSpeakers = irSpeakerChoices();
        c("cabSpkSrc", "Mic 1 IR Speaker", irSpeakers, 0);
        c("cabSpkSrc2", "Mic 2 IR Speaker", irSpeakers, 0);
        for (int mic = 0; mic < 2; ++mic)
            f(micParamId(mic, "Angle"), micName(mic, "Angle (Off-Axis)"), stepped(0, 90, 0.1f), 0, degrees());
    }

    void dualCab()
    {
        b("cabBOn", "Dual Cab (Cab B) On", false);
        c("cabBType", "Cab B Cabinet", cabTypeChoices(), 1);
        // This voice, the position, distance and angle below and cabBIrOn further down belong to
        // cab B's first microphone. Their literal IDs must equal what cabBMicParamId returns for
        // microphone 0.
        c("cabBVoice", "Cab B Built-in Mic", micVoiceChoices(), 1);
        f("cabBPos", "Cab B Position", stepped(0, 1, 0.001f), 0.35f);
        f("cabBDist", "Cab B Distance", stepped(0, 12, 0.1f), 1, inches);
        f("cabBAngle", "Cab B Angle (Off-Axis)", stepped(0, 90, 0.1f), 0, degrees());
        // The cabinet's overall level, separate from the level of each of its microphones, which
        // cabBMics creates as cabBm1Level and cabBm2Level.
        f("cabBLevel", "Cab B Level", stepped(-24, 12, 0.1f), 0, dB);
        f("cabALevel", "Cab A Level", stepped(-24, 12, 0.1f), 0, dB);
        f("cabBPan", "Cab B Pan", stepped(-1, 1, 0.01f), 0);
        b("cabBInv", "Cab B Polarity Invert", false);
        f("cabBAlign", "Cab B Align", stepped(-3, 3, 0.01f), 0, ms);
        b("cabBAutoAlign", "Cab B Auto Align (to Cab A)", true);
        b("cabBAutoLevel", "Cab B Auto Level (200 Hz-5 kHz)", true);
        b("cabBMatch", "Cab Blend Loudness Match", true);
        f("cabBBlend", "Cab Blend (A to B)", stepped(0, 1, 0.001f), 0.5f);
        b("cabBIrOn", "Cab B IR On", true);
        b("cabAInv", "Cab A Polarity Invert", false);
        c("cabBOhms", "Cab B Impedance", { "4 OHM", "8 OHM", "16 OHM" }, 1);
        c("cabWiring", "Dual Cab Wiring", { "PARALLEL", "SERIES" }, 0);
    }

    void micEqSecondGroup()
    {
        // Adds rows 7 to 9 for both cab A microphones: low frequency, high frequency and Q.
        for (int mic = 0; mic < 2; ++mic)
            micEq(
                "Mic " + juce::String(mic + 1) + " ", [mic](const char* field) { return micParamId(mic, field); }, 7,
                9);
    }

    void cabBMics()
    {
        for (int mic = 0; mic < 2; ++mic)
        {
            const auto prefix = "Cab B Mic " + juce::String(mic + 1);
            // Captures the microphone by value and matches the shape micEq expects, so the same
            // builder serves the direct calls and the equaliser rows.
            const auto id = [mic](const char* field) { return cabBMicParamId(mic, field); };
            // Only the first microphone starts on, and the second also starts 2 dB lower.
            b(id("On"), prefix + " On", mic == 0);
            f(id("Level"), prefix + " Level", stepped(-24, 6, 0.1f), mic == 0 ? 0.0f : -2.0f, dB);
            b(id("Inv"), prefix + " Polarity Invert", false);
            f(id("Align"), prefix + " Align", stepped(-2, 2, 0.01f), 0, ms);
            // Without this test microphone 0 would ask for "Pos" and get cabBPos, an ID dualCab
            // has already used, and the layout would hold it twice.
            if (mic == 1)
            {
                // Microphone 1's position, IR switch, distance, voice and angle are the
                // single cabB* parameters of the dual-cab group.
                u(id("Pos"), prefix + " Position", 0.55f);
                b(id("IrOn"), prefix + " IR On", true);
                f(id("Dist"), prefix + " Distance", stepped(0, 12, 0.1f), 1, inches);
                // Index 0 here and index 1 for cabBVoice give cab B the same two default
                // microphones as cab A, in swapped order.
                c(id("Voice"), prefix + " Built-in Mic", micVoiceChoices(), 0);
                f(id("Angle"), prefix + " Angle (Off-Axis)", stepped(0, 90, 0.1f), 0, degrees());
            }
            // Cab B gets all ten equaliser rows in one run, where cab A has them in two.
            micEq(prefix + " ", id, 0, 9);
        }
    }

    void cabBClosing()
    {
        u("cabBMicBlend", "Cab B Mic Blend", 0.5f);
        c("cabBSpeaker", "Cab B Speaker", cabSpeakerChoices(), 0);
        const auto irSpeakers = irSpeakerChoices();
        for (int mic = 0; mic < 2; ++mic)
        {
            const auto prefix = "Cab B Mic " + juce::String(mic + 1);
            // "SpkSrc" and "Pan" are not among the older single fields, so both microphones get
            // numbered IDs, cabBm1SpkSrc and cabBm2SpkSrc.
            c(cabBMicParamId(mic, "SpkSrc"), prefix + " IR Speaker", irSpeakers, 0);
            f(cabBMicParamId(mic, "Pan"), prefix + " Pan", stepped(-1, 1, 0.01f), 0);
        }
        b("cabBMicAutoAlign", "Cab B Auto Align (Mic 2 to Mic 1)", true);
    }

    void laterPedalExtras()
    {
        c("mtSub", "Metronome Subdivision", { "Quarter", "Eighth", "Triplet", "Sixteenth" }, 0);
        c("orVoice", "Orbit Voice", { "MODERN", "CLASSIC", "DIMENSION" }, 0);
        b("ecStereo", "Crescent Stereo (FX Loop)", false);
    }

    void postModulation()
    {
        b("miOn", "Mira Tremolo On", false);
        c("miMode", "Mira Mode", { "OPTICAL", "BIAS", "HARMONIC" }, 0);
        u("miRate", "Mira Rate", 0.62f);
        u("miDepth", "Mira Depth", 0.5f);
        u("miShape", "Mira Shape", 0.2f);
        b("miSync", "Mira Sync", false);
        // This list runs from long to short, the reverse of delayNoteChoices, and writes dotted
        // notes with a point. Its indices therefore cannot be looked up in delayNoteBeats; the
        // default 6 is "1/8".
        c("miDiv", "Mira Sync Note", { "1/1", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16" }, 6);
        b("miStereo", "Mira Harmonic Stereo", false);

        b("sgOn", "Spinar Guitar On", false);
        b("sgFast", "Spinar Guitar Fast", false);
        u("sgDrive", "Spinar Guitar Drive", 0);
        u("sgBal", "Spinar Guitar Balance", 0.5f);
        u("sgWidth", "Spinar Guitar Width", 1);
        u("sgMix", "Spinar Guitar Mix", 1);

        b("sdOn", "Stardust Crusher On", false);
        u("sdBits", "Stardust Bits", 0.55f);
        u("sdRate", "Stardust Rate", 0.45f);
        b("sdAA", "Stardust Anti-Alias", false);
        u("sdMix", "Stardust Mix", 1);
    }

    void redshiftPlasmaPeak()
    {
        b("wmOn", "Redshift Pitch On", false);
        // Index 0, "+1 OCT", is the default.
        c("wmInterval", "Redshift Interval", { "+1 OCT", "+2 OCT", "-1 OCT", "DIVE", "+5TH", "+4TH", "-5TH", "DETUNE" },
          0);
        u("wmTreadle", "Redshift Treadle", 0);
        b("wmHarmony", "Redshift Harmony", false);

        b("ncClassic", "Neutron Classic (OTA)", false);

        b("fzOn", "Plasma Fuzz On", false);
        u("fzFuzz", "Plasma Fuzz", 0.65f);
        u("fzTone", "Plasma Tone", 0.6f);
        u("fzLevel", "Plasma Level", 0.5f);
        u("fzStarve", "Plasma Starve", 0);
        b("fzBass", "Plasma Bass Keep", false);

        // The two peaks share these three ranges, so a change here affects both. Half travel is
        // 1600 Hz, which is also where peak 1 starts.
        const auto peakFreq = centred(200, 8000, 0, 1600);
        const auto peakGain = stepped(-12, 12, 0.1f);
        const auto peakQ = stepped(0.5f, 8, 0.01f);
        b("pkOn", "Peak EQ On", false);
        f("pk1Freq", "Peak 1 Freq", peakFreq, 1600, hz);
        f("pk1Gain", "Peak 1 Gain", peakGain, 0, dB);
        f("pk1Q", "Peak 1 Q", peakQ, 2);
        f("pk2Freq", "Peak 2 Freq", peakFreq, 3000, hz);
        f("pk2Gain", "Peak 2 Gain", peakGain, 0, dB);
        f("pk2Q", "Peak 2 Q", peakQ, 2);

        // Rise and fall share one range that snaps to whole milliseconds and reaches 300 ms at
        // half travel.
        const auto redshiftTime = centred(10, 3000, 1, 300);
        c("wmMode", "Redshift Mode", { "TREADLE", "MOMENTARY", "LATCH" }, 0);
        f("wmRise", "Redshift Rise", redshiftTime, 250, ms);
        f("wmFall", "Redshift Fall", redshiftTime, 400, ms);
        b("wmTrig", "Redshift Hold/Tap", false);
    }

    void tenEq()
    {
        b("teqOn", "TEN EQ On", false);
        c("teqMode", "TEN EQ Mode", { "GRAPHIC", "PARAMETRIC" }, 0);
        const auto gain = stepped(-15, 15, 0.1f);
        // All ten bands can cover the full 20 Hz to 20 kHz; only the default frequency differs
        // from band to band.
        const auto freq = centred(20, 20000, 0, 1000);
        const auto q = centred(0.3f, 12, 0.01f, 1.5f);
        const auto threshold = stepped(-60, 0, 0.1f);
        for (int band = 0; band < 10; ++band)
        {
            // The number ends the ID here instead of sitting before a field: band 0 gives teqG1,
            // teqF1, teqQ1, teqDyn1 and teqThr1. In the name it is followed by the band's word, as
            // in "TEN 1 Thump Gain".
            const auto n = juce::String(band + 1);
            const auto stem = "TEN " + n + " " + tenBandNames[(size_t)band];
            f("teqG" + n, stem + " Gain", gain, 0, dB);
            f("teqF" + n, stem + " Freq", freq, tenBandFreqs[(size_t)band], hz);
            f("teqQ" + n, stem + " Q", q, 1);
            b("teqDyn" + n, stem + " Dynamic", false);
            f("teqThr" + n, stem + " Dyn Thresh", threshold, -24, dB);
        }
        // Both outer bands start as shelves, while the two cut filters below start off.
        b("teqShelfLo", "TEN Band 1 Shelf", true);
        b("teqShelfHi", "TEN Band 10 Shelf", true);
        b("teqHpfOn", "TEN HPF On", false);
        f("teqHpf", "TEN HPF", centred(20, 1000, 0, 120), 80, hz);
        b("teqLpfOn", "TEN LPF On", false);
        f("teqLpf", "TEN LPF", centred(1000, 20000, 0, 6000), 9000, hz);
        f("teqOut", "TEN Out", stepped(-12, 12, 0.1f), 0, dB);
    }

    void singularity()
    {
        b("syOn", "Singularity On", false);
        // The default, index 2, is "MUFF".
        c("syCircuit", "Singularity Circuit", { "GE FACE", "SI FACE", "MUFF", "BENDER", "OCTAVE", "STARVED" }, 2);
        u("syFuzz", "Singularity Fuzz", 0.7f);
        u("syTone", "Singularity Tone", 0.5f);
        u("syLevel", "Singularity Level", 0.5f);
        u("syBias", "Singularity Bias", 0.38f);
        u("syTemp", "Singularity Temp", 0.3f);
        u("syGate", "Singularity Gate", 0);
    }

    void transposeAndRovavurad()
    {
        // The only integer parameter with its own text functions. They must agree with each other,
        // so that a value shown as "+5 st" reads back as 5.
        addIntParameter(list, "transpose", "Transpose", -12, 12, 0,
                        juce::AudioParameterIntAttributes()
                            .withLabel("st")
                            .withStringFromValueFunction(transposeToText)
                            .withValueFromStringFunction(transposeFromText));
        b("anOn", "Rovavurad On", false);
        c("anChannel", "Rovavurad Channel", { "CLEAN", "CRUNCH", "BLAST" }, 0);
        c("anVoicing", "Rovavurad Voicing", { "1", "2" }, 0);
    }

    // The numbers beside the calls are 1-based positions in the layout. A parameter added inside a
    // group moves every later one and makes the following numbers stale; one added after the last
    // call moves none.
    void writeAll()
    {
        globalInputAndDual();                //   1 - 15
        horizon();                           //  16 - 19
        practice();                          //  20 - 25
        doubler();                           //  26 - 30
        keys();                              //  31 - 35
        gateTrackAndTuner();                 //  36 - 39
        bassMode();                          //  40 - 44
        pedals();                            //  45 - 76
        magnetar();                          //  77 - 87
        pedalCaptures();                     //  88 - 99
        amp();                               // 100 - 110
        cabAAndMics();                       // 111 - 130
        graphicEq();                         // 131 - 142
        delayAndReverb();                    // 143 - 162
        voiceLab();                          // 163 - 182
        virivuBx();                          // 183 - 197
        laterSwitchesAndTimeExtras();        // 198 - 206
        davodoFirst();                       // 207 - 210
        micDistanceAndEq();                  // 211 - 229
        davodoSwitches();                    // 230 - 232
        speakersAndLoads();                  // 233 - 239
        dualCab();                           // 240 - 258
        micEqSecondGroup();                  // 259 - 264
        // Stands alone because its place lies between two groups, away from the other Davodo
        // controls.
        u("auSustain", "Davodo Sustain", 0); // 265
        cabBMics();                          // 266 - 298
        cabBClosing();                       // 299 - 305
        laterPedalExtras();                  // 306 - 308
        postModulation();                    // 309 - 327
        redshiftPlasmaPeak();                // 328 - 349
        tenEq();                             // 350 - 408
        singularity();                       // 409 - 416
        transposeAndRovavurad();             // 417 - 420
    }
};

} // namespace

// Returns a new, independently owned set of parameters on each call.
ParameterList createParameters()
{
    ParameterList list;
    list.reserve(numLayoutParameters);
    LayoutWriter { list }.writeAll();
    // Active in debug builds only: it stops when a group gained or lost a parameter without
    // numLayoutParameters being changed to match.
    jassert(list.size() == (size_t)numLayoutParameters);
    return list;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto list = createParameters();
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The list holds unique pointers, so the layout takes ownership of each parameter and the
    // local list is left with empty pointers.
    layout.add(list.begin(), list.end());
    return layout;
}

} // namespace virn
