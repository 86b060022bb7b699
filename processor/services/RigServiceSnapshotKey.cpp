// The rig snapshot key: a hash of everything that makes up the rig on a chain, so that the rig
// bar can tell an edited rig from the one it loaded or saved. Never stored; compared only with
// keys of the same run.
#include "params/RigParameterScope.h"
#include "processor/VirnProcessor.h"
#include "rig/ParameterTargets.h"

#include <cstring>

namespace virn
{
namespace
{

void appendLittleEndian(juce::MemoryOutputStream& out, std::uint64_t bits, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte(char((bits >> (8 * i)) & 0xffu));
}

// The normalised value in hundred-thousandths, rounded half to even through the double
// rounding trick, so that a change of one step of 1e-5 moves it.
std::int32_t quantised(float normalised)
{
    const double shifted = double(normalised * 100000.0f) + 6755399441055744.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return std::int32_t(std::uint32_t(bits & 0xffffffffu));
}

} // namespace

juce::String RigService::rigSnapshotKey() const
{
    juce::MemoryOutputStream record;
    for (auto* raw : chain.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(raw))
        {
            const auto& id = withId->getParameterID();
            if (isNonRigParameter(id) || (chain.isChainB && isRigIndependentParam(id)))
                continue;
        }
        appendLittleEndian(record, std::uint32_t(quantised(raw->getValue())), 4);
    }
    {
        const juce::ScopedLock lock(chain.pathLock);
        auto text = [&record](const juce::String& s) {
            record.write(s.toRawUTF8(), s.getNumBytesAsUTF8());
            record.writeByte('|');
        };
        const auto ampCapture = chain.captures().loadedAmpCapture();
        text(ampCapture == juce::File() ? juce::String() : ampCapture.getFullPathName());
        for (int slot = 0; slot < 4; ++slot)
            text(chain.captures().pedalCapturePath(slot));
        text(chain.cabinets().cabIrPath(0, 0));
        text(chain.cabinets().cabIrPath(0, 1));
        text(chain.cabinets().getSpaceIrPath());
    }
    const auto wrapper = chain.wrapperType;
    if (wrapper == juce::AudioProcessor::wrapperType_Standalone
        || wrapper == juce::AudioProcessor::wrapperType_Undefined)
    {
        const double tempo = chain.transport.tempoBpm.load();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &tempo, sizeof bits);
        appendLittleEndian(record, bits, 8);
    }
    if (chain.chainB != nullptr)
    {
        const auto b = chain.chainB->rigs().rigSnapshotKey();
        record.write(b.toRawUTF8(), b.getNumBytesAsUTF8());
    }

    const auto* bytes = static_cast<const char*>(record.getData());
    const auto size = record.getDataSize();
    const auto* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const auto textPart = juce::String::fromUTF8(bytes, int(zero != nullptr ? zero - bytes : std::ptrdiff_t(size)));
    const auto hexPart = juce::String::toHexString(bytes, int(size), 0);

    std::uint32_t h = 0;
    for (const auto* s : { &textPart, &hexPart })
        for (auto p = s->getCharPointer(); !p.isEmpty();)
            h = 31u * h + std::uint32_t(p.getAndAdvance());
    return juce::String::toHexString(juce::int64(h % 2147483647u));
}

} // namespace virn
