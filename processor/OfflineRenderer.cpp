#include "processor/OfflineRenderer.h"

#include "dsp/analysis/AudioFileRead.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRigLookup.h"
#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn
{

namespace
{
// Longest input read into memory: one hour.
constexpr double maxInputSeconds = 3600.0;
// Silence played before the input: longer than the start-up fade (50 ms) with its hold.
constexpr double prerollSeconds = 0.25;

juce::AudioBuffer<float> resampled(const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    const double ratio = fromRate / toRate;
    const int outFrames = int(std::ceil(double(input.getNumSamples()) / ratio));
    juce::AudioBuffer<float> out(input.getNumChannels(), outFrames);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        // Padded so the interpolator never reads past the end of the input.
        std::vector<float> padded(size_t(input.getNumSamples()) + 256, 0.0f);
        std::copy(input.getReadPointer(ch), input.getReadPointer(ch) + input.getNumSamples(), padded.begin());
        juce::WindowedSincInterpolator interpolator;
        interpolator.process(ratio, padded.data(), out.getWritePointer(ch), outFrames);
    }
    return out;
}

// A cabinet's tone is baked on its own thread and reaches the audio through the convolution
// slots' hand-over. A host plays in real time, and a bake lands within a few blocks of the
// change; offline the blocks come as fast as they are made, and a bake would land wherever the
// machine's speed put it, at another place at every block size and in every run. So before each
// block the render lets the tone thread finish what it can do now: a tone change then enters the
// audio at the first block after it, at every speed. Bounded, in case a thread stops answering.
std::array<CabSim*, 4> cabinetsOf(VirnProcessor& processor)
{
    auto* b = processor.getChainB();
    return { &processor.cabSimA, &processor.cabSimB, b != nullptr ? &b->cabSimA : nullptr,
             b != nullptr ? &b->cabSimB : nullptr };
}

void waitForCabinetTones(VirnProcessor& processor)
{
    const auto cabs = cabinetsOf(processor);
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    for (auto* cab : cabs)
        while (cab != nullptr && cab->hasToneWorkAtHand() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
            juce::Thread::sleep(1);
}

// Before the engines are prepared for playing: a tone or IR handed over now would take a
// quarter of a second of audio to cross over, longer than the silence the render starts with,
// and end at another place at every block size. Nothing plays yet, so the cabinet takes it at
// once (preparing a cabinet ends its hand-overs), and the tone thread then bakes what waited
// for them, until nothing is left.
void settleCabinetsBeforePlaying(VirnProcessor& processor, double rate, int block)
{
    const auto cabs = cabinetsOf(processor);
    for (int round = 0; round < 8; ++round)
    {
        waitForCabinetTones(processor);
        bool handedOver = false;
        for (auto* cab : cabs)
            if (cab != nullptr && cab->isSwapping())
            {
                cab->prepare(rate, block);
                handedOver = true;
            }
        if (!handedOver)
            return;
    }
}

juce::String applyRig(VirnProcessor& processor, const OfflineRenderer::Settings& settings)
{
    juce::String message;
    if (settings.factoryRig.isNotEmpty())
    {
        const int index = findFactoryRigIndex(settings.factoryRig);
        if (index < 0)
            return "No factory rig is named \"" + settings.factoryRig + "\".";
        message = processor.rigs().loadFactoryRig(index);
        processor.parameters.state.setProperty("rigName", settings.factoryRig, nullptr);
        processor.parameters.state.setProperty("rigKind", "factory", nullptr);
    }
    else if (settings.rigFile != juce::File())
    {
        juce::String why;
        const auto tree = readBoundedValueTree(settings.rigFile, why);
        if (!tree.isValid())
            return "That rig file couldn't be read (it " + (why.isNotEmpty() ? why : juce::String(kXmlNotWellFormed))
                   + "): " + settings.rigFile.getFullPathName();
        if (!tree.hasType("VIRN_RIG"))
            return settings.rigFile.getFullPathName() + ": Not a VIRN rig file";
        processor.rigs().applyUserRig(message, tree);
    }
    if (message.isNotEmpty() && settings.notice)
        settings.notice(message);
    return {};
}

} // namespace

bool OfflineRenderer::generatedInput(const juce::String& name, juce::AudioBuffer<float>& out, double& rate)
{
    if (name != "@guitar" && name != "@bass")
        return false;
    const auto phrase = name == "@guitar" ? dsp::TestPhrase::guitar() : dsp::TestPhrase::bass();
    out.setSize(1, int(phrase.size()));
    out.copyFrom(0, 0, phrase.data(), int(phrase.size()));
    rate = dsp::TestPhrase::sampleRate;
    return true;
}

bool OfflineRenderer::parseAssignment(const juce::String& text, juce::String& id, float& value)
{
    const int eq = text.indexOfChar('=');
    if (eq <= 0)
        return false;
    id = text.substring(0, eq).trim();
    const auto number = text.substring(eq + 1).trim();
    if (id.isEmpty() || number.isEmpty() || !number.containsOnly("0123456789+-.eE"))
        return false;
    value = number.getFloatValue();
    return std::isfinite(value);
}

// The input, its resampled copy and the output are held whole: a long render at a high rate
// asks for gigabytes, and a machine without them gets a message, not an abort.
juce::String OfflineRenderer::render(const juce::AudioBuffer<float>& input, double inputRate, const Settings& settings,
                                     juce::AudioBuffer<float>& output)
try
{
    output.setSize(0, 0);
    const int numIns = input.getNumChannels();
    if (numIns < 1 || numIns > 2)
        return "The input must have one or two channels.";
    if (!(inputRate > 0.0))
        return "The input has no sample rate.";
    const double rate = settings.sampleRate > 0.0 ? settings.sampleRate : inputRate;
    if (!(rate >= 8000.0 && rate <= 384000.0))
        return "The rate must lie between 8000 and 384000 Hz.";
    if (settings.blockSize < 1 || settings.blockSize > 65536)
        return "The block size must lie between 1 and 65536.";
    if (!(settings.tailSeconds >= 0.0 && settings.tailSeconds <= 600.0))
        return "The tail must lie between 0 and 600 seconds.";

    VirnProcessor processor(VirnProcessor::Headless {});
    if (const auto error = applyRig(processor, settings); error.isNotEmpty())
        return error;
    if (settings.capture != juce::File())
    {
        juce::String error, result;
        processor.ampSlot.loadCapture(error, settings.capture);
        processor.captures().onAmpCaptureLoaded(result, settings.capture, error, true);
        if (result.isNotEmpty())
            return settings.capture.getFullPathName() + ": " + result;
    }
    for (const auto& [id, value] : settings.parameterValues)
    {
        auto* p = processor.parameters.getParameter(id);
        if (p == nullptr)
            return "Unknown parameter: " + id;
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    for (const auto& [id, value] : settings.chainBParameterValues)
    {
        auto* b = processor.getChainB();
        auto* p = b != nullptr ? b->parameters.getParameter(id) : nullptr;
        if (p == nullptr)
            return "Unknown chain B parameter: " + id;
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    for (const auto& [name, value] : settings.rigProperties)
        processor.parameters.state.setProperty(juce::Identifier(name), value, nullptr);
    // ROVAVURAD plays its models from the first block, as it would once the editor had loaded
    // them; without models the amp "ampModel" chooses plays. An offline render has no deadline: the
    // bound only catches a loader that never ends, so it is far above the few seconds a load
    // takes even on a machine busy with other renders (a minute proved too short there).
    if (auto* an = processor.parameters.getRawParameterValue("anOn"); an != nullptr && an->load() > 0.5f)
        if (!processor.rovavurad().waitForRovavuradModels(15 * 60000))
            return "The ROVAVURAD models did not load within 15 minutes.";

    const auto source = std::abs(rate - inputRate) < 1e-9 ? input : resampled(input, inputRate, rate);
    const int frames = source.getNumSamples() + int(settings.tailSeconds * rate);
    const int block = settings.blockSize;

    const auto loadIr = [&processor](const Settings::CabIr& ir) -> juce::String {
        juce::String error;
        auto& cab = ir.cabinet == 1 ? processor.cabSimB : processor.cabSimA;
        cab.loadIrFile(error, ir.mic, ir.file);
        if (error.isNotEmpty())
            return ir.file.getFullPathName() + ": " + error;
        // As the processor's own IR load does: the mic's tone for the new IR, with the IR speaker
        // the settings choose, is the cabinet's from now on.
        auto& cabinets = processor.cabinets();
        cab.setMicTone(ir.mic, ir.cabinet == 1 ? cabinets.micToneCabB(ir.mic) : cabinets.micToneCabA(ir.mic));
        return {};
    };
    std::vector<Settings::CabIr> later;
    for (const auto& ir : settings.cabIrs)
    {
        if (ir.atSeconds > 0.0)
            later.push_back(ir);
        else if (const auto error = loadIr(ir); error.isNotEmpty())
            return error;
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
    size_t nextIr = 0;
    int settleBlocks = 0;

    // The settings reach the stages as the message loop would pass them on, and the tones they
    // ask for are in the cabinets before the engines are prepared, whichever order the tone
    // thread and this one took the cabinet in.
    processor.applyParamsToDsp();
    settleCabinetsBeforePlaying(processor, rate, block);
    processor.setPlayConfigDetails(numIns, 2, rate, block);
    processor.prepareToPlay(rate, block);
    // The render starts as a host's bounce or export does, with the plug-in already running:
    // the start-up fade and the captures' settling pass on silence before the input's first
    // sample, which is heard as it is.
    {
        juce::AudioBuffer<float> zeros(numIns, int(std::ceil(prerollSeconds * rate))), discarded;
        zeros.clear();
        renderBlocks(processor, zeros, zeros.getNumSamples(), block, discarded);
    }

    juce::String error;
    renderBlocks(processor, source, frames, block, output, [&](int start) {
        if (nextIr < later.size() && start >= int(later[nextIr].atSeconds * rate))
        {
            if (error = loadIr(later[nextIr++]); error.isNotEmpty())
                return false;
            settleBlocks = 2;
        }
        // A new IR is built by the convolution loader while the audio runs; offline the
        // blocks run faster than real time, so give the loader its time once the load has
        // reached it, and the result does not depend on the machine's speed.
        if (settleBlocks > 0 && --settleBlocks == 0)
            juce::Thread::sleep(40);
        return true;
    });
    processor.releaseResources();
    if (error.isNotEmpty())
        output.setSize(0, 0);
    return error;
}
catch (const std::bad_alloc&)
{
    output.setSize(0, 0);
    return "There is not enough memory for this render: make it shorter or its rate lower.";
}

bool OfflineRenderer::renderBlocks(VirnProcessor& processor, const juce::AudioBuffer<float>& source, int frames,
                                   int block, juce::AudioBuffer<float>& output,
                                   const std::function<bool(int)>& beforeBlock)
{
    const int numIns = juce::jmin(2, source.getNumChannels());
    output.setSize(2, frames);
    juce::AudioBuffer<float> work(2, block);
    juce::MidiBuffer midi;
    processor.deliverAudioThreadUpdates();
    for (int start = 0; start < frames; start += block)
    {
        const int n = juce::jmin(block, frames - start);
        work.setSize(2, n, false, false, true);
        work.clear();
        const int available = juce::jlimit(0, n, source.getNumSamples() - start);
        for (int ch = 0; ch < numIns && available > 0; ++ch)
            work.copyFrom(ch, 0, source, ch, start, available);
        midi.clear();
        if (beforeBlock && !beforeBlock(start))
            return false;
        waitForCabinetTones(processor);
        processor.processBlock(work, midi);
        // What a message loop would deliver between blocks, delivered here on the rendering thread.
        processor.deliverAudioThreadUpdates();
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom(ch, start, work, ch, 0, n);
    }
    return true;
}

juce::String OfflineRenderer::renderFile(const juce::File& in, const juce::File& out, const Settings& settings,
                                         int bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return "The output bit depth must be 16, 24 or 32.";
    if (!in.existsAsFile())
        return "Input file not found: " + in.getFullPathName();

    // Through the program's own reader, as every audio file from outside: its structure is
    // checked before the framework's readers see it, and its samples are read within bounds.
    AudioFileLimits limits;
    limits.maxSeconds = maxInputSeconds;
    limits.channels = 2;
    const auto content = readAudioFile(in, limits);
    if (content.fault == AudioFileFault::tooLong)
        return "The input file is too long.";
    if (content.fault != AudioFileFault::none)
        return "That audio file couldn't be read: " + in.getFullPathName() + " (" + content.problem + ")";
    if (content.fileChannels > 2)
        return "The input must have one or two channels.";
    return renderToFile(content.audio, content.sampleRate, out, settings, bitsPerSample);
}

juce::String OfflineRenderer::renderToFile(const juce::AudioBuffer<float>& input, double inputRate,
                                           const juce::File& out, const Settings& settings, int bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return "The output bit depth must be 16, 24 or 32.";
    // The written file is moved into place, which would take the place of an empty folder, a
    // pipe a reader waits on or a device (/dev/null for a root user) for good.
    if (out.isDirectory())
        return "The output is a folder, not a file: " + out.getFullPathName();
    if (out.exists() && !isPlainFile(out))
        return "The output is a pipe or a device, not a file: " + out.getFullPathName();
    juce::AudioBuffer<float> rendered;
    const auto error = render(input, inputRate, settings, rendered);
    if (error.isNotEmpty())
        return error;

    const double rate = settings.sampleRate > 0.0 ? settings.sampleRate : inputRate;
    // Written next to the target and moved into place, so a failure leaves no half file.
    juce::TemporaryFile temp(out);
    juce::int64 fileBytes = 0;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream(temp.getFile().createOutputStream());
        if (stream == nullptr)
            return "The output file couldn't be written: " + out.getFullPathName();
        auto* const written = stream.get();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, 2, bitsPerSample, {}, 0));
        if (writer == nullptr)
            return "The output file couldn't be written: " + out.getFullPathName();
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(rendered, 0, rendered.getNumSamples()) || !writer->flush())
            return "The output file couldn't be written: " + out.getFullPathName();
        fileBytes = written->getPosition();
    }
    // A full disk cuts the last buffer short without an error: only the length shows it.
    if (temp.getFile().getSize() != fileBytes || !temp.overwriteTargetFileWithTemporary())
        return "The output file couldn't be written: " + out.getFullPathName();
    return {};
}

bool OfflineRenderer::parseCabIr(const juce::String& text, bool timed, Settings::CabIr& out)
{
    juce::String rest = text;
    Settings::CabIr ir;
    if (timed)
    {
        const auto time = rest.upToFirstOccurrenceOf(":", false, false);
        if (time.isEmpty() || !time.containsOnly("0123456789.") || !rest.contains(":"))
            return false;
        ir.atSeconds = time.getDoubleValue();
        if (!(ir.atSeconds > 0.0))
            return false;
        rest = rest.fromFirstOccurrenceOf(":", false, false);
    }
    auto which = rest.upToFirstOccurrenceOf("=", false, false).trim();
    const auto path = rest.fromFirstOccurrenceOf("=", false, false);
    if (!rest.contains("=") || path.isEmpty())
        return false;
    if (which.startsWithIgnoreCase("b"))
    {
        ir.cabinet = 1;
        which = which.substring(1);
    }
    if (which != "1" && which != "2")
        return false;
    ir.mic = which.getIntValue() - 1;
    ir.file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    out = ir;
    return true;
}

} // namespace virn
