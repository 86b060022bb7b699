// The engine's lifecycle, block entry, sleep and gated re-entry through the replacement engine.
#include "dsp/reverb/ReverbEngine.h"

#include "dsp/convolution/IrResampler.h"

#include "dsp/reverb/ReverbTunings.h"
#include "dsp/reverb/SectionDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>

namespace virn::dsp
{

namespace
{
// Engines given the same queue share its loader thread. The result is not null, which the
// constructor relies on when it hands *loaderHolder to the convolution.
std::shared_ptr<juce::dsp::ConvolutionMessageQueue> loaderOrOwn(std::shared_ptr<juce::dsp::ConvolutionMessageQueue> l)
{
    return l != nullptr ? std::move(l) : std::make_shared<juce::dsp::ConvolutionMessageQueue>(256);
}

// Rounds rather than truncates, so 0.008 s at 44.1 kHz, 352.8 samples, becomes 353.
int nearest(double x) noexcept { return static_cast<int>(std::lround(x)); }

float peakOf(float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            peak = std::max(peak, std::abs(channels[c][i]));
    return peak;
}

void zero(float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::fill(channels[c], channels[c] + numSamples, 0.0f);
}

// Counts the capacity, since that is what the vector holds on the heap, even where its size is
// smaller.
template <typename T> std::size_t bytesOf(const std::vector<T>& v) noexcept { return v.capacity() * sizeof(T); }
} // namespace

ReverbEngine::ReverbEngine(std::shared_ptr<juce::dsp::ConvolutionMessageQueue> loader, Voicing v)
    : voicing(v), loaderHolder(loaderOrOwn(std::move(loader))),
      irConvolution(juce::dsp::Convolution::NonUniform { 256 }, *loaderHolder)
{
}

// Carries newly prepared sections from the preparing thread to the audio thread. The mask names
// the sections that are complete. After the swap the kit holds the storage that was replaced, and
// it goes back to the preparing side to be freed.
struct ReverbEngine::SectionKit
{
    std::uint32_t mask = 0;
    Sections own, spare; // spare: for the replacement engine
};

// The tunings are set at construction because installSections swaps whole objects: a section
// arriving in a kit has to bring its own tuning with it.
ReverbEngine::Sections::Sections()
{
    fdnB.tuning = &ReverbTunings::ether();
    fdnC.tuning = &ReverbTunings::orch();
    airA.tuning = &ReverbTunings::bowedAir();
}

// Frees a kit that was posted but not taken and those waiting to be freed. The audio thread must
// have stopped using the engine by now.
ReverbEngine::~ReverbEngine()
{
    delete pendingKit.exchange(nullptr);
    freeRetiredKits();
}

// The upper bound of what a voicing may allocate; provideSections and prepare both mask their
// requests with it.
std::uint32_t ReverbEngine::sectionsOfVoicing(Voicing v) noexcept
{
    if (v == Voicing::legacy)
        return secTankA | secEnsembleA | secTankC | secEnsembleB;
    return secFft | secTankA | secEnsembleA | secTankC | secEnsembleB | secFdnA | secFdnB | secFdnC | secAirA | secAirB
           | secPad;
}

// The sections one style needs to sound. In the legacy voicing a style other than 6 plays the tank
// and ensemble pair; in the current one, a number outside 0 to 9 needs no section.
std::uint32_t ReverbEngine::sectionsForStyle(int style, Voicing v) noexcept
{
    if (v == Voicing::legacy)
        return style == 6 ? secTankC | secEnsembleB : secTankA | secEnsembleA;
    switch (style)
    {
    case 0:
        return secAirA;
    case 1:
        return secFft;
    case 2:
        return secPad;
    case 3:
        return secTankA;
    case 4:
        return secTankA | secEnsembleA | secPad;
    case 5:
        return secFdnA;
    case 6:
        return secTankC | secEnsembleB;
    case 7:
        return secFdnB;
    case 8:
        return secFdnC;
    case 9:
        return secAirB;
    default:
        return 0;
    }
}

// Allocates, so it belongs to the preparing thread. A failed allocation leaves the set partly
// prepared; provideSections therefore adds the bits to the kit's mask after this has returned.
void ReverbEngine::prepareSections(Sections& s, std::uint32_t mask, double rate)
{
    if (mask & secFft)
    {
        s.fftStage.prepare(rate);
        s.fftStage.octaveGain = 1.0f;
        s.fftStage.doubleOctaveGain = 0.1f;
        s.fftStage.octaveUpperHz = 500.0f;
        s.fftStage.lowerHz = 200.0f;
        s.fftStage.doubleOctaveUpperHz = 3200.0f;
    }
    if (mask & secTankA)
        s.tankA.prepare(rate);
    if (mask & secEnsembleA)
        s.ensembleA.prepare(rate);
    if (mask & secPad)
        s.downsampledStage.prepare(rate);
    if (mask & secFdnA)
        s.fdnA.prepare(rate);
    if (mask & secFdnB)
        s.fdnB.prepare(rate);
    if (mask & secFdnC)
        s.fdnC.prepare(rate);
    if (mask & secAirB)
        s.airB.prepare(rate);
    if (mask & secAirA)
        s.airA.prepare(rate);
    if (mask & secTankC)
        s.tankC.prepare(rate);
    if (mask & secEnsembleB)
        s.ensembleB.prepare(rate);
}

namespace
{
// A section's storage changes hands on the audio thread by a swap: it must move without
// allocating.
template <typename... T> constexpr bool swapsWithoutAllocating()
{
    return ((std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>)&&...);
}
static_assert(swapsWithoutAllocating<FftStage>());
static_assert(swapsWithoutAllocating<ReverbTank>());
static_assert(swapsWithoutAllocating<SectionEnsemble>());
static_assert(swapsWithoutAllocating<ReverbFdn>());
static_assert(swapsWithoutAllocating<AirShimmer>());
static_assert(swapsWithoutAllocating<DownsampledStage>());

template <typename T> void swapIn(std::uint32_t mask, std::uint32_t bit, T& mine, T& theirs) noexcept
{
    if ((mask & bit) != 0)
        std::swap(mine, theirs);
}
} // namespace

// Runs on the audio thread and swaps, so nothing is allocated or freed. Bits already in
// allocatedSections are dropped first: swapping those would put an empty section in place of one
// that may be sounding.
void ReverbEngine::installSections(Sections& from, std::uint32_t mask) noexcept
{
    mask &= ~allocatedSections;
    if (mask == 0)
        return;
    swapIn(mask, secFft, fftStage, from.fftStage);
    swapIn(mask, secTankA, tankA, from.tankA);
    swapIn(mask, secEnsembleA, ensembleA, from.ensembleA);
    swapIn(mask, secTankC, tankC, from.tankC);
    swapIn(mask, secEnsembleB, ensembleB, from.ensembleB);
    swapIn(mask, secFdnA, fdnA, from.fdnA);
    swapIn(mask, secFdnB, fdnB, from.fdnB);
    swapIn(mask, secFdnC, fdnC, from.fdnC);
    swapIn(mask, secAirA, airA, from.airA);
    swapIn(mask, secAirB, airB, from.airB);
    swapIn(mask, secPad, downsampledStage, from.downsampledStage);
    allocatedSections |= mask;
    // The newcomers arrive as prepared; they take the configuration the latched style gave
    // the sections they replace.
    configureArrivedSections(mask);
}

// Audio thread side of provideSections. It neither waits nor frees: the kit is taken if there is
// one, its sections are swapped in, and the kit with the old storage is parked in a retired slot.
void ReverbEngine::takePendingSections() noexcept
{
    if (pendingKit.load(std::memory_order_relaxed) == nullptr)
        return;
    std::atomic<SectionKit*>* retiredSlot = nullptr;
    // A free slot is found before the kit is taken. Without one the kit stays pending for a later
    // block, since the audio thread would have nowhere to put it but delete.
    for (auto& r : retiredKits)
        if (r.load(std::memory_order_acquire) == nullptr)
        {
            retiredSlot = &r;
            break;
        }
    if (retiredSlot == nullptr)
        return; // the preparing side frees the retired kits before it posts another
    SectionKit* kit = pendingKit.exchange(nullptr, std::memory_order_acq_rel);
    // The preparing thread may have taken the kit back between the first look and the exchange.
    if (kit == nullptr)
        return;
    installSections(kit->own, kit->mask);
    // Both engines gain the same sections in the same block. copyStateFrom refuses engines whose
    // allocatedSections differ, so a kit installed in one of them alone would stop the hand-over.
    if (replacement != nullptr)
        replacement->installSections(kit->spare, kit->mask);
    // The release order lets freeRetiredKits see the swapped contents before it deletes the kit.
    retiredSlot->store(kit, std::memory_order_release);
}

void ReverbEngine::freeRetiredKits() noexcept
{
    for (auto& r : retiredKits)
        delete r.exchange(nullptr, std::memory_order_acq_rel);
}

// Makes sure the wanted sections exist or are on their way, without stopping audio. Before the
// first prepare the wish is just noted in wantedSections, where prepare picks it up.
void ReverbEngine::provideSections(std::uint32_t wanted)
{
    const std::lock_guard<std::mutex> hold(kitLock);
    freeRetiredKits();
    wanted &= sectionsOfVoicing(voicing);
    wantedSections |= wanted;
    // requestedSections covers what is installed and what is in a posted kit, so a repeated call
    // does not build the same section twice.
    const std::uint32_t missing = wanted & ~requestedSections;
    if (!preparedOnce || missing == 0)
        return;
    // A kit the audio thread has not taken yet takes the newcomers as well.
    std::unique_ptr<SectionKit> kit(pendingKit.exchange(nullptr, std::memory_order_acq_rel));
    try
    {
        if (kit == nullptr)
            kit = std::make_unique<SectionKit>();
        // A kit taken back keeps what it had: one waiting with secTankA and now asked for secFdnB
        // goes out again with both. If the audio thread was faster, a new kit carries the
        // newcomers alone.
        prepareSections(kit->own, missing, sampleRate);
        if (replacement != nullptr)
            prepareSections(kit->spare, missing, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        wantedSections &= ~missing; // asked for again by the next push
        // The kit's earlier sections are still complete and its mask does not name the failed
        // ones, so it is posted again as it was. A kit with an empty mask is freed here.
        if (kit != nullptr && kit->mask != 0)
            pendingKit.store(kit.release(), std::memory_order_release);
        return;
    }
    kit->mask |= missing;
    requestedSections |= missing;
    pendingKit.store(kit.release(), std::memory_order_release);
}

// Sets the engine up for a rate and block size. It allocates and replaces what the audio thread
// reads, so audio must be stopped. The response comes first, then the rings, the sections with
// their settings, the clearing, and last the replacement engine, which is given the same section
// mask.
void ReverbEngine::prepare(double rate, int maximumBlockSize)
{
    const bool legacy = voicing == Voicing::legacy;
    sampleRate = rate;
    derived = {};
    blockSize = std::max(maximumBlockSize, 32);
    workBuffer.setSize(2, blockSize, false, true, true);
    workSilent = false;
    {
        // The response in is taken to the new rate before the convolution is prepared, which
        // installs it there and then: a load after it would only be heard once the loader thread
        // has built it, the reverb tail starting again from silence under the cross-fade. A
        // cleared response (irReady off) stays silent.
        const std::lock_guard<std::mutex> lock(irSourceLock);
        // The kept source is at the file's own rate, so repeated rate changes resample from it and
        // not from an earlier result.
        if (irSource.getNumSamples() > 0 && irTargetRate != rate && irReady.load())
        {
            double irRate = irSourceRate;
            auto ir = atEngineRate(irSource, irSourceRate, rate, irRate);
            int waiting = 1;
            // A response posted for the old rate and not yet taken is dropped; otherwise the next
            // block would load it over the one installed here.
            if (pendingIrFlag.compare_exchange_strong(waiting, 0))
                pendingIr = {};
            using C = juce::dsp::Convolution;
            irConvolution.loadImpulseResponse(std::move(ir), irRate, irSourceStereo ? C::Stereo::yes : C::Stereo::no,
                                              C::Trim::no, C::Normalise::no);
        }
        // Set under the lock, so a response posted from now on is resampled to the new rate.
        irTargetRate = rate;
    }
    irConvolution.prepare({ rate, static_cast<juce::uint32>(blockSize), 2 });
    irConvolution.reset();
    st.irToneState = {};

    if (!legacy)
    {
        spectralFreeze.prepare(rate);
        freeze = FreezeControl {};
    }

    // Room for 0.26 s plus four samples, rounded up to a power of two: at 48 kHz about 12484
    // becomes 16384. copyStateFrom compares this ring's size before it copies.
    preDelayRing.allocate(powerOfTwoAtLeast(static_cast<long long>(rate * 0.26) + 4));
    for (auto& line : coreLines)
        line.allocate(powerOfTwoAtLeast(static_cast<long long>(rate * 0.25) + 4));
    for (size_t i = 0; i < coreDiffusers.size(); ++i)
        coreDiffusers[i].ring.allocate(powerOfTwoAtLeast(static_cast<long long>(rate * (i < 4 ? 0.03 : 0.02)) + 4));
    // One-pole coefficient for a 10 ms time constant, about 0.0021 per sample at 48 kHz.
    st.inputFollowerCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * rate)));
    st.inputEnvelope = {};
    st.sumEnvelope = 0.0f;

    designLowPass(st.prefilters[0], rate, 8000.0, 0.7071);
    designLowPass(st.prefilters[1], rate, 8000.0, 0.7071);
    designHighPass(st.prefilters[2], rate, 60.0, 0.7071);

    // The sections: all of them, or on demand those asked for and those already held (a kit
    // still on its way is dropped: it was made for the old rate).
    std::uint32_t mask = 0;
    {
        const std::lock_guard<std::mutex> hold(kitLock);
        delete pendingKit.exchange(nullptr);
        freeRetiredKits();
        mask = sectionsOfVoicing(voicing);
        if (sectionsOnDemand)
            mask &= wantedSections | allocatedSections;
        prepareSections(sections, mask, rate);
        // Equal after a prepare: nothing is on its way any more, so a section outside the mask
        // counts as missing at the next provideSections.
        allocatedSections = requestedSections = mask;
        preparedOnce = true;
    }
    // The follower coefficients depend on sampleRate, and the settings go into sections that now
    // have their storage, so both calls come after prepareSections.
    configureStyleSixSection();
    configureShimmerTanks();
    st.shimmerStyleLatch = 0;
    for (auto& f : st.fixedHighPass)
    {
        designHighPass(f, rate, 90.0, 0.7071);
        f.reset();
    }
    st.latchedAlgorithm = st.pendingAlgorithm = -1;
    st.latchedSize = -1.0f;
    st.configured = false;
    // Every section is now as prepared: a clear or a copy need not touch any of them.
    st.usedSections = 0;
    reset();

    // At 48 kHz these are 24000, 4800, 384 and 960 samples. The fade is kept at one or more
    // because handOverBlock divides by it.
    releaseSamples = nearest(0.5 * rate);
    sustainSamples = nearest(0.1 * rate);
    holdSamples = nearest(0.008 * rate);
    fadeSamples = std::max(1, nearest(0.02 * rate));

    // The replacement is built here, while audio is stopped, so that a hand-over on the audio
    // thread only copies state into it.
    if (!legacy && !isReplacement)
    {
        if (replacement == nullptr)
            replacement = std::make_unique<ReverbEngine>(loaderHolder, Voicing::current);
        // Must be set before the nested prepare, which would otherwise build a replacement of its
        // own, and so on without end.
        replacement->isReplacement = true;
        // The replacement holds the same sections: a hand-over copies between like engines.
        replacement->sectionsOnDemand = true;
        replacement->wantedSections = mask;
        // The nested prepare takes wantedSections | allocatedSections. Clearing the second makes
        // the result exactly this engine's mask, without leftovers from an earlier prepare.
        replacement->allocatedSections = 0;
        replacement->prepare(rate, blockSize);
        // Sized for one prepared block; processBlock cuts longer ones, so handOverBlock stays
        // inside it.
        replacementInput.setSize(2, blockSize, false, true, false);
        inputActiveFlags.assign(static_cast<size_t>(blockSize), 0);
    }
    handoverActive = false;
}

void ReverbEngine::clearCore() noexcept
{
    preDelayRing.clear();
    for (auto& line : coreLines)
        line.clear();
    for (auto& d : coreDiffusers)
        d.ring.clear();
}

// Returns the engine to silence without freeing storage. It also ends a running hand-over and arms
// the engine again, so a caller that wants to keep the phrase state must save it, as sleepCount
// does.
void ReverbEngine::reset() noexcept
{
    st.lowShelfState = {};
    idle = false;
    silentSamples = 0;
    st.inputEnvelope = {};
    st.sumEnvelope = 0.0f;
    clearCore();
    resetSections();
    st.lineState = {};
    st.shimmerFadeIn = 0.0f;
    st.wetPeak = 0.0f;
    st.runawaySamples = 0;
    st.fixedHighPass[0].reset();
    st.fixedHighPass[1].reset();
    st.configured = false;
    st.inputEnergy = {};
    st.energyPeak = st.balance = st.smoothedBalance = 0.0f;
    if (voicing == Voicing::legacy)
    {
        st.freezeEnergy = st.freezeReference = 0.0f;
        st.freezeGainCorrection = 1.0f;
        st.frozenSamples = 0;
    }
    armed = true;
    heardInput = false;
    handoverActive = false;
    silenceRun = 0;
    holdCount = 0;
}

// Clears the named sections and takes them off the used list, so a second reset with no audio in
// between costs nothing for them.
void ReverbEngine::resetUsedSections(std::uint32_t which) noexcept
{
    if (which & secFft)
        fftStage.reset();
    if (which & secTankA)
        tankA.reset();
    if (which & secEnsembleA)
        ensembleA.reset();
    if (which & secTankC)
        tankC.reset();
    if (which & secEnsembleB)
        ensembleB.reset();
    if (which & secFdnA)
        fdnA.reset();
    if (which & secFdnB)
        fdnB.reset();
    if (which & secFdnC)
        fdnC.reset();
    if (which & secAirA)
        airA.reset();
    if (which & secAirB)
        airB.reset();
    if (which & secPad)
        downsampledStage.reset();
    st.usedSections &= ~which;
}

// Clears the running values of the filters, gates and followers. Their coefficients, set by
// prepare and the two configure methods, stay valid.
void ReverbEngine::resetSections() noexcept
{
    for (auto& f : st.prefilters)
        f.reset();
    // A section that has not run since it was last cleared holds nothing to clear.
    resetUsedSections(st.usedSections);
    st.layerOut = {};
    st.tankGate = 1.0f;
    st.tankEnv = st.tankPeak = 0.0f;
    st.tankQuietCount = 0;
    st.classicFast = st.classicSlow = st.classicPeak = st.classicSustain = st.classicLevel = 0.0f;
    st.classicShelf = {};
    st.classicActive = 0.0f;
    st.classicHold = 0;
    st.classicGain = 0.08f;
    st.classicSince = 1.0e9f;
    st.classicLift = 1.0f;
}

// Sets the ramp to zero with a step that, added once per sample, reaches one after 50 ms: 1/2400
// at 48 kHz. The lower bound of 1 keeps the step finite and no larger than one at very low rates.
void ReverbEngine::restartInputRamp() noexcept
{
    st.reentryRamp = 0.0f;
    st.reentryStep = 1.0f / static_cast<float>(std::max(1.0, 0.05 * sampleRate));
}

// The settings go into the sections, but the follower coefficients go into st, so copyStateFrom
// carries them along with the rest of the state.
void ReverbEngine::configureShimmerTanks() noexcept
{
    tankA.configure(SectionDefaults::shimmerTank());
    ensembleA.configure(SectionDefaults::shimmerEnsemble());
    const auto f = SectionDefaults::shimmerTankFollowers(sampleRate);
    st.tankEnvCoef = f.tankEnv;
    st.tankPeakFallCoef = f.tankPeakFall;
    st.tankGateFallCoef = f.tankGateFall;
    st.tankGateRiseCoef = f.tankGateRise;
}

void ReverbEngine::configureStyleSixSection() noexcept
{
    tankC.configure(SectionDefaults::styleSixTank());
    ensembleB.configure(SectionDefaults::styleSixEnsemble());
    const auto f = SectionDefaults::styleSixFollowers(sampleRate);
    st.classicFastCoef = f.classicFast;
    st.classicSlowCoef = f.classicSlow;
    st.classicGainRiseCoef = f.classicGainRise;
    st.classicFallCoef = f.classicGainAndLiftFall;
    st.classicShelfCoef = f.classicShelf;
    st.classicLevelRiseCoef = f.classicLevelRise;
    st.classicLevelFallCoef = f.classicLevelFall;
    st.classicLiftRiseCoef = f.classicLiftRise;
}

// Makes this engine sound on as the other would, without allocating. Besides the state it copies
// the trims and the meter values, but not armed, handoverActive, silenceRun or holdCount: those
// belong to the engine's role, and the callers set them.
void ReverbEngine::copyStateFrom(const ReverbEngine& other) noexcept
{
    // Engines of a different rate, ring size or section set are refused without a sign to the
    // caller. Copying between them could allocate on the audio thread or leave a section without
    // storage.
    if (&other == this || other.sampleRate != sampleRate || other.blockSize > blockSize
        || other.preDelayRing.ring.size() != preDelayRing.ring.size() || other.allocatedSections != allocatedSections)
        return;
    // Equal sizes: every vector assignment below reuses this engine's storage.
    preDelayRing = other.preDelayRing;
    coreLines = other.coreLines;
    coreDiffusers = other.coreDiffusers;
    // A section used by either engine is copied: if just this one has run it, the copy wipes its
    // old tail. If neither has, both are clear and the copy is saved.
    const std::uint32_t used = st.usedSections | other.st.usedSections;
    // A tank that has not run can still have been given other settings, so these are compared as
    // bytes. A difference in padding costs no more than one needless copy.
    const bool tankSettingsDiffer =
        std::memcmp(&tankA.currentSettings(), &other.tankA.currentSettings(), sizeof(TankSettings)) != 0;
    if ((used & secFft) != 0)
        fftStage = other.fftStage;
    if ((used & secTankA) != 0 || tankSettingsDiffer)
        tankA = other.tankA;
    if ((used & secEnsembleA) != 0)
        ensembleA = other.ensembleA;
    if ((used & secTankC) != 0)
        tankC = other.tankC;
    if ((used & secEnsembleB) != 0)
        ensembleB = other.ensembleB;
    if ((used & secFdnA) != 0)
        fdnA = other.fdnA;
    if ((used & secFdnB) != 0)
        fdnB = other.fdnB;
    if ((used & secFdnC) != 0)
        fdnC = other.fdnC;
    if ((used & secAirA) != 0)
        airA = other.airA;
    if ((used & secAirB) != 0)
        airB = other.airB;
    if ((used & secPad) != 0)
        downsampledStage = other.downsampledStage;
    // A freeze pad still sounding (held, or dying away after a release) is part of the sound:
    // without it the copy would drop the pad through a hand-over's crossfade and bring it back
    // at once when the hand-over ends. Otherwise the pad's analysis stays this engine's own.
    if (freeze.padActive || other.freeze.padActive)
    {
        // Just the channel data is copied, not the window and twiddle tables of spectralFreeze.
        for (size_t c = 0; c < spectralFreeze.channels.size(); ++c)
            spectralFreeze.channels[c] = other.spectralFreeze.channels[c];
        freeze = other.freeze;
    }
    // Includes usedSections, so the used list matches the sections copied above. It has to come
    // after the union was taken.
    st = other.st;
    inputTrim = other.inputTrim;
    balanceWidth = other.balanceWidth;
    peakLevel = other.peakLevel;
    clipCount = other.clipCount;
    guardResetCount = other.guardResetCount;
    overloadRatio = other.overloadRatio;
    idle = other.idle;
    silentSamples = other.silentSamples;
}

namespace
{
// Readies a response for the convolution at the file's own rate. Both ends are cut where every
// channel played is below -80 dB of full scale, measured on the file's samples, as the
// framework's trim does. The response is then scaled to the level the framework's own
// normalisation gives it at 48 kHz, with its energy weighed per second of sound rather than per
// sample. The framework scales after taking the response to the host's rate, where the same
// response has more samples the higher the rate: the IR mode played 10 log10(rate / 48 kHz) dB
// louder (3 dB at 96 kHz, 6 dB at 192 kHz). Scaled here, the framework's resampling, which
// scales by the ratio of the rates when it does not normalise, keeps the level.
void conditionAtFileRate(juce::AudioBuffer<float>& ir, double irSampleRate, bool stereo)
{
    // A response played in mono is measured and kept by its first channel alone.
    const int channels = std::min(ir.getNumChannels(), stereo ? 2 : 1);
    const int n = ir.getNumSamples();
    if (channels < 1 || n < 1)
    {
        // The framework plays a unit impulse for an empty response; its normalisation made it 0.125.
        ir.setSize(1, 1);
        ir.setSample(0, 0, 0.125f);
        return;
    }
    constexpr float threshold = 1.0e-4f;
    // The smallest cut over the channels is used for both ends, which keeps them aligned: with
    // silent starts of 10 and 12 samples, 10 are removed from each.
    int begin = n, endCut = n;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = ir.getReadPointer(c);
        int first = 0;
        while (first < n && std::abs(x[first]) < threshold)
            ++first;
        int last = 0;
        while (last < n && std::abs(x[n - 1 - last]) < threshold)
            ++last;
        begin = std::min(begin, first);
        endCut = std::min(endCut, last);
    }
    // Silent throughout. One zero sample stands for it, since begin is now past the last sample
    // and there is nothing to copy from.
    if (begin == n)
    {
        ir.setSize(channels, 1);
        ir.clear();
        return;
    }
    const int length = std::max(1, n - begin - endCut);
    juce::AudioBuffer<float> kept(channels, length);
    for (int c = 0; c < channels; ++c)
        kept.copyFrom(c, 0, ir, c, begin, length);

    double largest = 0.0;
    // The channel with the most energy sets one gain for both, so the stereo balance is kept.
    for (int c = 0; c < channels; ++c)
    {
        const float* x = kept.getReadPointer(c);
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += double(x[i]) * double(x[i]);
        largest = std::max(largest, sum);
    }
    // A rate that is zero, negative or not finite counts as 48 kHz, which makes the weight below
    // 1.
    const double rate = irSampleRate > 0.0 && std::isfinite(irSampleRate) ? irSampleRate : 48000.0;
    // If a sound sums to 1 at 48 kHz, it sums to about 2 at 96 kHz and weighs 4. The gains are
    // 0.125 and 0.0625: halved, because a convolution at 96 kHz adds up twice as many samples.
    const double weighed = largest * rate / 48000.0;
    // A response with next to no energy is left as it is, since the gain would grow without limit
    // towards zero.
    if (weighed >= 1e-8 && std::isfinite(weighed))
        kept.applyGain(static_cast<float>(0.125 / std::sqrt(weighed)));
    ir = std::move(kept);
}
} // namespace

// Conditions the response, posts a copy at the engine's rate and keeps the original for later
// calls of prepare. The conditioning touches no shared state, so it is done before the lock is
// taken.
void ReverbEngine::postImpulseResponse(juce::AudioBuffer<float>&& ir, double irSampleRate, bool stereo)
{
    conditionAtFileRate(ir, irSampleRate, stereo);
    const std::lock_guard<std::mutex> lock(irSourceLock);
    postAtEngineRate(ir, irSampleRate, stereo, irTargetRate);
    // Moved after the posting, which still reads the buffer.
    irSource = std::move(ir);
    irSourceRate = irSampleRate;
    irSourceStereo = stereo;
    irReady.store(true);
}

// The framework's convolution takes a response of another rate to its own by linear
// interpolation under a gentle low-pass: the IR mode lost 1-4 dB between 9 and 16.5 kHz with a
// 44.1 kHz IR at 48 kHz, or a 48 kHz IR at 44.1 or 96 kHz. It is given the response at its rate.
juce::AudioBuffer<float> ReverbEngine::atEngineRate(const juce::AudioBuffer<float>& source, double irSampleRate,
                                                    double engineRate, double& rateOut)
{
    // Set first, so that the paths returning the source unchanged report the source's own rate.
    rateOut = irSampleRate;
    if (irSampleRate > 0.0 && engineRate > 0.0 && irSampleRate != engineRate && source.getNumSamples() > 0)
    {
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < source.getNumChannels(); ++c)
            channels.push_back(resampleIr(source.getReadPointer(c), source.getNumSamples(), irSampleRate, engineRate));
        if (!channels.empty() && !channels[0].empty())
        {
            // The channels have the same length, as they share the input length and both rates, so
            // the first one sets the size.
            juce::AudioBuffer<float> ir(source.getNumChannels(), static_cast<int>(channels[0].size()));
            for (int c = 0; c < source.getNumChannels(); ++c)
                ir.copyFrom(c, 0, channels[static_cast<size_t>(c)].data(), ir.getNumSamples());
            rateOut = engineRate;
            return ir;
        }
    }
    return source;
}

// Hands a response over through pendingIrFlag: 0 means the slot is free for this side, 1 posted, 2
// being taken by the audio thread. The buffer is written while the flag is 0. The caller holds
// irSourceLock, so there is one writer at a time.
void ReverbEngine::postAtEngineRate(const juce::AudioBuffer<float>& source, double irSampleRate, bool stereo,
                                    double engineRate)
{
    double rate = irSampleRate;
    auto ir = atEngineRate(source, irSampleRate, engineRate, rate);
    // Take back a response the audio thread has not yet taken; wait while it is taking one.
    for (;;)
    {
        int flag = pendingIrFlag.load(std::memory_order_acquire);
        // The weak exchange may fail without cause or because the audio thread was faster; both
        // lead to another turn of the loop.
        if (flag == 0 || (flag == 1 && pendingIrFlag.compare_exchange_weak(flag, 0)))
            break;
        std::this_thread::yield();
    }
    pendingIr = std::move(ir);
    pendingIrRate = rate;
    pendingIrStereo = stereo;
    // Published last, with release order, so the audio thread sees the buffer, rate and stereo
    // flag complete.
    pendingIrFlag.store(1, std::memory_order_release);
}

// Audio thread side of postAtEngineRate. The plain load keeps the usual case, nothing posted,
// cheap. Going from 1 to 2 claims the buffer, and if the other side has just taken it back, the
// method returns without waiting.
void ReverbEngine::takePendingImpulseResponse() noexcept
{
    int expected = 1;
    if (pendingIrFlag.load(std::memory_order_acquire) != 1 || !pendingIrFlag.compare_exchange_strong(expected, 2))
        return;
    using C = juce::dsp::Convolution;
    // A move into the loader's command: the loader thread builds the engine and frees the buffer.
    // The response was trimmed and normalised when it was posted.
    irConvolution.loadImpulseResponse(std::move(pendingIr), pendingIrRate,
                                      pendingIrStereo ? C::Stereo::yes : C::Stereo::no, C::Trim::no, C::Normalise::no);
    pendingIrFlag.store(0, std::memory_order_release);
}

// Gives out the lengths prepare worked out, in samples: 0 release, 1 sustain, 2 hold, 3 fade.
// Another number gives the decimation factor of downsampledStage.
int ReverbEngine::counts(int which) const noexcept
{
    switch (which)
    {
    case 0:
        return releaseSamples;
    case 1:
        return sustainSamples;
    case 2:
        return holdSamples;
    case 3:
        return fadeSamples;
    default:
        return downsampledStage.decimationFactor();
    }
}

// Adds the heap storage of the core rings, the work buffers and the spectral freeze to the size of
// the object itself.
std::size_t ReverbEngine::memoryBytes() const noexcept
{
    std::size_t bytes = sizeof(*this) + bytesOf(preDelayRing.ring);
    for (const auto& l : coreLines)
        bytes += bytesOf(l.ring);
    for (const auto& d : coreDiffusers)
        bytes += bytesOf(d.ring.ring);
    bytes += static_cast<std::size_t>(workBuffer.getNumChannels() * workBuffer.getNumSamples()) * sizeof(float);
    bytes +=
        static_cast<std::size_t>(replacementInput.getNumChannels() * replacementInput.getNumSamples()) * sizeof(float);
    bytes += bytesOf(spectralFreeze.freezeWindow) + bytesOf(spectralFreeze.freezeTwiddles)
             + bytesOf(spectralFreeze.freezeWork) + bytesOf(spectralFreeze.bitReverse);
    for (const auto& c : spectralFreeze.channels)
    {
        bytes += bytesOf(c.analysisRing) + bytesOf(c.latestPhase) + bytesOf(c.phaseAdvance) + bytesOf(c.frozenMagnitude)
                 + bytesOf(c.frozenAdvance) + bytesOf(c.synthPhase) + bytesOf(c.phaseDrift) + bytesOf(c.shimmerPhase)
                 + bytesOf(c.shimmerStep) + bytesOf(c.freezeRing) + bytesOf(c.peakOffset) + bytesOf(c.peakOf)
                 + 2 * bytesOf(c.peakOf);
        for (const auto& h : c.history)
            bytes += bytesOf(h);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Block entry.

void ReverbEngine::processBlock(float* const* channels, int numChannels, int numSamples,
                                const ReverbSettings& s) noexcept
{
    // Done before the channels are checked, so a call without audio still takes a waiting response
    // or kit. A replacement gets its sections from its owner in takePendingSections.
    if (!isReplacement)
    {
        takePendingImpulseResponse();
        takePendingSections();
    }
    if (channels == nullptr || numChannels < 1)
        return;
    if (numSamples <= blockSize)
    {
        processPiece(channels, numChannels, numSamples, s);
        return;
    }
    // Longer than prepared: in prepared-size pieces, so no work buffer is read past its end.
    constexpr int maxChannels = 16;
    const int c = std::min(numChannels, maxChannels);
    float* piece[maxChannels] {};
    // With blockSize 512, a block of 1200 samples runs as 512, 512 and 176. The pointer array is
    // on the stack, so nothing is allocated.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int ch = 0; ch < c; ++ch)
            piece[ch] = channels[ch] + start;
        processPiece(piece, c, std::min(blockSize, numSamples - start), s);
    }
}

// Counts samples with silent input and quiet output. Past half a second, 24000 samples at 48 kHz,
// it clears the engine and puts it to sleep, after which processPiece writes zeros without
// rendering.
void ReverbEngine::sleepCount(float* const* channels, int numChannels, int numSamples) noexcept
{
    silentSamples += numSamples;
    if (silentSamples <= static_cast<int>(0.5 * sampleRate))
        return;
    const float target = st.normalisationGainTarget, gain = st.normalisationGain;
    // reset() arms the engine, which would forget that a phrase had ended. With the old values
    // back, the first input after the sleep can still start a hand-over.
    const bool keepArmed = armed, keepHeard = heardInput;
    const int keepSilence = silenceRun, keepHold = holdCount;
    reset();
    st.normalisationGainTarget = target;
    st.normalisationGain = gain;
    if (voicing == Voicing::current)
    {
        armed = keepArmed;
        heardInput = keepHeard;
        silenceRun = keepSilence;
        holdCount = keepHold;
    }
    // Set after reset(), which clears it.
    idle = true;
    silentSamples = 0;
    zero(channels, numChannels, numSamples);
}

// Decides how a piece is played: asleep, rendered, or rendered twice during a hand-over. The
// legacy voicing knows just the first two, and a replacement does nothing but render.
void ReverbEngine::processPiece(float* const* channels, int numChannels, int n, const ReverbSettings& s) noexcept
{
    const int c = numChannels;
    if (voicing == Voicing::legacy)
    {
        if (n < 1)
        {
            if (idle && !s.freeze)
                return;
            idle = false;
            render(channels, c, n, s);
            if (s.freeze)
                silentSamples = 0;
            else
                sleepCount(channels, c, n);
            return;
        }
        // Measured before render, which writes its output over the input. The limit is about -110
        // dB of full scale, while the output counts as quiet below -80 dB.
        const bool quiet = !s.freeze && peakOf(channels, c, n) < 3e-6f;
        if (idle && quiet)
        {
            zero(channels, c, n);
            return;
        }
        idle = false;
        render(channels, c, n, s);
        if (quiet && peakOf(channels, c, n) < 1e-4f)
            sleepCount(channels, c, n);
        else
            silentSamples = 0;
        return;
    }

    if (isReplacement)
    {
        render(channels, c, n, s);
        return;
    }

    // An engine no longer armed that has heard input starts a hand-over at the next sample of -80
    // dB or more. Freeze and algorithm 4, latched or newly chosen, rule it out.
    if (!armed && !handoverActive && !s.freeze && heardInput && st.latchedAlgorithm != 4 && s.algorithm != 4 && n >= 1
        && replacement != nullptr)
    {
        bool active = false;
        for (int ch = 0; ch < c && !active; ++ch)
            for (int i = 0; i < n; ++i)
                if (std::abs(channels[ch][i]) >= 1e-4f)
                {
                    active = true;
                    break;
                }
        if (active)
        {
            // The replacement starts from the same state but armed. Both engines then render the
            // same input until the hand-over completes or is given up.
            replacement->copyStateFrom(*this);
            replacement->isReplacement = true;
            replacement->armed = true;
            replacement->handoverActive = false;
            replacement->idle = false;
            replacement->silenceRun = 0;
            handoverActive = true;
            activeRun = holdCount = fadePosition = 0;
        }
    }

    if (handoverActive)
    {
        // Freeze cannot wait for the crossfade: the replacement's state is taken over at once, and
        // this piece is then rendered as usual by the single engine.
        if (s.freeze && replacement != nullptr)
        {
            copyStateFrom(*replacement);
            finishHandOver();
        }
        else if (replacement != nullptr)
        {
            handOverBlock(channels, c, n, s);
            return;
        }
    }

    // An empty block counts as silent, but freeze does not, so a frozen tail keeps the engine
    // awake.
    const bool silent = (n < 1 || peakOf(channels, c, n) < 3e-6f) && !s.freeze;
    if (idle && silent)
    {
        zero(channels, c, n);
        return;
    }
    idle = false;
    render(channels, c, n, s);
    const bool quiet = n < 1 || peakOf(channels, c, n) < 1e-4f;
    if (silent && quiet)
        sleepCount(channels, c, n);
    else
        silentSamples = 0;
}

// Follows copyStateFrom, which leaves the role flags alone: this engine stays the outer one, now
// armed, and the replacement waits for the next hand-over.
void ReverbEngine::finishHandOver() noexcept
{
    armed = heardInput = true;
    isReplacement = handoverActive = idle = false;
    silenceRun = activeRun = holdCount = fadePosition = 0;
}

// Plays both engines on the same input and fades to the replacement once the input has held on. If
// the input stops before the fade has begun, the hand-over is dropped and this engine plays on.
void ReverbEngine::handOverBlock(float* const* channels, int c, int n, const ReverbSettings& s) noexcept
{
    auto& next = *replacement;
    float blockPeak = 0.0f;
    const float* left = channels[0];
    const float* right = c >= 2 ? channels[1] : channels[0];
    for (int j = 0; j < n; ++j)
    {
        const float v = std::max(std::abs(left[j]), std::abs(right[j]));
        // The activity flags and the input copies are taken now because render below overwrites
        // the channels, and the loop after it still needs to know where the input was active.
        inputActiveFlags[static_cast<size_t>(j)] = v >= 1e-4f ? 1 : 0;
        blockPeak = std::max(blockPeak, v);
    }
    float* rep[2] = { replacementInput.getWritePointer(0), replacementInput.getWritePointer(1) };
    std::copy(left, left + n, rep[0]);
    std::copy(right, right + n, rep[1]);
    // Passed on for each block, since they may have changed after the state was copied.
    next.inputTrim = inputTrim;
    next.balanceWidth = balanceWidth;
    next.render(rep, c, n, s);

    idle = false;
    render(channels, c, n, s);

    // A fade that has taken a step in an earlier block goes on from there. Once fading, the
    // input's activity no longer matters.
    bool fading = fadePosition > 0;
    for (int j = 0; j < n; ++j)
    {
        if (!fading)
        {
            if (inputActiveFlags[static_cast<size_t>(j)] != 0)
            {
                // Each active sample renews the hold, which bridges short gaps. At 48 kHz a gap of
                // 384 samples is bridged and the next inactive one ends the attempt. The 4800
                // samples needed for the fade are active ones; gaps do not add to them.
                holdCount = holdSamples;
                if (++activeRun >= sustainSamples)
                    fading = true;
            }
            else if (holdCount > 0)
                --holdCount;
            else if (activeRun > 0)
            {
                // The input stopped too soon. The rest of the block keeps this engine's own
                // output, which is already in the channels.
                activeRun = holdCount = fadePosition = 0;
                handoverActive = false;
                break;
            }
            continue; // a fade that starts here takes its first step at the next sample
        }
        // Starts at 0 and rises linearly: with fadeSamples 960, position 480 gives an even mix.
        const float w = std::clamp(static_cast<float>(fadePosition) / static_cast<float>(fadeSamples), 0.0f, 1.0f);
        for (int ch = 0; ch < c; ++ch)
        {
            const float r = rep[ch == 1 ? 1 : 0][j];
            channels[ch][j] += (r - channels[ch][j]) * w;
        }
        if (++fadePosition >= fadeSamples)
        {
            for (int ch = 0; ch < c; ++ch)
            {
                const float* r = rep[ch == 1 ? 1 : 0];
                // The replacement has already rendered to the end of the block, and its state
                // there is what is copied next. The remaining samples must therefore be its own,
                // or the sound would jump at the block's end.
                std::copy(r + j + 1, r + n, channels[ch] + j + 1);
            }
            copyStateFrom(next);
            finishHandOver();
            silentSamples = 0;
            return;
        }
    }
    // The sleep count runs on during a hand-over. If it completes, the reset inside sleepCount
    // ends the hand-over as well.
    const bool silent = blockPeak < 3e-6f && !s.freeze;
    const bool quiet = peakOf(channels, c, n) < 1e-4f;
    if (silent && quiet)
        sleepCount(channels, c, n);
    else
        silentSamples = 0;
}

} // namespace virn::dsp
