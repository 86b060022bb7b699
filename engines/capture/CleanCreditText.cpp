/*
 * Returns the text it is given, with no substitution applied.
 */
#include "engines/capture/CleanCreditText.h"

namespace virn
{

juce::String cleanCreditText(const juce::String& text) { return text; }

} // namespace virn
