/*
 * Turns one raw pitch per tick into the steady values a tuner display draws. update() finds the
 * nearest note and its cents, relocks or holds a rival note as pending, then derives the shown
 * frequency, in-tune state and strobe phases from the smoothed cents. The constants assume 30
 * calls a second.
 */
#include "ui/panels/TunerTracker.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

namespace
{
// 1 - e^(-1/9): a one-pole smoother with a time constant of nine ticks.
constexpr double targetSmoothing = 0.10516068318563021;
// The needle follows the smoothed cents critically damped at 9 rad/s.
constexpr double followerOmega = 9.0;
constexpr double strobeSpeed = 0.35;
} // namespace

const char* noteName(int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[((midiNote % 12) + 12) % 12];
}

void TunerTracker::relock(int k, double cents)
{
    note = k;
    shownCents = targetCents = cents;
    centsVelocity = 0.0;
    pendingNote = -1;
    pendingTime = 0.0;
    inTune = std::abs(cents) < inTuneEnterCents;
}

// Right after a relock this moves nothing, since target and shown cents are equal and the velocity
// is zero, but it still stores the reference; without that, update() would relock on the next
// pitch too.
void TunerTracker::smooth(double cents, double referenceHz)
{
    lastReference = referenceHz;
    targetCents += (cents - targetCents) * targetSmoothing;
    centsVelocity +=
        ((targetCents - shownCents) * followerOmega * followerOmega - 2.0 * followerOmega * centsVelocity) * tick;
    shownCents += centsVelocity * tick;
}

void TunerTracker::update(double f, double ref)
{
    if (f > 0.0)
    {
        silenceTime = 0.0;
        const double m = 12.0 * std::log2(f / ref) + 69.0;
        const int k = int(std::round(m)); // halves away from zero
        const double cents = 100.0 * (m - k);
        bool doRelock = true, doSmooth = true;
        if (note >= 0 && lastReference == ref)
        {
            doRelock = false;
            if (k == note)
            {
                pendingNote = -1;
                pendingTime = 0.0;
            }
            else if (k == pendingNote)
            {
                // The count starts at one tick, so 0.15 s is reached on the fifth: 5/30 = 0.167,
                // while 4/30 = 0.133 is too short. Until then the needle holds.
                pendingTime += tick;
                doRelock = doSmooth = pendingTime >= pendingAcceptSeconds;
            }
            else
            {
                pendingNote = k;
                pendingTime = tick;
                doSmooth = false;
            }
        }
        if (doRelock)
            relock(k, cents);
        if (doSmooth)
            smooth(cents, ref);

        displayCents = float(std::clamp(shownCents, -50.0, 50.0));
        displayHz = ref * std::pow(2.0, (note + double(displayCents) / 100.0 - 69.0) / 12.0);
        const float c = displayCents;
        // The gap between the two limits stops flicker: 2.5 cents keeps whichever state was there.
        if (inTune && std::abs(c) > inTuneLeaveCents)
            inTune = false;
        else if (!inTune && std::abs(c) < inTuneEnterCents)
            inTune = true;
        const double w = inTune ? 0.0 : c * strobeSpeed * tick;
        strobePhase[0] += w;
        strobePhase[1] += 2.0 * w;
        strobePhase[2] += 4.0 * w;
        return;
    }
    silenceTime += tick;
    if (silenceTime > silenceForgetSeconds)
    {
        displayHz = -1.0;
        note = -1;
        pendingNote = -1;
        inTune = false;
        centsVelocity = 0.0;
    }
}

} // namespace virn::ui
