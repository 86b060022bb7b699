/*
 * Connects the VoiceLab engine to its parameters: the constructor resolves them, process copies
 * their present values into plain settings once per block, and clear resets only the engine's
 * running state.
 */
#include "stages/pitch/VoiceLabStage.h"

#include "chain/ChainRenderer.h"

#include <cstdio>

namespace virn
{

VoiceLabStage::VoiceLabStage(const ParamResolver& r)
    : key(resolveParam(r, "vlKey")), scale(resolveParam(r, "vlScale")), mix(resolveParam(r, "vlMix"))
{
    for (int j = 0; j < 4; ++j)
    {
        char id[16];
        const auto ref = [&](const char* what) {
            // The ids count voices from 1, so j = 0 gives v1On, v1Step, v1Level and v1Pan. The
            // longest needs 8 bytes with its terminator.
            std::snprintf(id, sizeof(id), "v%d%s", j + 1, what);
            return resolveParam(r, id);
        };
        on[j] = ref("On");
        step[j] = ref("Step");
        level[j] = ref("Level");
        pan[j] = ref("Pan");
    }
}

void VoiceLabStage::prepare(double sampleRate, int) { voiceLab.prepare(sampleRate); }

void VoiceLabStage::process(ChainBlock& block)
{
    VoiceLab::VoiceSettings settings[4];
    for (int j = 0; j < 4; ++j)
        settings[j] = { on[j].on(), int32_t(step[j].get()), level[j].get(), pan[j].get() };
    voiceLab.process(block.work, block.numWork, block.numSamples, block.renderer.input.cleanInputData(), key.index(),
                     scale.index(), settings, mix.get());
}

void VoiceLabStage::clear() { voiceLab.reset(); }

} // namespace virn
