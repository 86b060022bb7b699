#pragma once

#include <functional>

namespace virn::ui
{

// The millisecond clock the widget animations read between timer ticks. It is the framework's
// high-resolution counter; tests put a clock of their own in its place so that animation timing
// can be checked without waiting.
double widgetNowMs();

// Replaces the clock (an empty function restores the real one). Message thread only.
void setWidgetClock(std::function<double()> clock);

} // namespace virn::ui
