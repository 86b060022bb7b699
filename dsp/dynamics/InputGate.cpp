#include "dsp/dynamics/InputGate.h"

#include "dsp/dynamics/GridPieces.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
float power(float db) noexcept { return std::pow(10.0f, db / 10.0f); }

float smoothing(double seconds, double rate) noexcept { return static_cast<float>(std::exp(-1.0 / (seconds * rate))); }

float cascade(Biquad* pair, float x) noexcept
{
    const float mid = pair[0].processFloat(x);
    return pair[1].processFloat(mid);
}

void designPair(Biquad* pair, double rate, double nominalHz) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        designHighPass(pair[i], rate, nominalHz, butterworthQ);
        pair[i].reset();
    }
}
} // namespace

// ---------------------------------------------------------------- the two modes

void InputGate::forgetModeSwitch(double sampleRate) noexcept
{
    modeKnown = false;
    switchPosition = 1.0f;
    switchStep = static_cast<float>(1.0 / std::max(1.0, modeSwitchSeconds * sampleRate));
    heldGain = appliedGain = 1.0f;
}

void InputGate::process(float* samples, int n, float thresholdDb, bool trackMode) noexcept
{
    if (n < 1)
        return;
    if (modeKnown && trackMode != lastTrackMode)
    {
        // A change that comes while another is still gliding starts from where that one was.
        heldGain = switchPosition < 1.0f ? appliedGain : currentGain(lastTrackMode);
        switchPosition = 0.0f;
    }
    modeKnown = true;
    lastTrackMode = trackMode;
    if (switchPosition < 1.0f)
        blendModeSwitch(samples, n, thresholdDb, trackMode);
    else
        runMode(samples, n, thresholdDb, trackMode);
}

void InputGate::runMode(float* samples, int n, float thresholdDb, bool trackMode) noexcept
{
    if (trackMode)
        track.process(samples, n, thresholdDb);
    else
        classic.process(samples, n, thresholdDb);
}

// The mode runs as ever on the samples; what it lets through is mixed with the input at the
// gain held from before the change, the mix moving linearly to the mode alone.
void InputGate::blendModeSwitch(float* samples, int n, float thresholdDb, bool trackMode) noexcept
{
    for (int done = 0; done < n;)
    {
        const int count = std::min(modeSwitchChunk, n - done);
        float* x = samples + done;
        float input[modeSwitchChunk];
        std::copy(x, x + count, input);
        runMode(x, count, thresholdDb, trackMode);
        const float modeGain = currentGain(trackMode);
        for (int i = 0; i < count; ++i)
        {
            switchPosition = std::min(1.0f, switchPosition + switchStep);
            x[i] = switchPosition * x[i] + (1.0f - switchPosition) * heldGain * input[i];
        }
        appliedGain = switchPosition * modeGain + (1.0f - switchPosition) * heldGain;
        done += count;
        if (switchPosition >= 1.0f)
        {
            runMode(samples + done, n - done, thresholdDb, trackMode);
            return;
        }
    }
}

// ---------------------------------------------------------------- classic

namespace
{
// Thresholds of the classic gate; levels (dB) are of mean-square power, thr is `gateThresh`.
constexpr float classicOpenAboveFloorDb = 9.0f;    // dB: the open level G = floor + 9 ...
constexpr float classicSpanDb = 24.0f;             // dB: ... within thr .. thr + 24 on a confirmed floor ...
constexpr float classicNarrowSpanDb = 12.0f;       // dB: ... thr .. thr + 12 otherwise
constexpr float classicConfirmedFloorDb = 3.0f;    // dB: a floor at most this far below its reference is confirmed
constexpr float classicCloseBelowOpenDb = 6.0f;    // dB: closes below G - 6 once the hold is over
constexpr float classicInstantAboveOpenDb = 24.0f; // dB: opens at once above G + 24
constexpr double classicEnvSeconds = 0.005;        // s: the envelope's time constant
constexpr double classicAttackSeconds = 0.001;     // s: the gain's time constant opening ...
constexpr double classicReleaseSeconds = 0.08;     // s: ... and closing
constexpr double classicHoldSeconds = 0.03;        // s: open at least this long after the signal was above G
constexpr double classicCountSeconds = 0.002;      // s: above G this long opens
constexpr float classicHalfGain = 0.5f;            // linear: above, the gate counts as open
constexpr float classicSilentGain = 1e-6f;         // linear: below, the gain is exactly 0
constexpr float classicQuietGain = 0.01f;          // linear (-40 dB): below, the tracker learns
constexpr int classicPieceLength = 64;             // samples: levels are set once per piece of the grid
} // namespace

void InputGate::Classic::reset(double sampleRate) noexcept
{
    rate = sampleRate;
    env = 0.0f;
    gain = 1.0f;
    hold = 0.0f;
    aboveCount = 0.0f;
    tracker.reset(sampleRate);
    sampleCounter = 0;
    levelsReady = false;
}

float InputGate::Classic::openLevelDb(float thr) const noexcept
{
    const float floorDb = tracker.floor;
    if (!NoiseFloorTracker::known(floorDb))
        return thr;
    const float span =
        NoiseFloorTracker::known(tracker.reference) && floorDb >= tracker.reference - classicConfirmedFloorDb
            ? classicSpanDb
            : classicNarrowSpanDb;
    return std::clamp(floorDb + classicOpenAboveFloorDb, thr, thr + span);
}

InputGate::Classic::Levels InputGate::Classic::levelsFor(float thr) const noexcept
{
    const float g = openLevelDb(thr);
    Levels l;
    l.open = power(g);
    l.close = power(g - classicCloseBelowOpenDb);
    l.instant = power(g + classicInstantAboveOpenDb);
    l.env = smoothing(classicEnvSeconds, rate);
    l.attack = smoothing(classicAttackSeconds, rate);
    l.release = smoothing(classicReleaseSeconds, rate);
    l.hold = static_cast<float>(classicHoldSeconds * rate);
    l.countLimit = static_cast<float>(classicCountSeconds * rate);
    return l;
}

void InputGate::Classic::process(float* samples, int n, float thr) noexcept
{
    forEachGridPiece(sampleCounter, classicPieceLength, n,
                     [&](int offset, int count) { processPiece(samples + offset, count, thr); });
}

// The levels follow the learned floor on a 64-sample grid of the gate's own samples, not at the
// host's block starts: a floor learned inside a large block would otherwise move the open and
// close levels up to a whole block later, and a bounce would close on the hiss at another time
// than the live render. A threshold that changes between two calls takes effect at once.
void InputGate::Classic::processPiece(float* samples, int n, float thr) noexcept
{
    if (!levelsReady || sampleCounter % classicPieceLength == 0 || thr != levelsThreshold)
    {
        levels = levelsFor(thr);
        levelsThreshold = thr;
        levelsReady = true;
    }
    const Levels& l = levels;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        env = l.env * env + (1.0f - l.env) * x * x;
        aboveCount = env > l.open ? aboveCount + 1.0f : 0.0f;

        float target;
        if (env > l.instant || aboveCount >= l.countLimit)
        {
            hold = l.hold;
            target = 1.0f;
        }
        else if (env < l.close && hold <= 0.0f)
        {
            target = 0.0f;
        }
        else
        {
            hold -= 1.0f;
            target = gain > classicHalfGain ? 1.0f : 0.0f;
        }

        const float coef = target > gain ? l.attack : l.release;
        gain = gain * coef + target * (1.0f - coef);
        if (gain < classicSilentGain)
            gain = 0.0f;

        tracker.update(x, gain < classicQuietGain, true);
        samples[i] = gain * x;
    }
}

// ---------------------------------------------------------------- TRACK

namespace
{
// Thresholds of the TRACK gate. Levels (dB) are of mean-square power; thr is `gateThresh`, G
// the body open level and h the raw open level of the piece; ratios are of powers.

// Noise floors and their references.
constexpr float noiseBelowThresholdDb = 10.0f; // dB: the trackers take steady noise below thr - 10 as noise
constexpr double longClosedSeconds = 1.5;      // s: closed longer, the floors become references; opened more
                                               // recently, G and h keep to the narrow span
constexpr float confirmedFloorDb = 3.0f;       // dB: a floor at most this far below its reference is confirmed
constexpr float hissyFloorDb = 8.0f;           // dB: a high-band floor this close to the body floor means hiss
constexpr float trackerQuietGain = 0.01f;      // linear (-40 dB): below it the gate counts as shut
constexpr float hissShare = 0.158f;            // ratio (-8 dB): high band to input at which a sample is hiss
constexpr float digitalSilence = 1e-6f;        // linear (-120 dB): an input sample this small teaches no floor

// The body open level G and the raw open level h.
constexpr float openAboveBodyFloorDb = 12.0f;      // dB: G = body floor + 12 ...
constexpr float openSpanDb = 24.0f;                // dB: ... at most thr + 24 ...
constexpr float narrowOpenSpanDb = 12.0f;          // dB: ... or thr + 12 (narrow span), and at least thr
constexpr float hissyOpenCeilingDb = -30.0f;       // dB: a hissy confirmed floor lifts G to min(floor + 12, -30)
constexpr float rawNearFloorDb = 12.0f;            // dB: a raw floor with floor + 12 >= thr - 6 is near thr
constexpr float rawOpenBelowThresholdDb = 6.0f;    // dB: near floor, h = floor + 5 within thr - 6 .. thr - 6 + span
constexpr float rawOpenAboveFloorDb = 5.0f;        // dB
constexpr float rawLowestBelowThresholdDb = 36.0f; // dB: far floor, h = max(thr - 36, floor + margin) ...
constexpr float rawMarginPivotBelowThresholdDb = 30.0f; // dB: ... margin = (floor - (thr - 30)) / 2 + 6 ...
constexpr float rawMarginMinDb = 6.0f;                  // dB: ... at least 6 ...
constexpr float rawMarginMaxDb = 12.0f;                 // dB: ... at most 12
constexpr float hissyRawCeilingDb = -36.0f;             // dB: a hissy confirmed floor lifts h to min(floor + 5, -36)

// The levels of a piece: from G with a known body floor, from thr without one.
constexpr float closeBelowOpenDb = 6.0f;                 // dB: the close level, G - 6
constexpr float hardAboveOpenDb = 24.0f;                 // dB: the hard-open level, G + 24 ...
constexpr float hardAboveThresholdDb = 36.0f;            // dB: ... or thr + 36
constexpr float rearmBodyAboveThresholdDb = 12.0f;       // dB: the body detector re-arms below G, or thr + 12
constexpr float onsetAboveOpenDb = 6.0f;                 // dB: the body onset level, G + 6 ...
constexpr float onsetAboveThresholdDb = 24.0f;           // dB: ... or thr + 24
constexpr float countAboveOpenClosingDb = 6.0f;          // dB: the counting level, G (G + 6 while closing) ...
constexpr float countAboveThresholdDb = 18.0f;           // dB: ... or thr + 18
constexpr float rawOnsetAboveFloorDb = 24.0f;            // dB: the raw onset level, max(raw floor + 24, thr + 6) ...
constexpr float rawOnsetAboveThresholdDb = 6.0f;         // dB
constexpr float rawOnsetUnknownAboveThresholdDb = 24.0f; // dB: ... or thr + 24
constexpr float rearmRawBelowOnsetDb = 12.0f;            // dB: the raw detector re-arms this far below the raw onset
constexpr float rawQuietAboveFloorDb = 16.0f;            // dB: the raw quiet level, min(raw floor + 16, thr + 6) ...
constexpr float rawQuietAboveThresholdDb = 6.0f;         // dB: ... or thr + 6
constexpr float rawLowAboveFloorDb = 6.0f;               // dB: the raw low level, min(raw floor + 6, h), or h

// Spans.
constexpr double holdSeconds = 0.15;              // s: an open gate stays open this long beyond the signal
constexpr double countLimitSeconds = 0.002;       // s: this long above the counting level opens hard ...
constexpr double highCountLimitSeconds = 0.004;   // s: ... this long when G sits high above thr
constexpr float highOpenAboveThresholdDb = 12.0f; // dB: G at least thr + 12 sits high
constexpr double lowLimitSeconds = 0.3;           // s: a ringing note ends after this long below the raw low level ...
constexpr double longLimitSeconds = 4.0;          // s: ... or this long after the gate was last fully open
constexpr double attackMinimumSeconds = 0.008;    // s: an attack holds the gate open at least this long

// The detectors.
constexpr float bodyRiseRatio = 4.0f;    // ratio (6 dB): the body band's rise over 3 ms that is an onset
constexpr float sustainRatio = 0.126f;   // ratio (-9 dB): a candidate's second 0.25 ms to its first's peak
constexpr float quietDropRatio = 256.0f; // ratio (24 dB): body band under its slow envelope, quiet ...
constexpr float chokeDropRatio = 16.0f;  // ratio (12 dB): ... and a choke
constexpr float rawDropRatio = 16.0f;    // ratio (12 dB): raw input under its recent peak
constexpr float ringingRatio = 4.0f;     // ratio (6 dB): slow envelope over the close level, a long-ringing note

// Gains.
constexpr float halfGain = 0.5f;            // linear: above, the gate counts as open
constexpr float ringOutGain = 0.015848929f; // linear (-36 dB): where a ringing note fades to
constexpr float silentGain = 1e-6f;         // linear (-120 dB): below, the gain is exactly 0

// Time constants (s) of the envelopes and of the gain.
constexpr double fastEnvSeconds = 0.001;        // body band, the level the decisions read
constexpr double slowRiseSeconds = 0.005;       // slow envelopes of the body band and of the raw input, rising ...
constexpr double slowFallSeconds = 0.120;       // ... and falling
constexpr double rawEnvSeconds = 0.010;         // raw input
constexpr double rawSlowSeconds = 0.002;        // raw input, for the re-arm and the choke
constexpr double bandEnvSeconds = 0.050;        // high band and input, for the hiss test
constexpr double openFromShutSeconds = 0.0008;  // gain rising out of a shut gate ...
constexpr double openSeconds = 0.0003;          // ... and otherwise
constexpr double chokeSeconds = 0.006;          // release of a choke, and of the last -36 dB
constexpr double releaseSeconds = 0.200;        // release of a note, and after an opening
constexpr double ringingReleaseSeconds = 0.300; // release of a long-ringing note

// The piece grid and the attack detector.
constexpr int pieceLength = 64;                  // samples: levels are set once per piece of the grid
constexpr double historySeconds = 0.003;         // s: how far back the body rise is measured
constexpr double candidateHalfSeconds = 0.00025; // s: each half of a candidate's measurement
} // namespace

void InputGate::Track::prepare(double sampleRate) noexcept
{
    rate = sampleRate;
    designPair(lowCut, sampleRate, std::min(150.0, 0.49 * sampleRate));
    designPair(highCut, sampleRate, std::min(1500.0, 0.49 * sampleRate));
    resetRunningState(sampleRate);
    bodyTracker.reset(sampleRate);
    rawTracker.reset(sampleRate);
    highTracker.reset(sampleRate);
}

void InputGate::Track::resetRunningState(double sampleRate) noexcept
{
    rate = sampleRate;
    for (auto& s : lowCut)
        s.reset();
    for (auto& s : highCut)
        s.reset();
    fastEnv = slowEnv = rawEnv = 0.0f;
    gain = 0.0f;
    hold = 0.0f;
    aboveCount = 0.0f;
    std::fill(std::begin(history), std::end(history), 0.0f);
    historyPos = 0;
    historyLength = std::clamp(static_cast<int>(historySeconds * sampleRate), 1, maxHistory);
    current = Phase::closed;
    armBody = armRaw = true;
    measuring = rawOnly = false;
    measureCount = 0;
    shortSpan = std::max(1, static_cast<int>(candidateHalfSeconds * sampleRate));
    longSpan = 2 * shortSpan;
    peakRaw = sumRaw = peakBody = sumBody = 0.0f;
    savedTarget = 0.0f;
    attackTime = 0.0f;
    closingTarget = 0.0f;
    lowCount = 0.0f;
    rawPeak = rawSlow = 0.0f;
    sinceOpen = sinceFull = 1e9f;
    highEnv = inputEnv50 = 0.0f;
    sampleCounter = 0;
    pieceReady = false;
    release = smoothing(ringingReleaseSeconds, sampleRate);
}

void InputGate::Track::process(float* samples, int n, float thr) noexcept
{
    forEachGridPiece(sampleCounter, pieceLength, n,
                     [&](int offset, int count) { processPiece(samples + offset, count, thr); });
}

// The levels are set where a piece of the grid starts, not where a call does: a floor learned at
// a block end inside a piece that the host's block splits would otherwise move the gate's
// opening by a sample, and a bounce would differ from the live render. A threshold that changes
// between two calls takes effect at once.
void InputGate::Track::processPiece(float* samples, int n, float thr) noexcept
{
    if (!pieceReady || sampleCounter % pieceLength == 0 || thr != pieceThreshold)
    {
        bodyTracker.threshold = rawTracker.threshold = thr - noiseBelowThresholdDb;
        adoptFloorsAsReferences();
        currentPiece = pieceFor(thr);
        pieceThreshold = thr;
        pieceReady = true;
    }
    for (int i = 0; i < n; ++i)
        samples[i] = processSample(samples[i], currentPiece);
}

// A gate closed for long hears nothing but the noise: its current floors are the references.
void InputGate::Track::adoptFloorsAsReferences() noexcept
{
    if (!(sinceOpen > longClosedSeconds * rate && gain < trackerQuietGain))
        return;
    if (NoiseFloorTracker::known(bodyTracker.floor))
        bodyTracker.reference = bodyTracker.floor;
    if (NoiseFloorTracker::known(rawTracker.floor))
        rawTracker.reference = rawTracker.floor;
}

namespace
{
bool confirmed(const NoiseFloorTracker& t) noexcept
{
    return NoiseFloorTracker::known(t.reference) && t.floor >= t.reference - confirmedFloorDb;
}
} // namespace

// G: the body band's open level above its floor, narrow while a recent opening has not
// confirmed the floor.
float InputGate::Track::bodyOpenLevelDb(float thr, bool recent, bool hissy) const noexcept
{
    const float f1 = bodyTracker.floor;
    const bool bodyConfirmed = confirmed(bodyTracker);
    const float cap = !recent || bodyConfirmed ? thr + openSpanDb : thr + narrowOpenSpanDb;
    float g = std::clamp(f1 + openAboveBodyFloorDb, thr, cap);
    if (hissy && bodyConfirmed)
        g = std::max(g, std::min(f1 + openAboveBodyFloorDb, hissyOpenCeilingDb));
    return g;
}

// h: the level below which the raw input counts as quiet, above the raw floor.
float InputGate::Track::rawOpenLevelDb(float thr, bool recent, bool hissy) const noexcept
{
    const float f2 = rawTracker.floor;
    const bool rawConfirmed = confirmed(rawTracker);
    float h;
    if (f2 + rawNearFloorDb >= thr - rawOpenBelowThresholdDb)
    {
        const float span = !recent || rawConfirmed ? openSpanDb : narrowOpenSpanDb;
        h = std::clamp(f2 + rawOpenAboveFloorDb, thr - rawOpenBelowThresholdDb, thr - rawOpenBelowThresholdDb + span);
    }
    else
    {
        const float s = std::clamp((f2 - (thr - rawMarginPivotBelowThresholdDb)) / 2.0f + rawMarginMinDb,
                                   rawMarginMinDb, rawMarginMaxDb);
        h = std::max(thr - rawLowestBelowThresholdDb, f2 + s);
    }
    if (hissy && rawConfirmed)
        h = std::max(h, std::min(f2 + rawOpenAboveFloorDb, hissyRawCeilingDb));
    return h;
}

InputGate::Track::Piece InputGate::Track::pieceFor(float thr) const noexcept
{
    using NFT = NoiseFloorTracker;
    const float f1 = bodyTracker.floor, f2 = rawTracker.floor, f3 = highTracker.floor;
    const bool f1Known = NFT::known(f1), f2Known = NFT::known(f2);
    const bool recent = sinceOpen <= longClosedSeconds * rate;
    const bool hissy = NFT::known(f3) && f3 >= f1 - hissyFloorDb;

    const float g = bodyOpenLevelDb(thr, recent, hissy);
    const float h = rawOpenLevelDb(thr, recent, hissy);

    Piece piece;
    piece.open = power(g);
    piece.close = power(g - closeBelowOpenDb);
    piece.hard = f1Known ? power(g + hardAboveOpenDb) : power(thr + hardAboveThresholdDb);
    piece.rearmBody = f1Known ? power(g) : power(thr + rearmBodyAboveThresholdDb);
    piece.onsetBody = f1Known ? power(g + onsetAboveOpenDb) : power(thr + onsetAboveThresholdDb);
    piece.count = f1Known ? (current == Phase::closing ? power(g + countAboveOpenClosingDb) : piece.open)
                          : power(thr + countAboveThresholdDb);
    const float rawOnsetDb = f2Known ? std::max(f2 + rawOnsetAboveFloorDb, thr + rawOnsetAboveThresholdDb)
                                     : thr + rawOnsetUnknownAboveThresholdDb;
    piece.rawOnset = power(rawOnsetDb);
    piece.rearmRaw = power(rawOnsetDb - rearmRawBelowOnsetDb);
    piece.rawQuiet = f2Known ? power(std::min(f2 + rawQuietAboveFloorDb, thr + rawQuietAboveThresholdDb))
                             : power(thr + rawQuietAboveThresholdDb);
    piece.rawLow = f2Known ? power(std::min(f2 + rawLowAboveFloorDb, h)) : power(h);
    piece.rawOpen = power(h);

    piece.hold = static_cast<float>(holdSeconds * rate);
    piece.countLimit = static_cast<float>(g >= thr + highOpenAboveThresholdDb ? rate * highCountLimitSeconds
                                                                              : rate * countLimitSeconds);
    piece.lowLimit = static_cast<float>(lowLimitSeconds * rate);
    piece.longLimit = static_cast<float>(longLimitSeconds * rate);
    piece.attackMinimum = static_cast<float>(attackMinimumSeconds * rate);

    piece.openFast = smoothing(openSeconds, rate);
    piece.openSlow = smoothing(openFromShutSeconds, rate);
    piece.fastEnv = smoothing(fastEnvSeconds, rate);
    piece.rawSlow = smoothing(rawSlowSeconds, rate);
    piece.slowRise = smoothing(slowRiseSeconds, rate);
    piece.choke = smoothing(chokeSeconds, rate);
    piece.rawEnv = smoothing(rawEnvSeconds, rate);
    piece.bandEnv = smoothing(bandEnvSeconds, rate);
    piece.slowFall = smoothing(slowFallSeconds, rate);
    piece.release = smoothing(releaseSeconds, rate);
    piece.ringingRelease = smoothing(ringingReleaseSeconds, rate);
    return piece;
}

float InputGate::Track::processSample(float x, const Piece& piece) noexcept
{
    const float v = x * x;
    const float y = cascade(lowCut, x);
    const float bx = y * y;
    followEnvelopes(v, bx, piece);
    lowCount = current == Phase::closing && rawEnv < piece.rawLow ? lowCount + 1.0f : 0.0f;
    aboveCount = fastEnv > piece.count ? aboveCount + 1.0f : 0.0f;
    const float before = pushHistory();
    rearmDetectors(piece);
    const bool attack = confirmedAttack(v, bx, before, piece);

    sinceOpen += 1.0f;
    sinceFull += 1.0f;
    attackTime = current == Phase::attackHold ? attackTime + 1.0f : 0.0f;

    const float target = endFadingNote(nextTarget(attack, piece), piece);
    moveGain(target, piece);
    feedTrackers(x, v, y, piece);
    return gain * x;
}

void InputGate::Track::followEnvelopes(float v, float bx, const Piece& piece) noexcept
{
    fastEnv = piece.fastEnv * fastEnv + (1.0f - piece.fastEnv) * bx;
    {
        const float c = bx > slowEnv ? piece.slowRise : piece.slowFall;
        slowEnv = c * slowEnv + (1.0f - c) * bx;
    }
    rawEnv = piece.rawEnv * rawEnv + (1.0f - piece.rawEnv) * v;
    {
        const float c = rawEnv > rawPeak ? piece.slowRise : piece.slowFall;
        rawPeak = c * rawPeak + (1.0f - c) * rawEnv;
    }
    rawSlow = piece.rawSlow * rawSlow + (1.0f - piece.rawSlow) * v;
}

float InputGate::Track::pushHistory() noexcept
{
    const float old = history[historyPos];
    history[historyPos] = fastEnv;
    historyPos = (historyPos + 1) % historyLength;
    return old;
}

void InputGate::Track::rearmDetectors(const Piece& piece) noexcept
{
    if (fastEnv < piece.rearmBody)
        armBody = true;
    if (rawSlow < piece.rearmRaw)
        armRaw = true;
}

// A candidate starts on an armed onset while the gate is shut or closing and is judged after
// 0.5 ms: a click has no energy after its peak, a pick has.
bool InputGate::Track::confirmedAttack(float v, float bx, float before, const Piece& piece) noexcept
{
    const bool bodyOnset =
        armBody && (bx > piece.onsetBody || (fastEnv > piece.rearmBody && fastEnv > bodyRiseRatio * before));
    const bool rawOnset = v > piece.rawOnset;
    if (current != Phase::attackHold && !measuring)
    {
        const bool r = rawOnset && armRaw;
        if ((bodyOnset || r) && (gain < halfGain || current == Phase::closing))
            startCandidate(r && !bodyOnset, v, bx);
    }
    return measuring && measureCandidate(v, bx, piece);
}

void InputGate::Track::startCandidate(bool fromRawOnly, float v, float bx) noexcept
{
    rawOnly = fromRawOnly;
    armBody = armRaw = false;
    measuring = true;
    peakRaw = v;
    sumRaw = 0.0f;
    peakBody = bx;
    sumBody = 0.0f;
    measureCount = 0;
}

bool InputGate::Track::measureCandidate(float v, float bx, const Piece& piece) noexcept
{
    if (measureCount < shortSpan)
    {
        peakRaw = std::max(peakRaw, v);
        peakBody = std::max(peakBody, bx);
    }
    else
    {
        sumRaw += v;
        sumBody += bx;
    }
    if (++measureCount < longSpan)
        return false;
    measuring = false;
    const float span = static_cast<float>(longSpan - shortSpan);
    const bool confirmed = sumRaw / span >= sustainRatio * peakRaw
                           && (rawOnly || sumBody / span > piece.rearmBody || sumBody / span >= sustainRatio * peakBody)
                           && (gain < halfGain || current == Phase::closing);
    if (!confirmed)
        armBody = armRaw = true;
    return confirmed;
}

// The gain target of this sample, and the phase it leaves the gate in (see the header).
float InputGate::Track::nextTarget(bool attack, const Piece& piece) noexcept
{
    const bool quietNow =
        fastEnv < piece.close
        && (rawEnv < piece.rawOpen
            || (fastEnv < slowEnv / quietDropRatio && rawSlow < piece.rawQuiet && rawEnv < rawPeak / rawDropRatio));
    const bool choke =
        fastEnv < slowEnv / chokeDropRatio && rawSlow < piece.rawQuiet && rawEnv < rawPeak / rawDropRatio;

    if (fastEnv > piece.hard || aboveCount >= piece.countLimit)
        return openHard(piece);
    if (attack)
        return holdAttack(piece);
    switch (current)
    {
    case Phase::attackHold:
        return duringAttackHold(quietNow, piece);
    case Phase::open:
        return duringOpen(quietNow, choke, piece);
    case Phase::closing:
        return closingTarget; // its hold is 0: both ways into closing clear it
    case Phase::closed:
        break;
    }
    return duringClosed(quietNow, choke, piece);
}

float InputGate::Track::openHard(const Piece& piece) noexcept
{
    current = Phase::open;
    hold = piece.hold;
    release = piece.release;
    sinceOpen = 0.0f;
    return 1.0f;
}

float InputGate::Track::holdAttack(const Piece& piece) noexcept
{
    if (current != Phase::attackHold)
        savedTarget = current == Phase::closing ? closingTarget : (gain > halfGain ? 1.0f : 0.0f);
    current = Phase::attackHold;
    release = piece.release;
    sinceOpen = 0.0f;
    return 1.0f;
}

float InputGate::Track::duringAttackHold(bool quiet, const Piece& piece) noexcept
{
    if (!quiet && (aboveCount > 0.0f || attackTime < piece.attackMinimum))
        return 1.0f;
    current = Phase::closing;
    closingTarget = savedTarget;
    release = piece.choke;
    hold = 0.0f;
    return savedTarget;
}

// A gate only opens hard, with the hold set, and its gain only rises while open: open always
// has hold left or more than half gain.
float InputGate::Track::duringOpen(bool quiet, bool choke, const Piece& piece) noexcept
{
    if (!quiet)
    {
        hold = piece.hold;
        return 1.0f;
    }
    if (hold > 0.0f && !(fastEnv < piece.close && choke))
    {
        hold -= 1.0f;
        return 1.0f;
    }
    return startClosing(choke, piece);
}

// Closed is the phase after a reset, with gain and hold at 0.
float InputGate::Track::duringClosed(bool quiet, bool choke, const Piece& piece) noexcept
{
    return quiet ? startClosing(choke, piece) : 0.0f;
}

float InputGate::Track::startClosing(bool choke, const Piece& piece) noexcept
{
    float target;
    if (choke)
    {
        release = piece.choke;
        target = 0.0f;
    }
    else
    {
        release = slowEnv > ringingRatio * piece.close ? piece.ringingRelease : piece.release;
        target = sinceFull > piece.longLimit ? 0.0f : ringOutGain;
    }
    closingTarget = target;
    current = Phase::closing;
    hold = 0.0f;
    return target;
}

float InputGate::Track::endFadingNote(float target, const Piece& piece) noexcept
{
    if (!(current == Phase::closing && closingTarget > 0.0f
          && (lowCount > piece.lowLimit || sinceFull > piece.longLimit)))
        return target;
    closingTarget = 0.0f;
    release = piece.release;
    return 0.0f;
}

// Rising: 0.8 ms out of a shut gate, 0.3 ms otherwise. Falling: the release in force, and the
// choke's 6 ms once a gate heading for 0 is below -36 dB.
void InputGate::Track::moveGain(float target, const Piece& piece) noexcept
{
    float coef;
    if (target > gain)
        coef = gain < halfGain && current != Phase::attackHold ? piece.openSlow : piece.openFast;
    else
        coef = target == 0.0f && gain < ringOutGain ? piece.choke : release;
    gain = gain * coef + target * (1.0f - coef);
    if (gain < silentGain)
        gain = 0.0f;
    if (current != Phase::closing && gain > halfGain)
        sinceFull = 0.0f;
}

// The trackers learn while the gate is shut; the high band tells hiss from hum. The exact zeros
// a host plays between the regions of an edited track say nothing of the rig's noise: fed to the
// trackers they would forget the floor, and the next quiet low note would be judged against the
// levels of an unknown floor, up to 18 dB stricter than those of the rig's hiss, and cut.
void InputGate::Track::feedTrackers(float x, float v, float body, const Piece& piece) noexcept
{
    const float z = cascade(highCut, x);
    highEnv = piece.bandEnv * highEnv + (1.0f - piece.bandEnv) * z * z;
    inputEnv50 = piece.bandEnv * inputEnv50 + (1.0f - piece.bandEnv) * v;
    if (std::abs(x) <= digitalSilence)
        return;
    const bool quiet = gain < trackerQuietGain;
    const bool hiss = highEnv >= hissShare * inputEnv50;
    highTracker.update(z, quiet, hiss);
    bodyTracker.update(body, quiet, hiss);
    rawTracker.update(x, quiet, hiss);
}

} // namespace virn::dsp
