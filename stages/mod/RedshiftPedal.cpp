#include "stages/mod/RedshiftPedal.h"

#include <algorithm>

namespace virn
{

RedshiftPedal::RedshiftPedal(const ParamResolver& resolver) : pitch(std::make_unique<dsp::PitchShifter>())
{
    p.wmOn = resolveParam(resolver, "wmOn");
    p.wmInterval = resolveParam(resolver, "wmInterval");
    p.wmTreadle = resolveParam(resolver, "wmTreadle");
    p.wmHarmony = resolveParam(resolver, "wmHarmony");
    p.wmMode = resolveParam(resolver, "wmMode");
    p.wmRise = resolveParam(resolver, "wmRise");
    p.wmFall = resolveParam(resolver, "wmFall");
    p.wmTrig = resolveParam(resolver, "wmTrig");
}

void RedshiftPedal::prepare(double sampleRate) noexcept
{
    pitch->prepare(sampleRate);
    pitch->revision = legacySeen ? 1 : 0;
}

void RedshiftPedal::beginBlock(const ChainBlock&, bool fadedOut) noexcept
{
    auto& s = *pitch;
    const bool flag = legacy.load(std::memory_order_relaxed);
    if (flag != legacySeen)
    {
        legacySeen = flag;
        s.revision = flag ? 1 : 0;
        s.reset();
    }
    const bool on = p.wmOn.on();
    if (on && fadedOut)
        s.reset();
    s.mode = static_cast<std::uint32_t>(std::clamp(static_cast<int>(p.wmMode.get()), 0, 2));
    s.riseMs = p.wmRise.get();
    s.fallMs = p.wmFall.get();
    // Presses made while the pedal is off are dropped, as a held trigger is.
    const std::uint32_t pressCount = presses.load(std::memory_order_acquire);
    const std::uint32_t newPresses = pressCount - pressesTaken;
    pressesTaken = pressCount;
    if (on)
    {
        const bool pressed = p.wmTrig.on();
        // Each press the listener counted toggles once, those already let go of included; a rise
        // written past the listener (a value put straight into the state) counts by itself.
        const std::uint32_t rises = newPresses != 0 ? newPresses : (pressed && !wasPressed ? 1u : 0u);
        if (s.mode == 2 && (rises & 1u) != 0)
            s.latched = !s.latched;
        s.pressed = pressed;
        wasPressed = pressed;
    }
    engaged.store(s.mode == 0 ? false : (s.mode == 1 ? s.pressed : s.latched), std::memory_order_relaxed);
}

void RedshiftPedal::parameterValueChanged(int, float newValue)
{
    const bool high = newValue > 0.5f;
    if (triggerHigh.exchange(high, std::memory_order_acq_rel) != high && high)
        presses.fetch_add(1, std::memory_order_release);
}

void RedshiftPedal::process(float* samples, int n) noexcept
{
    pitch->process(samples, n, static_cast<int>(p.wmInterval.get()), p.wmTreadle.get(), p.wmHarmony.on());
}

} // namespace virn
