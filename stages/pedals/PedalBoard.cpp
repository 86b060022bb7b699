#include "stages/pedals/PedalBoard.h"

#include "chain/ChainRenderer.h"
#include "chain/StageCrossfade.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
using namespace pedalOrderWord;

std::array<PedalCaptureSlot, 4> makeCaptures(NamSlot (&slots)[4])
{
    return { PedalCaptureSlot(slots[0]), PedalCaptureSlot(slots[1]), PedalCaptureSlot(slots[2]),
             PedalCaptureSlot(slots[3]) };
}

// NEUTRON's revised voicing is quieter unless the classic character is chosen; CRESCENT's
// revision adds its makeup once, here, when its block switch is off.
const float neutronRevisionTrim = std::pow(10.0f, -0.215f);
} // namespace

PedalBoard::PedalBoard(ChainRenderer& r, NamSlot (&captureSlots)[4], const ParamResolver& resolver)
    : renderer(r), captures(makeCaptures(captureSlots)), davodoPlace(resolver), bassSplit(resolver)
{
    bassSplit.setOctave(this);
    auto get = [&resolver](const char* id) { return resolveParam(resolver, id); };
    p.hzOn = get("hzOn");
    p.hzThresh = get("hzThresh");
    p.hzRelease = get("hzRelease");
    p.hzSquash = get("hzSquash");
    p.hzLegacy = get("hzLegacy");
    p.ncOn = get("ncOn");
    p.ncSqueeze = get("ncSqueeze");
    p.ncAttack = get("ncAttack");
    p.ncLevel = get("ncLevel");
    p.ncBlend = get("ncBlend");
    p.ncClassic = get("ncClassic");
    p.puOn = get("puOn");
    p.puDrive = get("puDrive");
    p.puTone = get("puTone");
    p.puLevel = get("puLevel");
    p.puTight = get("puTight");
    p.fzOn = get("fzOn");
    p.fzFuzz = get("fzFuzz");
    p.fzTone = get("fzTone");
    p.fzLevel = get("fzLevel");
    p.fzStarve = get("fzStarve");
    p.fzBass = get("fzBass");
    p.syOn = get("syOn");
    p.syCircuit = get("syCircuit");
    p.syFuzz = get("syFuzz");
    p.syTone = get("syTone");
    p.syLevel = get("syLevel");
    p.syBias = get("syBias");
    p.syTemp = get("syTemp");
    p.syGate = get("syGate");
    p.fxLoop = get("fxLoop");
    p.bassOn = get("bassOn");
    p.inCal = get("inCal");
    for (int k = 0; k < 4; ++k)
    {
        const juce::String n(k + 1);
        p.pcapOn[k] = get(("pcap" + n + "On").toRawUTF8());
        p.pcapIn[k] = get(("pcap" + n + "In").toRawUTF8());
        p.pcapLevel[k] = get(("pcap" + n + "Level").toRawUTF8());
    }
}

void PedalBoard::setPedal(int code, BoardPedal* pedal) noexcept
{
    if (code >= 0 && code < positions)
        external[static_cast<size_t>(code)] = pedal;
}

int PedalBoard::fadeIndexFor(int code) noexcept
{
    switch (code)
    {
    case horizon:
        return 1;
    case neutron:
        return 2;
    case pulsar:
        return 3;
    case virivu:
        return 4;
    case orbit:
        return 5;
    case cepheid:
        return 6;
    case crescent:
        return 7;
    case redshift:
        return 27;
    case fuzz:
        return 28;
    default:
        return code >= firstCapture && code <= lastCapture ? 8 + (code - firstCapture) : -1;
    }
}

void PedalBoard::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    dry.assign(static_cast<size_t>(std::max(1, maxSubBlock)), 0.0f);
    horizonNoiseGate.prepare(sampleRate);
    neutronComp.prepare(sampleRate);
    pulsarDrive.prepare(sampleRate);
    plasma.prepare(sampleRate);
    singularity.prepare(sampleRate);
    davodoPlace.prepare(sampleRate, maxSubBlock);
    neutronTrim.gain = 1.0f;
    for (auto& c : captures)
        c.prepare(sampleRate);
    // The captures remember well under 100 ms; four times that lets the longest come to rest.
    settleSamples = static_cast<int>(std::ceil(0.43 * sampleRate));
    settleQuiet.assign(dry.size(), 0.0f);
    std::fill(std::begin(settleLeft), std::end(settleLeft), 0);
    std::fill(std::begin(captureRan), std::end(captureRan), false);
    std::fill(std::begin(captureRanLast), std::end(captureRanLast), false);
    boardHold = 0;
}

void PedalBoard::resetChain()
{
    horizonNoiseGate.prepare(rate);
    davodoPlace.resetChain();
}

void PedalBoard::followRigValues(bool frozen) noexcept
{
    davodoPlace.followRigValues(frozen);
    if (frozen)
        return;
    rigInForce.puComp = puComp.load(std::memory_order_relaxed);
    rigInForce.legacyFuzz = legacyFuzz.load(std::memory_order_relaxed);
}

void PedalBoard::OutputTrim::apply(float* x, int n, float target, double sampleRate) noexcept
{
    if (n <= 0 || (target == 1.0f && gain == 1.0f))
        return;
    float next = gain + (target - gain) * std::min(1.0f, static_cast<float>(n / (0.03 * sampleRate)));
    if (std::abs(target - next) < 1e-5f)
        next = target;
    for (int i = 0; i < n; ++i)
        x[i] *= gain + (next - gain) * static_cast<float>(i + 1) / static_cast<float>(n);
    gain = next;
}

bool PedalBoard::crossfaded(float* x, int n, bool on, int fadeIndex, const auto& effect) noexcept
{
    float* d = dry.data();
    return runCrossfaded(&x, 1, n, on, renderer.stageFade[static_cast<size_t>(fadeIndex)], renderer.stageFadeStep, &d,
                         effect);
}

void PedalBoard::process(ChainBlock& block)
{
    const int n = std::min(block.numSamples, static_cast<int>(dry.size()));
    float* x = block.mono;
    if (n <= 0 || x == nullptr)
        return;

    // Hand-overs happen for every capture slot here, outside the walk: a slot whose code is
    // missing from the order (an empty or repeated nibble) would otherwise keep its swap
    // pending, and the output fade would cycle around it for ever. A capture removed while it is
    // heard leaves along its footswitch fade first: taken away at once, its step to the dry guitar
    // would come back from the delay and reverb after the board, which the output fade, silent
    // only while the step happens, does not reach.
    for (int k = 0; k < 4; ++k)
    {
        auto& c = captures[static_cast<size_t>(k)];
        captureLeaving[k] = c.leaving() && captureRanLast[k] && renderer.stageFade[static_cast<size_t>(8 + k)] > 0.0f;
        c.adoptPending(block.swapAllowed && !captureLeaving[k]);
    }

    const std::uint64_t requested = requestedPedalOrder.load(std::memory_order_acquire);
    if (requested != activePedalOrder && boardFade <= 0.0f)
    {
        activePedalOrder = requested;
        boardHold = static_cast<int>(0.02 * rate);
    }

    pulsarDrive.levelComp = rigInForce.puComp;
    fuzzResets();
    std::fill(std::begin(captureRan), std::end(captureRan), false);
    const bool excluded = p.fxLoop.on() && !block.keysPedalPass;
    const bool notInBassMode = !p.bassOn.on() || block.keysPedalPass;
    for (int code = 0; code < positions; ++code)
        if (auto* pedal = external[static_cast<size_t>(code)])
            pedal->beginBlock(block, renderer.stageFade[static_cast<size_t>(fadeIndexFor(code))] <= 0.0f);

    // The fixed step goes after the last HORIZON or NEUTRON position, in front when neither is on.
    int insertAfter = -1;
    for (int pos = 0; pos < positions; ++pos)
        if (const int c = codeAt(activePedalOrder, pos); c == horizon || c == neutron)
            insertAfter = pos;
    if (insertAfter < 0 && insert != nullptr)
        insert->process(block, x, n);
    for (int pos = 0; pos < positions; ++pos)
    {
        runPosition(block, codeAt(activePedalOrder, pos), x, n, excluded, notInBassMode);
        if (pos == insertAfter && insert != nullptr)
            insert->process(block, x, n);
    }

    if (requested != activePedalOrder || boardFade < 1.0f)
        reorderFade(x, n, requested);
    settleLeftCaptures(n, block.swapAllowed);

    if (!block.keysPedalPass)
    {
        int latency = 0;
        for (int k = 0; k < 4; ++k)
            if (p.pcapOn[k].on() && captures[static_cast<size_t>(k)].loaded())
                latency += captures[static_cast<size_t>(k)].latencySamples();
        if (pedalLatency.exchange(latency, std::memory_order_relaxed) != latency && latencyChanged != nullptr)
            latencyChanged->store(true);
    }
}

void PedalBoard::runPosition(ChainBlock& block, int code, float* x, int n, bool excluded, bool notInBassMode) noexcept
{
    switch (code)
    {
    case horizon:
        runHorizon(x, n);
        return;
    case neutron:
        runNeutron(x, n);
        return;
    case virivu:
        // In BASS MODE the octave runs before the crossover instead and this position is idle.
        if (block.keysPedalPass)
            runExternal(code, x, n, !excluded);
        else if (!placeVirivu(!notInBassMode))
            runExternal(code, x, n, !excluded && notInBassMode);
        return;
    case crescent:
    case orbit:
    case cepheid:
        runExternal(code, x, n, !excluded);
        return;
    case pulsar:
        runPulsar(x, n);
        return;
    case redshift:
        runExternal(code, x, n, true);
        return;
    case fuzz:
        runFuzz(x, n);
        return;
    default:
        if (code >= firstCapture && code <= lastCapture)
            runCapture(block, code - firstCapture, x, n);
        return; // 13..15: an empty position
    }
}

void PedalBoard::runHorizon(float* x, int n) noexcept
{
    const float thresh = p.hzThresh.get(), release = p.hzRelease.get(), squash = p.hzSquash.get();
    const bool legacy = p.hzLegacy.on();
    crossfaded(x, n, p.hzOn.on(), fadeIndexFor(horizon),
               [&] { horizonNoiseGate.process(x, n, thresh, release, squash, legacy); });
}

void PedalBoard::runNeutron(float* x, int n) noexcept
{
    const bool classicOn = p.ncClassic.on();
    neutronComp.classic = classicOn;
    const float s = p.ncSqueeze.get(), a = p.ncAttack.get(), l = p.ncLevel.get(), b = p.ncBlend.get();
    const bool revised = (renderer.rig.pedU.load(std::memory_order_relaxed) & 1) != 0;
    const float trim = revised && !classicOn ? neutronRevisionTrim : 1.0f;
    const bool ran = crossfaded(x, n, p.ncOn.on(), fadeIndexFor(neutron), [&] {
        neutronComp.process(x, n, s, a, l, b);
        neutronTrim.apply(x, n, trim, rate);
    });
    if (!ran)
        neutronComp.follow(x, n, s, a, l, b);
}

void PedalBoard::runPulsar(float* x, int n) noexcept
{
    const bool on = p.puOn.on();
    if (on && renderer.stageFade[static_cast<size_t>(fadeIndexFor(pulsar))] <= 0.0f)
        pulsarDrive.resetState();
    const float d = p.puDrive.get(), t = p.puTone.get(), l = p.puLevel.get(), ti = p.puTight.get();
    crossfaded(x, n, on, fadeIndexFor(pulsar), [&] { pulsarDrive.process(x, n, d, t, l, ti); });
}

// A voicing switch, and PLASMA switched on from silence, start it from rest, as SINGULARITY
// switched on from silence. Both only write fields here, so this may run on the audio thread.
void PedalBoard::fuzzResets() noexcept
{
    const bool legacy = rigInForce.legacyFuzz;
    if (legacy != legacyFuzzSeen)
    {
        legacyFuzzSeen = legacy;
        plasma.prepare(rate);
    }
    const bool silent = renderer.stageFade[static_cast<size_t>(fadeIndexFor(fuzz))] <= 0.0f;
    if (p.fzOn.on() && silent)
        plasma.prepare(rate);
    else if (p.syOn.on() && silent)
        singularity.reset();
}

void PedalBoard::runFuzz(float* x, int n) noexcept
{
    const bool on = p.fzOn.on() || p.syOn.on();
    if (on && p.fzOn.on() != plasmaPlaying)
    {
        // The slot changes hands at once. The fuzz taking over last ran perhaps long ago, on
        // a loud passage: it starts from rest as one switched on from silence, instead of
        // playing out what its rings, filters and clippers held then.
        plasmaPlaying = p.fzOn.on();
        if (plasmaPlaying)
            plasma.prepare(rate);
        else
            singularity.reset();
    }
    const bool plasmaOn = plasmaPlaying;
    const PlasmaFuzz::Knobs k { p.fzFuzz.get(), p.fzTone.get(), p.fzLevel.get(), p.fzStarve.get(), p.fzBass.on() };
    const SingularityFuzz::Knobs s {
        p.syCircuit.index(), p.syFuzz.get(), p.syTone.get(), p.syLevel.get(), p.syBias.exists ? p.syBias.get() : 0.38f,
        p.syTemp.get(),      p.syGate.get()
    };
    crossfaded(x, n, on, fadeIndexFor(fuzz), [&] {
        if (plasmaOn)
            plasma.process(x, n, k, legacyFuzzSeen);
        else
            singularity.process(x, n, s);
    });
}

void PedalBoard::runCapture(ChainBlock& block, int k, float* x, int n) noexcept
{
    auto& slot = captures[static_cast<size_t>(k)];
    auto& fade = renderer.stageFade[static_cast<size_t>(8 + k)];
    if (!slot.loaded())
    {
        fade = 0.0f;
        return;
    }
    slot.setTargets(p.pcapIn[k].get(), p.pcapLevel[k].get(), p.inCal.exists ? p.inCal.get() : 12.0f);
    const bool leaving = captureLeaving[k];
    const bool swapAllowed = block.swapAllowed && !leaving;
    if (crossfaded(x, n, p.pcapOn[k].on() && !leaving, 8 + k, [&] { slot.render(x, n, swapAllowed); }))
        captureRan[k] = true;
}

void PedalBoard::settleLeftCaptures(int n, bool swapAllowed) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        if (captureRan[k])
            settleLeft[k] = 0;
        else if (captureRanLast[k])
            settleLeft[k] = settleSamples;
        captureRanLast[k] = captureRan[k];
    }
    for (int k = 0; k < 4; ++k)
        if (settleLeft[k] > 0)
        {
            auto& slot = captures[static_cast<size_t>(k)];
            if (slot.loaded())
            {
                std::fill(settleQuiet.begin(), settleQuiet.begin() + n, 0.0f);
                slot.settle(settleQuiet.data(), n, swapAllowed);
            }
            settleLeft[k] = std::max(0, settleLeft[k] - n);
            return;
        }
}

void PedalBoard::runExternal(int code, float* x, int n, bool allowed, bool inFrontOfCrossover) noexcept
{
    const int fadeIndex = fadeIndexFor(code);
    if (code < 0 || code >= positions || fadeIndex < 0)
        return;
    auto* pedal = external[static_cast<size_t>(code)];
    auto& fade = renderer.stageFade[static_cast<size_t>(fadeIndex)];
    if (pedal == nullptr)
    {
        fade = 0.0f;
        return;
    }
    pedal->reached(x, n);
    const bool on = allowed && pedal->switchedOn();
    pedal->placed(inFrontOfCrossover);
    if (on && fade <= 0.0f)
        pedal->comingOn();
    crossfaded(x, n, on, fadeIndex, [&] { pedal->process(x, n); });
}

// BASS MODE: VIRIVU plays in front of the crossover, on its own fade, and its board position
// stays idle. Switched while VIRIVU sounds, it would jump between the two signals and between
// the octave's two trackers at full level.
void PedalBoard::runBassModeOctave(ChainBlock& block) noexcept
{
    const int n = std::min(block.numSamples, static_cast<int>(dry.size()));
    const bool wanted = !block.notInBassMode;
    if (n > 0 && block.mono != nullptr && placeVirivu(wanted))
        runExternal(virivu, block.mono, n, wanted, true);
}

bool PedalBoard::placeVirivu(bool inFrontOfCrossover) noexcept
{
    if (inFrontOfCrossover != virivuAtCrossover
        && renderer.stageFade[static_cast<size_t>(fadeIndexFor(virivu))] <= 0.0f)
        virivuAtCrossover = inFrontOfCrossover;
    return virivuAtCrossover;
}

void PedalBoard::reorderFade(float* x, int n, std::uint64_t requested) noexcept
{
    const float up = static_cast<float>(1.0 / (0.04 * rate));
    const float down = static_cast<float>(1.0 / (0.01 * rate));
    const bool waiting = requested != activePedalOrder;
    for (int i = 0; i < n; ++i)
    {
        if (!waiting)
        {
            if (boardHold > 0)
            {
                --boardHold;
                boardFade = 0.0f;
            }
            else
                boardFade = std::min(1.0f, boardFade + up);
        }
        else
            boardFade = std::max(0.0f, boardFade - down);
        x[i] *= 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * boardFade);
    }
}

} // namespace virn
