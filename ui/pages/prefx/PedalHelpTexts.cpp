/*
 * Maps pedal codes to fixed help sentences and appends the footswitch note to one of them. There
 * are two separate lookups, because board pedals and loop pedals number their codes independently:
 * 0 is HORIZON in the first and MAGNETAR in the second. A caller therefore has to know which kind
 * of pedal it holds before asking.
 */
#include "ui/pages/prefx/PedalHelpTexts.h"

namespace virn::ui
{

// The lookup goes by pedal code and not by position, so reordering the board doesn't change a
// pedal's text.
juce::String pedalHelpText(int pedalCode)
{
    switch (pedalCode)
    {
    case 0:
        return "HORIZON (noise gate): cuts hiss and hum between notes. SUSTAIN evens out your notes a little.";
    case 1:
        return "NEUTRON (compressor): evens out loud and soft playing so notes ring longer. BLEND keeps some of your "
               "pick attack.";
    case 2:
        return "PULSAR (overdrive / boost): pushes the amp harder for more grit and a tighter low end. TIGHT trims "
               "the lows before the amp.";
    case 3:
        return "VIRIVU (octave): adds a note one octave below (OCT -1) and one above (OCT +1) what you play. DIRECT "
               "is your normal guitar.";
    case 4:
        return "CRESCENT (phaser): a slow swirl or a fast sweep that moves through your tone. SPEED sets how fast it "
               "moves.";
    case 5:
        return "ORBIT (chorus): a shimmering, doubled sound, like two guitars a hair out of tune with each other.";
    case 6:
        return "CEPHEID (optical vibe): the warm, throbbing swirl of a classic vibe pedal. CHORUS or VIBRATO.";
    // The four capture codes share one text, which describes the slot and not the capture loaded
    // in it.
    case 7:
    case 8:
    case 9:
    case 10:
        return "CAPTURE pedal: plays a neural capture of a real pedal (a drive, fuzz or boost) in front of the amp.";
    case 11:
        return "REDSHIFT (pitch shifter): bends your pitch up or down with the TREADLE, like a whammy pedal. Map "
               "TREADLE to an expression pedal.";
    case 12:
        return "SINGULARITY (fuzz): thick, saturated fuzz with six classic circuits. Roll back your guitar volume to "
               "clean it up.";
    // An unknown code gives an empty string, so a new pedal shows no help until it gets a case
    // here.
    default:
        return {};
    }
}

juce::String postPedalHelpText(int postCode)
{
    switch (postCode)
    {
    case 0:
        return "MAGNETAR (flanger): a sweeping jet-plane whoosh. Runs after the cab, in stereo.";
    case 1:
        return "MIRA (tremolo): pulses your volume up and down, from a gentle throb to a choppy stutter.";
    case 2:
        return "SPINAR (rotary speaker): the spinning-speaker sound of an organ cabinet. SLOW = gentle swirl, FAST = "
               "warble.";
    case 3:
        return "STARDUST (bit crusher): makes your sound gritty and lo-fi, like an old sampler or video game.";
    default:
        return {};
    }
}

// Only a space joins the two parts, so each help text has to end with its own full stop. Empty
// help still returns the footswitch note, with a leading space.
juce::String footswitchHelp(const juce::String& help) { return help + " Footswitch: on / bypass"; }

} // namespace virn::ui
