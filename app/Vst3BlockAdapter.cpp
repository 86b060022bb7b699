/*
 * Stands between the host and the framework's VST3 audio processor, so that a block whose channel
 * count or length differs from what was set up can still be played. The adapter's query hands out
 * one Face, built on first demand, which forwards its calls to the framework's component. Set-up
 * calls record the agreed channel counts and size the scratch buffers. The process call then reads
 * these, cuts an over-long block into pieces, and re-maps the channels of each piece or whole
 * block where they differ. Pointer tables and bus copies are members reused by each call, so
 * process calls must not overlap.
 */
#include "app/Vst3BlockAdapter.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace virn
{

namespace Vst = Steinberg::Vst;
using Steinberg::tresult;

// Owned by the adapter but counted by the framework's component: addRef and release go to that
// component, so a host's last release does not delete this object. The references to the component
// and to the processor must outlive it.
class Vst3BlockAdapter::Face final : public Vst::IAudioProcessor
{
public:
    Face(Vst::IAudioProcessor& framework, juce::AudioProcessor& owner) noexcept : inner(framework), processor(owner)
    {
        // Reads the counts the framework starts with, so they are known even if the host plays
        // without ever proposing arrangements.
        adoptArrangements();
    }

    // Identity and lifetime are the framework component's: this face is one of its interfaces.
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return inner.queryInterface(iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return inner.addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return inner.release(); }

    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                          Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override
    {
        const auto result = inner.setBusArrangements(inputs, numIns, outputs, numOuts);
        // Read back whatever the result was: the counts must follow what the framework now holds,
        // not what the host asked for.
        adoptArrangements();
        return result;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, Steinberg::int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        return inner.getBusArrangement(dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 size) override { return inner.canProcessSampleSize(size); }
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return inner.getLatencySamples(); }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        const auto result = inner.setupProcessing(setup);
        // Sized here, while the processor is inactive: the audio thread only reads these.
        const int samples = std::max<Steinberg::int32>(0, setup.maxSamplesPerBlock);
        // Zero while the vectors are being replaced: a block that sees it is not cut into pieces,
        // and one that needs filler channels goes to the framework unmapped. The real size is
        // stored only once both buffers have it.
        scratchSamples.store(0);
        silence.assign(size_t(samples), 0.0f);
        discard.assign(size_t(samples), 0.0f);
        scratchSamples.store(samples);
        adoptArrangements();
        // Hosts (the framework's own hosting among them) read the latency between this call
        // and the activation that prepares the processor: it is prepared now for the rate
        // and block size it is given, so that what they read is what it will play with.
        if (result == Steinberg::kResultOk && setup.sampleRate > 0.0 && samples > 0)
            processor.prepareToPlay(setup.sampleRate, samples);
        return result;
    }
    tresult PLUGIN_API setProcessing(Steinberg::TBool state) override { return inner.setProcessing(state); }
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return inner.getTailSamples(); }

    // audio thread. The framework copies each block through scratch channels sized at setup:
    // a host block longer than the size it set up would run past them, so it is played in
    // consecutive pieces of the set-up size instead.
    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        // With a set-up size of 512, a block of 1200 samples is played as 512, 512 and 176. A
        // limit of 0 means no set-up yet, and must not reach the piece loop, which would then
        // never advance.
        const int limit = scratchSamples.load(std::memory_order_relaxed);
        if (limit > 0 && data.numSamples > limit)
            return processInPieces(data, limit);
        return processWhole(data);
    }

private:
    // The host's events that fall in one piece of its block, their offsets counted from the
    // piece's start; those before the block go with the first piece, those past it with the last.
    class PieceEvents final : public Vst::IEventList
    {
    public:
        // Points the list at one piece and counts its events in advance. The events are not
        // copied, so the host's list, which must not be null, has to stay valid until the piece
        // has been played.
        void select(Vst::IEventList* events, int from, int length, bool first, bool last) noexcept
        {
            all = events;
            start = from;
            end = from + length;
            takesEarly = first;
            takesLate = last;
            count = 0;
            for (Steinberg::int32 i = 0, n = all->getEventCount(); i < n; ++i)
                if (Vst::Event e {}; all->getEvent(i, e) == Steinberg::kResultOk && inPiece(e.sampleOffset))
                    ++count;
        }
        Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
        tresult PLUGIN_API getEvent(Steinberg::int32 index, Vst::Event& e) override
        {
            // Walks the host's list from the start on each call, with the same filter as the count
            // in select, so indexes 0 to count - 1 find an event. The position in the piece
            // advances only for events that pass the filter, because it stands last in the
            // condition.
            for (Steinberg::int32 i = 0, n = all->getEventCount(), seen = 0; i < n; ++i)
                if (all->getEvent(i, e) == Steinberg::kResultOk && inPiece(e.sampleOffset) && seen++ == index)
                {
                    // For a last piece from 1024 to 1200, an event at 1100 becomes 76 and a late
                    // one at 1300 is held at 175, the last sample. An early one at -5 becomes 0 in
                    // the first piece.
                    e.sampleOffset = std::clamp<Steinberg::int32>(e.sampleOffset - start, 0, end - start - 1);
                    return Steinberg::kResultOk;
                }
            return Steinberg::kInvalidArgument;
        }
        tresult PLUGIN_API addEvent(Vst::Event&) override { return Steinberg::kResultFalse; }
        // Lives inside the face, for one call: nothing to count.
        tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual(iid, Vst::IEventList::iid)
                || Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
            {
                *obj = this;
                return Steinberg::kResultOk;
            }
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        bool inPiece(Steinberg::int32 offset) const noexcept
        {
            // The range is half open: with pieces of 512, an event at 512 belongs to the second
            // piece only, so none is played twice.
            return (offset >= start || takesEarly) && (offset < end || takesLate);
        }
        Vst::IEventList* all = nullptr;
        Steinberg::int32 start = 0, end = 0, count = 0;
        bool takesEarly = false, takesLate = false;
    };

    // Copies the bus description and points its channels at the given sample offset, without
    // moving audio. The caller must have checked the bus with busFitsPieces, as the pointer table
    // holds maxChannels entries. Offsets count samples, so the 64-bit pointers need their own
    // branch.
    static void offsetBus(const Vst::AudioBusBuffers& host, int offset, bool doubles,
                          std::array<void*, maxChannels>& pointers, Vst::AudioBusBuffers& out) noexcept
    {
        out = host;
        for (int ch = 0; ch < host.numChannels; ++ch)
            pointers[size_t(ch)] = doubles ? static_cast<void*>(host.channelBuffers64[ch] + offset)
                                           : static_cast<void*>(host.channelBuffers32[ch] + offset);
        if (doubles)
            out.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(pointers.data());
        else
            out.channelBuffers32 = reinterpret_cast<Vst::Sample32**>(pointers.data());
    }

    // No bus, or a single one with at most maxChannels channels. Testing the 32-bit pointer covers
    // 64-bit blocks too, since both pointers share a union in the VST3 structure.
    static bool busFitsPieces(Steinberg::int32 count, const Vst::AudioBusBuffers* buses) noexcept
    {
        return count == 0
               || (count == 1 && buses != nullptr && buses[0].numChannels >= 0 && buses[0].numChannels <= maxChannels
                   && (buses[0].numChannels == 0 || buses[0].channelBuffers32 != nullptr));
    }

    static void clearOutputs(Vst::ProcessData& data) noexcept
    {
        for (Steinberg::int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
            for (Steinberg::int32 ch = 0; ch < data.outputs[b].numChannels; ++ch)
            {
                if (data.outputs[b].channelBuffers32 == nullptr)
                    break;
                if (data.symbolicSampleSize == Vst::kSample64)
                    std::fill_n(data.outputs[b].channelBuffers64[ch], data.numSamples, 0.0);
                else
                    std::fill_n(data.outputs[b].channelBuffers32[ch], data.numSamples, 0.0f);
            }
    }

    tresult processInPieces(Vst::ProcessData& data, int limit) noexcept
    {
        // More buses or channels than the plug-in has: nothing safe to play, the block is silent.
        if (!busFitsPieces(data.numInputs, data.inputs) || !busFitsPieces(data.numOutputs, data.outputs))
        {
            clearOutputs(data);
            return Steinberg::kResultOk;
        }
        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        Vst::ProcessData piece = data;
        Vst::ProcessContext context {};
        // Starts with all bits set and is narrowed by each piece: flags 11 and then 01 (binary)
        // leave 01, so a channel is reported silent only if it was silent in every piece.
        Steinberg::uint64 silent = ~Steinberg::uint64(0);
        tresult result = Steinberg::kResultOk;
        for (int done = 0; done < data.numSamples;)
        {
            const int n = std::min(limit, data.numSamples - done);
            piece.numSamples = n;
            if (data.numInputs > 0)
            {
                offsetBus(data.inputs[0], done, doubles, pieceInPointers, pieceIn);
                piece.inputs = &pieceIn;
            }
            if (data.numOutputs > 0)
            {
                offsetBus(data.outputs[0], done, doubles, pieceOutPointers, pieceOut);
                piece.outputs = &pieceOut;
            }
            if (data.inputEvents != nullptr)
            {
                // A piece can be first and last in this sense only if it covers the whole block;
                // otherwise early and late events go to different pieces.
                pieceEvents.select(data.inputEvents, done, n, done == 0, done + n >= data.numSamples);
                piece.inputEvents = &pieceEvents;
            }
            // Parameter changes take effect at the block's start.
            piece.inputParameterChanges = done == 0 ? data.inputParameterChanges : nullptr;
            if (data.processContext != nullptr)
            {
                // The transport moves on with each piece, so the rig hears no jump between them.
                context = *data.processContext;
                // Added to a fresh copy of the host's context, so the offset counts from the
                // block's start and does not pile up from piece to piece.
                context.projectTimeSamples += done;
                context.continousTimeSamples += done;
                const auto both = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
                // The musical position counts quarter notes and can only be moved on when both it
                // and the tempo are valid. At 48000 Hz and 120 beats per minute, 24000 samples are
                // 0.5 s, which is 1 quarter note.
                if ((context.state & both) == both && context.sampleRate > 0.0)
                    context.projectTimeMusic += double(done) / context.sampleRate * context.tempo / 60.0;
                piece.processContext = &context;
            }
            result = processWhole(piece);
            if (data.numOutputs > 0)
                silent &= pieceOut.silenceFlags;
            done += n;
        }
        if (data.numOutputs > 0)
            data.outputs[0].silenceFlags = silent;
        return result;
    }

    // Plays a block through the local copy if remap could build one, otherwise hands the host's
    // own data on. 64-bit blocks are not re-mapped, because the scratch channels hold floats.
    tresult processWhole(Vst::ProcessData& data) noexcept
    {
        if (data.symbolicSampleSize != Vst::kSample32 || !remap(data))
            return inner.process(data);
        const auto result = inner.process(local);
        clearExtraOutputs(data);
        return result;
    }
    // Gives -1 when the framework reports no such bus; mapBus refuses that count, so the block is
    // left to the framework.
    static int mainBusChannels(Vst::IAudioProcessor& p, Vst::BusDirection dir) noexcept
    {
        Vst::SpeakerArrangement arr = 0;
        return p.getBusArrangement(dir, 0, arr) == Steinberg::kResultTrue ? Vst::SpeakerArr::getChannelCount(arr) : -1;
    }

    void adoptArrangements() noexcept
    {
        agreedIn.store(mainBusChannels(inner, Vst::kInput));
        agreedOut.store(mainBusChannels(inner, Vst::kOutput));
    }

    // One main bus: the agreed count of channels, the host's first ones and the scratch
    // channel for the rest. False when the bus cannot be re-mapped (left to the framework).
    bool mapBus(const Vst::AudioBusBuffers& host, int agreed, float* filler, std::array<float*, maxChannels>& pointers,
                Vst::AudioBusBuffers& out) noexcept
    {
        if (agreed < 0 || agreed > maxChannels || host.channelBuffers32 == nullptr || host.numChannels < 0)
            return false;
        // With 2 channels agreed and a mono host bus, the table is the host's channel 0 and then
        // the filler. With 4 host channels it takes the first two and leaves the others out.
        for (int ch = 0; ch < agreed; ++ch)
            pointers[size_t(ch)] = ch < host.numChannels ? host.channelBuffers32[ch] : filler;
        out = host;
        out.numChannels = agreed;
        out.silenceFlags = 0;
        out.channelBuffers32 = pointers.data();
        return true;
    }

    // Fills the local copy and returns true only when a bus differs and can be mapped. After a
    // false the copy may be half filled, so the caller must use the host's data.
    bool remap(Vst::ProcessData& data) noexcept
    {
        const int in = agreedIn.load(std::memory_order_relaxed);
        const int out = agreedOut.load(std::memory_order_relaxed);
        const bool inDiffers = data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].numChannels != in;
        const bool outDiffers = data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].numChannels != out;
        if (!inDiffers && !outDiffers)
            return false;
        const bool scratchFits =
            data.numSamples >= 0 && data.numSamples <= scratchSamples.load(std::memory_order_relaxed);
        const bool needsScratch =
            (inDiffers && data.inputs[0].numChannels < in) || (outDiffers && data.outputs[0].numChannels < out);
        // Filler channels are only as long as the set-up size. A bus with too many channels needs
        // none, so it can be mapped at any length.
        if (needsScratch && !scratchFits)
            return false;

        local = data;
        // The plug-in has one bus each way: buses past the first are left out.
        if (data.numInputs > 0 && data.inputs != nullptr)
        {
            if (!mapBus(data.inputs[0], in, silence.data(), inPointers, localIn))
                return false;
            local.inputs = &localIn;
            local.numInputs = 1;
        }
        if (data.numOutputs > 0 && data.outputs != nullptr)
        {
            if (!mapBus(data.outputs[0], out, discard.data(), outPointers, localOut))
                return false;
            local.outputs = &localOut;
            local.numOutputs = 1;
        }
        return true;
    }

    // Silences the host's output channels beyond the agreed count, which the framework was not
    // shown and which would otherwise keep old samples. Relies on localOut from the remap just
    // made.
    void clearExtraOutputs(Vst::ProcessData& data) noexcept
    {
        if (data.numOutputs <= 0 || data.outputs == nullptr || data.outputs[0].channelBuffers32 == nullptr)
            return;
        auto& bus = data.outputs[0];
        for (int ch = std::max(0, localOut.numChannels); ch < bus.numChannels; ++ch)
            if (auto* channel = bus.channelBuffers32[ch])
                std::fill(channel, channel + std::max<Steinberg::int32>(0, data.numSamples), 0.0f);
        // The framework wrote its flags into the copy. Mapping keeps channel order, so the bits
        // fit the host's bus; the mask has 64 bits, hence the limit.
        if (localOut.numChannels < bus.numChannels && bus.numChannels <= 64)
            bus.silenceFlags = localOut.silenceFlags;
    }

    Vst::IAudioProcessor& inner;
    juce::AudioProcessor& processor;
    std::atomic<int> agreedIn { -1 }, agreedOut { -1 };
    std::atomic<int> scratchSamples { 0 };
    std::vector<float> silence, discard;
    std::array<float*, maxChannels> inPointers {}, outPointers {};
    Vst::ProcessData local;
    Vst::AudioBusBuffers localIn, localOut;
    PieceEvents pieceEvents;
    std::array<void*, maxChannels> pieceInPointers {}, pieceOutPointers {};
    Vst::AudioBusBuffers pieceIn, pieceOut;
};

// Only keeps the reference: the adapter can be a member of its owner, which is then still being
// constructed.
Vst3BlockAdapter::Vst3BlockAdapter(juce::AudioProcessor& owner) : processor(owner) {}

// Defined here, where Face is a complete type, because deleting the face needs its definition.
Vst3BlockAdapter::~Vst3BlockAdapter() = default;

int32_t Vst3BlockAdapter::query(const char* iid, void** obj)
{
    *obj = nullptr;
    if (!Steinberg::FUnknownPrivate::iidEqual(iid, Vst::IAudioProcessor::iid))
        return -1;
    // The framework's VST3 component is the processor's play head from its construction on;
    // anywhere else (the standalone program) there is nothing to stand in front of.
    if (face == nullptr)
    {
        auto* framework = dynamic_cast<Vst::IAudioProcessor*>(processor.getPlayHead());
        if (framework == nullptr)
            return -1;
        face = std::make_unique<Face>(*framework, processor);
    }
    // The caller receives its own reference, counted on the framework's component, and gives it
    // back through release. Repeated queries return the same face.
    face->addRef();
    *obj = static_cast<Vst::IAudioProcessor*>(face.get());
    return Steinberg::kResultOk;
}

} // namespace virn
