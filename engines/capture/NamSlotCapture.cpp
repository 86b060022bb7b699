#include "dsp/DeveloperSwitches.h"
#include "engines/capture/NamSlot.h"
#include "engines/capture/ResampleLatency.h"
#include "model/json_limits.h"
#include "model/loader.h"
#include "model/slimmable_model.h"
#include "storage/CaptureCatalog.h"
#include "storage/PlainFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace virn
{
namespace
{
// Marks the maker's own capture files: "<name> (Vera Rinn).nam".
const juce::String capturerTag { "(Vera Rinn)" };
constexpr int kLoadFlags = nam::kLoadFlagOverrideWarmUpDefault; // build without warm-up
// A file may claim any rate. Beyond every audio rate the converter's ratio, the model's run block
// and the probes' lengths no longer fit their integers: the model library refuses training rates
// outside 8 kHz to 384 kHz, and this is the same bound for the slot's own arithmetic.
constexpr double kMinCaptureRate = 8000.0;
constexpr double kMaxCaptureRate = 384000.0;

std::atomic<int> cpuOverride { -1 };

std::filesystem::path toPath(const juce::File& f) { return std::filesystem::path(f.getFullPathName().toStdString()); }

juce::String jsonString(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return juce::String::fromUTF8(it->get_ref<const std::string&>().c_str());
}

bool isSlimmable(nam::DSP* model) { return dynamic_cast<nam::SlimmableModel*>(model) != nullptr; }

void setSlimValue(nam::DSP* model, bool toLite)
{
    if (auto* s = dynamic_cast<nam::SlimmableModel*>(model))
        s->set_slim_value(toLite ? 0.0 : 1.0);
}

// Four passes of faint white noise; true when every output sample is finite.
bool producesFiniteAudio(nam::DSP& model, int block)
{
    std::vector<float> in(static_cast<size_t>(block)), out(static_cast<size_t>(block));
    uint64_t state = 1;
    for (int pass = 0; pass < 4; ++pass)
    {
        for (auto& v : in)
        {
            state = state * 25214903917ull + 11ull;
            const double u = std::min(static_cast<double>((state >> 16) & 0xffffffffull) / 4294967296.0, 0.99999988);
            v = static_cast<float>((2.0 * u - 1.0) * 0.05);
        }
        std::fill(out.begin(), out.end(), 0.0f);
        float* inPtr = in.data();
        float* outPtr = out.data();
        model.process(&inPtr, &outPtr, block);
        for (float v : out)
            if (!std::isfinite(v))
                return false;
    }
    return true;
}
} // namespace

bool captureCpuSupported()
{
    const int forced = cpuOverride.load();
    if (forced >= 0)
        return forced != 0;
    return juce::SystemStats::hasAVX2() && juce::SystemStats::hasFMA3();
}

void overrideCaptureCpuSupport(int value) { cpuOverride.store(value); }

int extraInstanceLimit()
{
    // 2x oversampling runs the model and one copy, 4x the model and three.
    static const int limit = switchNumber(SwitchId::captureOversampling) <= 2.0 ? 1 : 3;
    return limit;
}

float loudnessGainFor(bool known, double loudness)
{
    if (!known)
        return 1.0f;
    const double x = -18.0 - loudness;
    const double gain = x > -100.0 ? std::pow(10.0, x / 20.0) : 0.0;
    return static_cast<float>(std::clamp(gain, 0.01, 30.0));
}

void NamSlot::prepareCapture(Prepared& out, const juce::File& file) const
{
    prepareCaptureAt(out, file, lite.load(), true);
}

void NamSlot::prepareCaptureAt(Prepared& out, const juce::File& file, bool toLite, bool runProbes) const
{
    out.error.clear();
    out.info = CaptureInfo {};
    out.model.reset();
    out.preparedRate = 0.0;
    out.preparedBlock = 0;
    const auto fail = [&out](const juce::String& message) {
        out.error = message;
        out.info = CaptureInfo {};
        out.model.reset();
    };

    // Running out of memory anywhere on this road (a hostile file's tree, a catalogue, the
    // model itself) is a failed load like any other.
    const auto prepare = [&]() -> void {
        if (file.getFullPathName().isEmpty() || !file.existsAsFile())
            return fail("File not found: " + file.getFullPathName());
        if (!file.getFileName().endsWithIgnoreCase(".nam"))
            return fail("That isn't a .nam capture file.");
        // A pipe or a device put in place of a capture after it was listed would hold the
        // loader in its open until some writer came.
        if (!isPlainFile(file))
            return fail("This .nam file can't be read (it isn't a plain file).");
        if (file.getSize() > kMaxCaptureFileBytes)
            return fail("This .nam file is too large to be a capture.");

        nlohmann::json root;
        try
        {
            std::ifstream stream(toPath(file), std::ios::binary);
            if (!stream)
                throw std::runtime_error("unreadable");
            root = nam::parse_json_bounded(stream, true);
        }
        catch (const nam::JsonTooDeepError&)
        {
            return fail("This .nam file is damaged (nested deeper than any capture).");
        }
        catch (const std::bad_alloc&)
        {
            throw;
        }
        catch (const std::exception&)
        {
            return fail("This .nam file is damaged (not valid JSON).");
        }
        if (!root.is_object() || !root.contains("architecture") || !root.contains("config"))
            return fail("This file isn't a neural model (no architecture/config).");

        CaptureInfo info;
        info.path = file.getFullPathName();
        info.architecture = jsonString(root, "architecture");
        info.version = jsonString(root, "version");
        if (const auto meta = root.find("metadata"); meta != root.end() && meta->is_object())
        {
            info.name = jsonString(*meta, "name");
            info.gearMake = jsonString(*meta, "gear_make");
            info.gearModel = jsonString(*meta, "gear_model");
            info.gearType = jsonString(*meta, "gear_type");
            info.toneType = jsonString(*meta, "tone_type");
            info.modeledBy = jsonString(*meta, "modeled_by");
        }

        const auto stem = file.getFileNameWithoutExtension();
        if (info.name.isEmpty())
            info.name = stem;
        CatalogEntry entry;
        const bool catalogued = findCatalogEntry(file, entry);
        if (catalogued)
        {
            info.title = entry.title;
            info.category = entry.category;
            info.vibe = entry.vibe;
            info.gear = entry.gear;
            info.credit = entry.credit;
            info.source = entry.source;
        }
        if (catalogued && entry.title.isNotEmpty())
            info.name = entry.title;
        else if (file.getFileName().contains(capturerTag))
        {
            const int cut = stem.indexOf(" " + capturerTag);
            info.name = cut >= 0 ? stem.substring(0, cut) : stem;
            info.modeledBy = "Captured by VIRN";
        }

        const auto gearKind = info.gearType.toLowerCase().replace("-", "_").replace(" ", "_");
        info.fullRig =
            gearKind == "amp_cab" || gearKind == "amp_pedal_cab" || gearKind == "full_rig" || gearKind == "fullrig";
        if (gearKind.trim().isEmpty())
            info.cabInName = captureCabWording(info.name) || captureCabWording(stem);

        if (!captureCpuSupported())
            return fail("This computer's processor doesn't support AVX2, which VIRN needs to play amps and captures on "
                        "Windows (Intel 2013 or later, AMD 2015 or later).");

        auto model = std::make_unique<CaptureModel>();
        const auto path = toPath(file);
        // Kept for the oversampled run's copies, which are built from it instead of reading and
        // parsing the file again.
        nam::ModelFileData data;
        try
        {
            model->dsp = nam::load_model_root(std::move(root), path.string(), data, kLoadFlags);
        }
        catch (const std::exception& e)
        {
            return fail("Couldn't load this capture: " + juce::String::fromUTF8(e.what()));
        }
        catch (...)
        {
            return fail("Couldn't load this capture.");
        }
        if (model->dsp == nullptr)
            return fail("Couldn't load this capture.");

        nam::DSP& dsp = *model->dsp;
        info.slimmable = isSlimmable(&dsp);
        info.modelClass = info.slimmable || info.architecture == "SlimmableContainer" ? "A2" : "A1";
        if (info.slimmable)
            setSlimValue(&dsp, toLite);
        if (dsp.has_input_level())
        {
            info.inputLevelKnown = true;
            info.inputLevelDbu = dsp.get_input_level();
        }
        if (dsp.has_loudness())
        {
            info.loudnessKnown = true;
            info.loudness = dsp.get_loudness();
        }
        const double expected = dsp.get_expected_sample_rate();
        info.sampleRate = expected > 0.0 ? expected : 48000.0;
        if (!(info.sampleRate >= kMinCaptureRate && info.sampleRate <= kMaxCaptureRate))
            return fail("This capture's sample rate (" + juce::String(info.sampleRate) + " Hz) isn't supported.");

        const double hostRate = sampleRate.load();
        const int hostBlock = maxBlock.load();
        const int pieceBlock = std::min(hostBlock, CaptureModel::largestPiece);
        const bool resampled = std::abs(hostRate - info.sampleRate) > 1.0;
        const double runRate = resampled ? info.sampleRate : hostRate;
        const int runBlock =
            resampled ? static_cast<int>(std::ceil(pieceBlock * info.sampleRate / hostRate)) + 16 : pieceBlock;

        // Extra copies for the oversampled run: all of them or none.
        const int wanted = std::min(maxExtraInstances, extraInstanceLimit());
        try
        {
            for (int i = 0; i < wanted; ++i)
            {
                auto extra = nam::create_model(data, kLoadFlags);
                if (extra == nullptr)
                    throw std::runtime_error("no model");
                if (isSlimmable(extra.get()))
                    setSlimValue(extra.get(), toLite);
                model->extraInstances.push_back(std::move(extra));
            }
        }
        catch (...)
        {
            model->extraInstances.clear();
        }

        try
        {
            dsp.reset_and_warm_up(runRate, runBlock);
            if (!producesFiniteAudio(dsp, runBlock))
                return fail("This capture produces invalid audio (NaN) and was not loaded.");

            // The model is reset and warmed up again below, when it is fitted to the slot.
            const bool gainProbe = runProbes && gainProbeEnabled;
            const bool saturationProbe = runProbes && noiseGuardsEnabled && hissLimiterEnabled();
            ProbeKey key { 0, runRate, runBlock, info.slimmable && toLite };
            if (gainProbe || saturationProbe)
            {
                // A configuration may hold text that is not UTF-8: the hash replaces it instead of throwing.
                const auto config = data.config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                key.network = networkFingerprint(data.architecture, config, data.weights);
            }
            if (gainProbe || saturationProbe)
            {
                // The oversampled run's copies are the same network: they play the saturation
                // probe beside the model's gain probe.
                std::vector<nam::DSP*> copies;
                for (auto& extra : model->extraInstances)
                    copies.push_back(extra.get());
                measureProbesOnce(key, dsp, copies, gainProbe, saturationProbe, model->makeupDb, model->saturationDb);
                model->hasSaturation = saturationProbe;
            }
        }
        catch (const std::exception& e)
        {
            return fail("Couldn't load this capture: " + juce::String::fromUTF8(e.what()));
        }

        if (dsp.silence_settles_after() < 0)
        {
            model->source = std::move(data);
            model->sourceKept = true;
            model->sourceLoadFlags = kLoadFlags;
        }
        data = nam::ModelFileData();
        model->modelRate = info.sampleRate;
        model->inputLevelKnown = info.inputLevelKnown;
        model->inputLevelDbu = static_cast<float>(info.inputLevelDbu);
        model->loudnessGain = loudnessGainFor(info.loudnessKnown, info.loudness);
        model->fullRig = info.fullRig;
        model->cabInName = info.cabInName;
        model->rozireVoice = info.name.contains("ROZIZA Rozire");

        out.preparedRate = hostRate;
        out.preparedBlock = hostBlock;
        try
        {
            prepareModelAt(*model, hostRate, hostBlock, toLite);
        }
        catch (const std::exception& e)
        {
            return fail("Couldn't load this capture: " + juce::String::fromUTF8(e.what()));
        }
        out.info = std::move(info);
        out.model = std::move(model);
    };
    try
    {
        prepare();
    }
    catch (const std::bad_alloc&)
    {
        fail("Couldn't load this capture: there is not enough memory for it.");
    }
}

void NamSlot::installPrepared(juce::String& error, Prepared& p)
{
    if (p.error.isNotEmpty())
    {
        error = p.error;
        return;
    }
    if (p.model == nullptr)
    {
        error = "Couldn't load this capture.";
        return;
    }
    auto model = std::move(p.model);
    double rate = p.preparedRate;
    int block = p.preparedBlock;
    CaptureInfo released = p.info;
    bool infoSet = false;
    for (;;)
    {
        // A model prepared for another rate or block than the slot's now is prepared again;
        // the final check happens under the busy lock, so a host preparation racing this
        // install cannot leave a model for the old rate behind.
        const double nowRate = sampleRate.load();
        const int nowBlock = maxBlock.load();
        // FULL or LITE chosen while the capture was being built: it starts at the size chosen.
        const bool nowLite = lite.load();
        const bool sizeMoved = isSlimmable(model->dsp.get()) && model->fittedLite != nowLite;
        if (nowRate != rate || nowBlock != block || sizeMoved)
        {
            try
            {
                prepareModelAt(*model, nowRate, nowBlock, nowLite);
            }
            catch (const std::exception& e)
            {
                error = "Couldn't load this capture: " + juce::String::fromUTF8(e.what());
                return;
            }
            rate = nowRate;
            block = nowBlock;
        }
        if (!infoSet)
        {
            const juce::SpinLock::ScopedLockType hold(infoLock);
            std::swap(info, released); // the replaced strings are released after the lock
            infoSet = true;
        }
        model = installModel(std::move(model), p.info.fullRig, p.info.cabInName, rate, block);
        if (model == nullptr)
            break;
    }
    error.clear();
}

void NamSlot::loadCapture(juce::String& error, const juce::File& file)
{
    Prepared p;
    prepareCapture(p, file);
    installPrepared(error, p);
}

void NamSlot::prepareModel(CaptureModel& m) const
{
    prepareModelAt(m, sampleRate.load(), maxBlock.load(), lite.load());
}

void NamSlot::prepareModelAt(CaptureModel& m, double hostRate, int hostBlock, bool toLite) const
{
    const double r = hostRate;
    const int b = std::min(hostBlock, CaptureModel::largestPiece);
    // The safety reset after non-finite audio prepares the chain again; a model that kept the NaN
    // in its state would make that silence, and the reset, endless.
    m.rebuildIfSpoilt();
    // A chain's first preparation fits its built-in captures again right after they loaded at
    // the slots' starting rate and block; with the same rate and piece (any host block of 256 or
    // more at 48 kHz) that only repeated every copy's warm-up, in a host's activation.
    if (m.untouchedSinceFit && !m.spoilt.load(std::memory_order_relaxed) && m.preparedHostRate == r
        && m.pieceHostBlock == b && m.fittedLite == toLite
        && m.oversamplingFor(modelOversampling.load()) == m.oversamplingFactor)
    {
        m.preparedHostBlock = hostBlock;
        return;
    }
    m.resampling = m.dsp != nullptr && std::abs(r - m.modelRate) > 1.0;
    const double runRate = m.resampling ? m.modelRate : r;
    const int runBlock = m.resampling ? static_cast<int>(std::ceil(m.modelRate * b / r)) + 16 : b;

    if (m.outputCapacity < runBlock)
    {
        m.output.reset();
        m.output.reset(new float[static_cast<size_t>(runBlock)]());
        m.outputCapacity = runBlock;
    }
    m.dcCoeff = static_cast<float>(std::exp(-2.0 * M_PI * 5.0 / runRate));
    m.dcPrevIn = m.dcPrevOut = 0.0f;
    m.fresh = true;

    if (m.resampling)
    {
        m.resampleIn.prepare(r, m.modelRate, b);
        m.resampleOut.prepare(m.modelRate, r, runBlock);
        m.resampledIn.assign(static_cast<size_t>(runBlock), 0.0f);
        m.resampledOut.assign(static_cast<size_t>(b + 32), 0.0f);
        m.fifo.assign(static_cast<size_t>(4 * b + 256), 0.0f);
        m.fifoRead = 0;
        m.fifoWrite = 4;
        m.fifoFill = 4;
    }

    if (m.dsp != nullptr)
    {
        setSlimValue(m.dsp.get(), toLite);
        m.dsp->reset_and_warm_up(runRate, runBlock);
    }
    const int n = static_cast<int>(m.extraInstances.size());
    if (n > 0)
    {
        // The copies start where the model's own warm-up just left it.
        for (auto& extra : m.extraInstances)
        {
            setSlimValue(extra.get(), toLite);
            if (m.dsp == nullptr || !extra->reset_as_copy_of(*m.dsp))
                extra->reset_and_warm_up(runRate, runBlock);
        }
        m.phaseIn.assign(static_cast<size_t>(n + 1), std::vector<float>(static_cast<size_t>(runBlock), 0.0f));
        m.phaseOut.assign(static_cast<size_t>(n + 1), std::vector<float>(static_cast<size_t>(runBlock), 0.0f));
        m.stage2x.init(2, runBlock);
        if (n >= 3)
            m.stage4x.init(4, runBlock);
    }
    m.preparedRunBlock = runBlock;
    m.preparedHostBlock = hostBlock;
    m.pieceHostBlock = b;
    m.preparedHostRate = r;
    m.preparedRunRate = runRate;

    const int factor = m.oversamplingFor(modelOversampling.load());
    if (factor != m.oversamplingFactor)
    {
        m.stage2x.clear();
        m.stage4x.clear();
    }
    m.oversamplingFactor = factor;
    m.oversamplingActive = factor != 0;
    // A host compensates what the path adds around the model: the rate conversion, and the
    // oversampler's filters at whichever factor plays.
    const double modelRunRate = m.resampling ? m.modelRate : r;
    m.latencyByFactor[0] = measureCaptureLatency(r, modelRunRate, 0);
    m.latencyByFactor[1] = n >= 1 ? measureCaptureLatency(r, modelRunRate, 2) : m.latencyByFactor[0];
    m.latencyByFactor[2] = n >= 3 ? measureCaptureLatency(r, modelRunRate, 4) : m.latencyByFactor[1];
    m.latency = m.latencyFor(factor);
    m.measureSilenceSettling();
    m.fittedLite = toLite;
    m.untouchedSinceFit = true;
}

} // namespace virn
