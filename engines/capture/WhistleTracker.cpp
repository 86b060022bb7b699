/*
 * Finds steady narrow tones in the quiet stretches of a signal and removes them with a few notch
 * filters in series. addInputBlock supplies the input's energy, while process filters the samples,
 * records them in a ring and calls hopStep after every half window. A quiet hop starts a spectrum
 * analysis that is spread over the following blocks; every eighth such analysis also searches for
 * peaks, which matchPeaks turns into new, retuned or fading notches. A guard withdraws a notch
 * while it removes much more than the whistle alone accounts for. setUp must come first, as it
 * sizes every buffer the audio thread uses.
 */
#include "engines/capture/WhistleTracker.h"

#include "dsp/DeveloperSwitches.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace virn
{
namespace
{
void raise(double& gate, double step) noexcept
{
    if (gate < 1.0)
        gate = std::min(1.0, gate + step);
}

void lower(double& gate, double step) noexcept { gate = std::max(0.0, gate - step); }
} // namespace

// Sets the coefficients of a second-order notch whose width is bw in Hz: 1000 Hz with a bw of 10
// is a Q of 100. The filter's state, depth and gate are left alone, so a running notch can be
// retuned without starting over.
void WhistleNotch::tune(double frequency, double rate, double bw) noexcept
{
    frequencyHz = frequency;
    const double w0 = 2.0 * M_PI * frequency / rate;
    const double alpha = std::sin(w0) / (2.0 * frequency / bw);
    b0 = 1.0 / (1.0 + alpha);
    b1 = a1 = -2.0 * std::cos(w0) / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
}

bool WhistleTracker::whistleSwitch()
{
    // Read once per process; a later change of the switch has no effect.
    static const bool on = switchOn(SwitchId::whistle);
    return on;
}

bool WhistleTracker::guardSwitch()
{
    static const bool on = switchOn(SwitchId::whistleGuard);
    return on;
}

void WhistleTracker::setUp(double sampleRate)
{
    rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    // The order grows with the rate so that a bin stays near 3 Hz: 48000 / 16384, 96000 / 32768
    // and 192000 / 65536 are all 2.93 Hz. The matching distances in Hz rely on this resolution.
    fftOrder = rate > 140000.0 ? 16 : (rate > 70000.0 ? 15 : 14);
    fftSize = 1 << fftOrder;
    hop = fftSize / 2;
    fft.setOrder(fftOrder);

    ring.assign(static_cast<size_t>(fftSize), 0.0f);
    work.assign(static_cast<size_t>(fftSize), 0.0f);
    window.resize(static_cast<size_t>(fftSize));
    for (int i = 0; i < fftSize; ++i)
        window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / fftSize));
    spectrum.assign(static_cast<size_t>(fftSize / 2 + 1), 0.0f);
    magnitude.assign(static_cast<size_t>(fftSize / 2 + 1), 0.0f);
    candidates.clear();
    // scanPeaks stops adding at this capacity, which keeps it from allocating on the audio thread.
    candidates.reserve(static_cast<size_t>(fftSize / 2));

    // Out-of-range settings keep their defaults (the table's ranges); a search band that is
    // empty or upside down makes no sense either, so both its edges fall back together.
    static_assert(developerSwitch(SwitchId::whistleNotches).high == kMaxNotches);
    bandwidth = switchNumber(SwitchId::whistleBandwidthHz);
    prominence = switchNumber(SwitchId::whistleProminenceDb);
    notchLimit = static_cast<int>(switchNumber(SwitchId::whistleNotches));
    lowHz = switchNumber(SwitchId::whistleLowHz);
    highHz = switchNumber(SwitchId::whistleHighHz);
    if (lowHz >= highHz)
    {
        lowHz = developerSwitch(SwitchId::whistleLowHz).defaultValue;
        highHz = developerSwitch(SwitchId::whistleHighHz).defaultValue;
    }
    ceiling = static_cast<float>(switchNumber(SwitchId::whistleCeilingDb));
    // These ratios compare energies, hence the division by 10 rather than 20: a setting of 6 dB
    // becomes a factor of 3.98.
    gateOnRatio = std::pow(10.0, switchNumber(SwitchId::whistleGuardOnDb) / 10.0);
    gateOffRatio = std::pow(10.0, switchNumber(SwitchId::whistleGuardOffDb) / 10.0);
    // One-pole coefficient for a 10 ms average, applied per sample to what each notch removes.
    smoothing = 1.0 - std::exp(-1.0 / (0.01 * rate));
    guardOn = guardSwitch();

    floorsValid = false;
    historyCount = 0;
    inputAboveCeiling = false;
    inputMeanSquare = 0.0;
    writeIndex = hopCounter = framesAnalysed = searchCounter = hopCount = 0;
    inputEnergy = 0.0;
    hopEnergy[0] = hopEnergy[1] = 0.0;
    fastFloor = slowFloor = 0.0f;
    stage = AnalysisStage::none;
    samplesToResult = 0;
    for (auto& n : notches)
        n.reset();
}

// audio thread
void WhistleTracker::addInputBlock(double sumOfSquares, int n) noexcept
{
    if (n <= 0 || fftSize == 0)
        return;
    inputEnergy += sumOfSquares;
    // The block length is part of the exponent, so the 30 ms average decays at the same pace
    // whatever the block size.
    const double u = std::exp(n / (-0.03 * rate));
    inputMeanSquare += (sumOfSquares / n - inputMeanSquare) * (1.0 - u);
    inputAboveCeiling = 10.0 * std::log10(inputMeanSquare + 1e-30) > ceiling;
}

int WhistleTracker::activeNotchCount() const noexcept
{
    int count = 0;
    for (const auto& n : notches)
        count += n.active ? 1 : 0;
    return count;
}

// audio thread
void WhistleTracker::process(float* x, int n, bool limiterEngaged) noexcept
{
    if (fftSize == 0 || !whistleSwitch())
        return;
    // Background work comes before the samples, so an analysis started by a hop inside this block
    // gets its first share in the next call.
    if (stage != AnalysisStage::none)
        advanceAnalysis(n);
    if (!limiterEngaged)
    {
        bool any = false;
        for (auto& notch : notches)
            if (notch.active)
            {
                // A notch sent to zero here keeps fading even if the limiter engages again, since
                // a target of 0 is not raised until the slot has been reset and reused.
                notch.target = 0.0;
                any = true;
            }
        if (!any)
        {
            // With no notch left to fade, the signal passes unchanged and unrecorded, and the
            // current hop starts over. A running analysis still has its time counted down.
            hopCounter = 0;
            inputEnergy = 0.0;
            countToResult(n);
            return;
        }
    }

    // Steps per sample: a full travel takes 300 ms with d and 10 ms with c. Depth moves by d both
    // ways; the gate falls by c and returns by d, so a notch gets out of the way quickly and comes
    // back slowly.
    const double d = 1.0 / (0.3 * rate);
    const double c = 1.0 / (0.01 * rate);
    for (int i = 0; i < n; ++i)
    {
        // Counting sample by sample makes new matches take effect at the same point of the stream
        // for any block size.
        countToResult(1);
        // The ring gets the sample before the notches act on it. Storing the filtered one would
        // hide a whistle from the analysis as soon as its notch worked, and the notch would then
        // be dropped as missed.
        ring[static_cast<size_t>(writeIndex)] = x[i];
        writeIndex = (writeIndex + 1) % fftSize;
        double y = x[i];
        for (auto& notch : notches)
        {
            if (!notch.active)
                continue;
            // Transposed direct form II; b0 also serves as the third feedforward coefficient,
            // which is equal to it in a notch.
            const double g = notch.s1 + notch.b0 * y;
            notch.s1 = notch.b1 * y - notch.a1 * g + notch.s2;
            notch.s2 = notch.b0 * y - notch.a2 * g;
            if (notch.depth < notch.target)
                notch.depth = std::min(notch.target, notch.depth + d);
            else if (notch.depth > notch.target)
                notch.depth = std::max(notch.target, notch.depth - d);
            // What a full notch would take out, measured before gate and depth are applied, so the
            // guard can still judge a notch that is currently withdrawn.
            const double e = (y - g) * (y - g);
            notch.removedEnergy += e;
            notch.removedSmoothed += (e - notch.removedSmoothed) * smoothing;
            if (guardOn && notch.reference > 0.0)
            {
                // An open gate means the notch is being withdrawn. Opening takes a loud input and
                // removed energy above the on ratio; closing looks only at the removed energy
                // falling below the off ratio. With two separate thresholds the gate need not flip
                // on small changes.
                if (notch.gateOpen)
                {
                    if (notch.reference * gateOffRatio > notch.removedSmoothed)
                    {
                        notch.gateOpen = false;
                        raise(notch.gate, d);
                    }
                    else
                        lower(notch.gate, c);
                }
                else if (inputAboveCeiling && notch.removedSmoothed > notch.reference * gateOnRatio)
                {
                    notch.gateOpen = true;
                    lower(notch.gate, c);
                }
                else
                    raise(notch.gate, d);
            }
            else if (guardOn)
            {
                // Nothing learnt of the whistle alone yet (the pauses between phrases are often
                // too short for that): what the notch removed until the player started stands in.
                if (!notch.gateOpen && !inputAboveCeiling)
                    notch.quietRemoved = notch.removedSmoothed;
                // The lower bound keeps both thresholds above zero when the notch has removed
                // nothing so far.
                const double quiet = std::max(notch.quietRemoved, 1e-30);
                if (notch.gateOpen)
                {
                    if (quiet * gateOffRatio > notch.removedSmoothed)
                    {
                        notch.gateOpen = false;
                        raise(notch.gate, d);
                    }
                    else
                        lower(notch.gate, c);
                }
                else if (inputAboveCeiling && notch.removedSmoothed > quiet * gateOnRatio)
                {
                    notch.gateOpen = true;
                    lower(notch.gate, c);
                }
                else
                    raise(notch.gate, d);
            }
            // Blends between the input (product 0) and the full notch output (product 1). The
            // result feeds the next notch, so the order of the array is the order of the filters.
            y = y + (g - y) * notch.gate * notch.depth;
            // The slot is given up only after the fade has reached zero, so freeing it causes no
            // jump in the output.
            if (notch.target == 0.0 && notch.depth <= 0.0)
                notch.reset();
        }
        x[i] = static_cast<float>(y);
        if (++hopCounter == hop)
            hopStep(limiterEngaged);
    }

    // Clears tiny remainders once per block, so decaying states do not linger at ever smaller
    // values.
    for (auto& notch : notches)
    {
        if (std::abs(notch.s1) < 1e-30)
            notch.s1 = 0.0;
        if (std::abs(notch.s2) < 1e-30)
            notch.s2 = 0.0;
        if (notch.removedSmoothed < 1e-30)
            notch.removedSmoothed = 0.0;
    }
}

// audio thread
void WhistleTracker::hopStep(bool limiterEngaged) noexcept
{
    hopCounter = 0;
    // The hop before this one is analysed before this one counts (only a block longer than
    // the spread can leave it unfinished).
    if (stage != AnalysisStage::none)
        finishAnalysis();
    // Two entries are enough because the analysis window spans exactly two hops.
    hopEnergy[hopCount % 2] = inputEnergy;
    inputEnergy = 0.0;
    ++hopCount;

    // Every way out after this point runs this, so removedEnergy covers one hop when it is next
    // read.
    const auto finish = [this] {
        for (auto& notch : notches)
            notch.removedEnergy = 0.0;
    };
    // After the first hop only half the window has been recorded, so there is nothing to analyse
    // yet.
    if (hopCount == 1)
        return finish();

    const float level = static_cast<float>(10.0 * std::log10((hopEnergy[0] + hopEnergy[1]) / fftSize + 1e-30));
    // Near-digital silence leaves before the floors are touched; otherwise they would drop so far
    // that ordinary background noise would no longer count as quiet.
    if (level < -150.0f)
        return finish();

    if (floorsValid)
    {
        // The floors follow a lower level at once and rise slowly, by 0.5 and 0.05 dB per second.
        // A hop of 8192 samples at 48 kHz lasts 0.171 s, so they rise by about 0.085 and 0.0085
        // dB.
        const float s = static_cast<float>(hop / rate);
        fastFloor = level < fastFloor ? level : fastFloor + 0.5f * s;
        slowFloor = level < slowFloor ? level : slowFloor + 0.05f * s;
    }
    else
    {
        fastFloor = slowFloor = level;
    }
    floorsValid = true;

    // Quiet means close to both floors and not above the ceiling. The fast floor adapts to a
    // raised background within seconds, while the slow one keeps a sustained note from soon
    // passing as the new background.
    const bool silent = limiterEngaged && level <= fastFloor + 6.0f && level <= slowFloor + 12.0f && level <= ceiling;
    if (!silent)
        return finish();

    // Only a notch whose gate is fully up learns. Its first quiet hop is counted but not used; the
    // second sets the reference, and later ones move it a quarter of the way: from 4 towards 8
    // gives 5.
    for (auto& notch : notches)
        if (notch.active && notch.gate >= 1.0)
        {
            ++notch.learnCount;
            if (notch.learnCount >= 2)
            {
                const double perSample = notch.removedEnergy / hop;
                notch.reference =
                    notch.reference <= 0.0 ? perSample : notch.reference + (perSample - notch.reference) * 0.25;
            }
        }

    // The window takes the ring as it stands at the hop's end, oldest sample first.
    const int older = fftSize - writeIndex;
    for (int i = 0; i < older; ++i)
        work[static_cast<size_t>(i)] = ring[static_cast<size_t>(writeIndex + i)] * window[static_cast<size_t>(i)];
    for (int i = older; i < fftSize; ++i)
        work[static_cast<size_t>(i)] = ring[static_cast<size_t>(i - older)] * window[static_cast<size_t>(i)];
    fft.start(work.data());
    stage = AnalysisStage::transform;
    // One spread each for transform, spectrum and search; the matching happens when this count
    // runs out.
    samplesToResult = 3 * analysisSpread();
    finish();
}

// audio thread: the analysis's share for a block of n samples. The transform takes the quarter
// hop after the hop's end (43 ms at 48 kHz), the spectrum's bins the quarter hop after that and,
// when this analysis searches, the search's bins another quarter, whatever the block size.
void WhistleTracker::advanceAnalysis(int n) noexcept
{
    const long long spread = analysisSpread();
    // Rounded up, so even a block of one sample makes progress: 100 units with n = 64 and a spread
    // of 2048 is 3.1, done as 4.
    const auto share = [&](long long work) { return (work * n + spread - 1) / spread; };
    switch (stage)
    {
    case AnalysisStage::transform:
        if (fft.advance(share(fft.steps())))
        {
            stage = AnalysisStage::spectrum;
            nextBin = analysisLoBin();
        }
        break;
    case AnalysisStage::spectrum:
    {
        const int last = static_cast<int>(
            std::min<long long>(analysisHiBin(), nextBin + share(analysisHiBin() - analysisLoBin() + 1) - 1));
        updateSpectrum(nextBin, last);
        nextBin = last + 1;
        if (nextBin > analysisHiBin())
            concludeSpectrum();
        break;
    }
    case AnalysisStage::search:
    {
        const int last = static_cast<int>(
            std::min<long long>(searchLastBin(), nextBin + share(searchLastBin() - searchFirstBin() + 1) - 1));
        scanPeaks(nextBin, last);
        nextBin = last + 1;
        // Stops short of matching on purpose: finishAnalysis does that when countToResult reaches
        // zero, so a large block does not change the notches early.
        if (nextBin > searchLastBin())
            stage = AnalysisStage::matching;
        break;
    }
    case AnalysisStage::matching:
    case AnalysisStage::none:
        break;
    }
}

// audio thread: what is left of the analysis, at once
void WhistleTracker::finishAnalysis() noexcept
{
    // The stages are tested in running order, each step setting up the next test. If
    // concludeSpectrum starts no search, the stage is none and the remaining tests fail.
    if (stage == AnalysisStage::transform)
    {
        fft.advance(std::numeric_limits<long long>::max());
        stage = AnalysisStage::spectrum;
        nextBin = analysisLoBin();
    }
    if (stage == AnalysisStage::spectrum)
    {
        updateSpectrum(nextBin, analysisHiBin());
        concludeSpectrum();
    }
    if (stage == AnalysisStage::search)
    {
        scanPeaks(nextBin, searchLastBin());
        stage = AnalysisStage::matching;
    }
    if (stage == AnalysisStage::matching)
        matchPeaks();
    samplesToResult = 0;
}

// audio thread: n samples of the stream have passed; the analysis lands when its time is up,
// finishing what the blocks before left of it.
void WhistleTracker::countToResult(int n) noexcept
{
    if (samplesToResult <= 0)
        return;
    samplesToResult -= n;
    if (samplesToResult <= 0 && stage != AnalysisStage::none)
        finishAnalysis();
}

int WhistleTracker::analysisLoBin() const noexcept
{
    // Starts 32 bins below the search band to give the first peaks a neighbourhood. At 48 kHz,
    // 1000 Hz is bin 341 and the result 309; for very low bands the result is held at 3.
    int lo = static_cast<int>(lowHz / (rate / fftSize));
    if (lo < 36)
        lo = 35;
    return lo - 32;
}

int WhistleTracker::analysisHiBin() const noexcept
{
    // The cap of 1.0e9 comes before the cast, so a huge highHz cannot overflow the int; the last
    // bin then stays three below the half-rate bin.
    return std::min(static_cast<int>(std::min(highHz / (rate / fftSize), 1.0e9)) + 32, fftSize / 2 - 3);
}

// audio thread
void WhistleTracker::updateSpectrum(int from, int to) noexcept
{
    fft.readMagnitudes(magnitude.data(), from, to);
    for (int k = from; k <= to; ++k)
    {
        const float v = static_cast<float>(20.0 * std::log10(magnitude[static_cast<size_t>(k)] + 1e-12));
        auto& s = spectrum[static_cast<size_t>(k)];
        if (framesAnalysed == 0)
            s = v;
        else
            s += (v - s) / static_cast<float>(std::min(framesAnalysed, 15) + 1);
    }
}

// audio thread
void WhistleTracker::concludeSpectrum() noexcept
{
    stage = AnalysisStage::none;
    ++framesAnalysed;
    // Every eighth finished spectrum leads to a search. The candidates are emptied here because
    // scanPeaks adds to them over several blocks.
    if (++searchCounter > 7)
    {
        searchCounter = 0;
        candidates.clear();
        stage = AnalysisStage::search;
        nextBin = searchFirstBin();
    }
}

int WhistleTracker::searchFirstBin() const noexcept
{
    // At least 30 bins inside the analysed range, since scanPeaks reads 30 bins to either side of
    // a peak.
    return std::max(analysisLoBin() + 30, static_cast<int>(lowHz / (rate / fftSize)));
}

int WhistleTracker::searchLastBin() const noexcept
{
    return std::min(analysisHiBin() - 30, static_cast<int>(std::min(highHz / (rate / fftSize), 1.0e9)));
}

// audio thread: the peaks of the smoothed spectrum among bins from..to join the candidates
void WhistleTracker::scanPeaks(int from, int to) noexcept
{
    const double binHz = rate / fftSize;
    const float* s = spectrum.data();
    for (int k = from; k <= to; ++k)
    {
        const float v = s[k];
        // Equal neighbours are allowed on the left only, so two equal bins side by side yield one
        // peak, at the right one.
        if (!(v >= s[k - 1] && v > s[k + 1] && v >= s[k - 2] && v > s[k + 2]))
            continue;
        float neighbourhood[61];
        std::copy(s + k - 30, s + k + 31, neighbourhood);
        // Works on a copy because nth_element reorders it. Entry 18 of 61 lies about 30 percent up
        // the sorted levels, an estimate of the local background that the peak itself hardly
        // affects.
        std::nth_element(neighbourhood, neighbourhood + 18, neighbourhood + 61);
        if (v - neighbourhood[18] < prominence)
            continue;
        const float a = s[k - 1], b = s[k + 1];
        // Fits a parabola through the three bins to place the peak between them. Levels -62, -60,
        // -61 give den = -3 and an offset of 0.17 bin towards the louder neighbour, about 0.5 Hz
        // at 48 kHz.
        const float den = a - 2.0f * v + b;
        const float offset = den < 0.0f ? std::clamp(0.5f * (a - b) / den, -0.5f, 0.5f) : 0.0f;
        if (candidates.size() < candidates.capacity())
            candidates.push_back({ (k + offset) * binHz, v });
    }
}

// audio thread: the search's candidates become, keep or lose notches
void WhistleTracker::matchPeaks() noexcept
{
    stage = AnalysisStage::none;
    // Strongest first, so the cut to notchLimit drops the weakest, and free slots go to the
    // loudest whistles.
    std::sort(candidates.begin(), candidates.end(),
              [](const PeakCandidate& l, const PeakCandidate& r) { return l.levelDb > r.levelDb; });
    if (static_cast<int>(candidates.size()) > notchLimit)
        candidates.resize(static_cast<size_t>(notchLimit));

    for (auto& notch : notches)
        notch.matched = false;
    // A search without peaks forgets the previous one, so a whistle has to show up in two
    // successive searches before it gets a notch.
    if (candidates.empty())
        historyCount = 0;
    else
    {
        for (const auto& cand : candidates)
        {
            bool handled = false;
            for (auto& notch : notches)
            {
                const double distance = std::abs(notch.frequencyHz - cand.frequencyHz);
                // Within 1.5 Hz it is taken for the same whistle, and retuning waits for a drift
                // of more than 0.5 Hz. A fading notch does not match, so its whistle may get
                // another slot.
                if (notch.active && notch.target > 0.0 && distance < 1.5)
                {
                    if (distance > 0.5)
                        notch.tune(cand.frequencyHz, rate, bandwidth);
                    notch.matched = true;
                    notch.missCount = 0;
                    handled = true;
                    break;
                }
            }
            if (handled)
                continue;
            bool seenBefore = false;
            for (int h = 0; h < historyCount; ++h)
                if (std::abs(history[h] - cand.frequencyHz) < 1.5)
                    seenBefore = true;
            if (!seenBefore)
                continue;
            // Takes the first free slot. With none free the candidate gets no notch now, but it
            // still enters the history and can be tried at the next search.
            for (auto& notch : notches)
                if (!notch.active)
                {
                    notch.reset();
                    notch.active = true;
                    notch.tune(cand.frequencyHz, rate, bandwidth);
                    notch.target = 1.0;
                    notch.matched = true;
                    break;
                }
        }
        // The history is replaced, not extended: it holds the candidates of the latest search
        // only.
        historyCount = 0;
        for (const auto& cand : candidates)
            if (historyCount < kHistorySize)
                history[historyCount++] = cand.frequencyHz;
    }

    // A third search in a row without a match starts the fade; process then frees the slot once
    // the depth reaches zero.
    for (auto& notch : notches)
        if (notch.active && notch.target > 0.0 && !notch.matched)
            if (++notch.missCount >= 3)
                notch.target = 0.0;
}

} // namespace virn
