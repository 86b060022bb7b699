/*
 * Keeps one replaceable clock function, built on first use; while it is empty, readings come from
 * the framework's counter.
 */
#include "ui/widgets/WidgetClock.h"

#include <juce_core/juce_core.h>

namespace virn::ui
{

namespace
{
std::function<double()>& clockOverride()
{
    static std::function<double()> clock;
    return clock;
}
} // namespace

double widgetNowMs()
{
    if (auto& clock = clockOverride())
        return clock();
    return juce::Time::getMillisecondCounterHiRes();
}

void setWidgetClock(std::function<double()> clock) { clockOverride() = std::move(clock); }

} // namespace virn::ui
