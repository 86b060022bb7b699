/*
 * Decides whether a mic tone would change an IR at all and whether two tones would bake to the
 * same result. The neutral test joins the separate checks for distance, EQ, speaker swap, load and
 * angle. The comparison goes through the same groups but skips speaker and load fields that have
 * no effect in the given state.
 */
#include "engines/cab/MicTone.h"

#include <cmath>

namespace virn
{

bool MicTone::eqIsFlat() const noexcept
{
    // The limits mirror the ones in designEq, so a flat tone gives no sections there; both places
    // have to change together.
    return !eqOn
           || (lowCut <= 20.5f && highCut >= 19950.0f && std::abs(lowGain) < 0.05f && std::abs(midGain) < 0.05f
               && std::abs(highGain) < 0.05f);
}

bool MicTone::hasSpeakerSwap() const noexcept
{
    // speakerTarget counts from one and speakerSource from zero: target 2 on source 1 names the
    // same speaker and is no swap.
    return speakerTarget > 0 && speakerSource >= 0 && speakerTarget - 1 != speakerSource;
}

bool MicTone::loadUnchanged() const noexcept
{
    // A bass cabinet (-2) counts as unchanged whatever the ohm values say.
    return (otherCabOhms < 1 && ampTapOhms == cabOhms) || speakerSource == -2;
}

bool MicTone::isNeutral() const noexcept
{
    return std::abs(distance - 1.0f) <= 0.001f && eqIsFlat() && !hasSpeakerSwap() && loadUnchanged() && angle < 0.05f;
}

namespace
{
bool loadActive(const MicTone& t) noexcept { return t.ampTapOhms != t.cabOhms || t.otherCabOhms > 0; }
} // namespace

int effectiveSpeaker(const MicTone& t) noexcept
{
    if (t.speakerTarget > 0 && t.speakerSource >= 0)
        return t.speakerTarget - 1;
    // A pair code holds its first speaker above the low five bits: 1042 gives 42 >> 5 = 1.
    if (t.speakerSource >= 1000)
        return (t.speakerSource - 1000) >> 5;
    if (t.speakerSource < 0)
        return 1;
    return t.speakerSource;
}

bool MicTone::sameTone(const MicTone& b) const noexcept
{
    const MicTone& a = *this;
    if (a.distance != b.distance || a.eqOn != b.eqOn || a.lowCut != b.lowCut || a.lowGain != b.lowGain
        || a.midGain != b.midGain || a.midFreq != b.midFreq || a.highGain != b.highGain || a.highCut != b.highCut)
        return false;

    const bool swapA = a.hasSpeakerSwap(), swapB = b.hasSpeakerSwap();
    if (swapA != swapB)
        return false;
    if (swapA && (a.speakerTarget != b.speakerTarget || a.speakerSource != b.speakerSource))
        return false;

    const bool loadA = loadActive(a), loadB = loadActive(b);
    // A load change on one side alone makes the tones differ, unless that side is a bass cabinet,
    // where the load is ignored.
    if (loadA && !loadB && a.speakerSource != -2)
        return false;
    if (loadB && !loadA && b.speakerSource != -2)
        return false;
    if (loadA && loadB)
    {
        const bool bassA = a.speakerSource == -2, bassB = b.speakerSource == -2;
        if (bassA != bassB)
            return false;
        if (!bassA)
        {
            // Speakers are compared by what they resolve to, so an unknown source and source 1
            // match here.
            if (a.ampTapOhms != b.ampTapOhms || a.cabOhms != b.cabOhms || a.sourcePercent != b.sourcePercent
                || effectiveSpeaker(a) != effectiveSpeaker(b) || a.otherCabOhms != b.otherCabOhms)
                return false;
            if (a.otherCabOhms != 0 && (a.otherCabSpeaker != b.otherCabSpeaker || a.seriesWiring != b.seriesWiring))
                return false;
        }
    }
    return a.angle == b.angle && a.lowFreq == b.lowFreq && a.highFreq == b.highFreq && a.midQ == b.midQ;
}

} // namespace virn
