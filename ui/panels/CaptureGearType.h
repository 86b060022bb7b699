#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace virn::ui
{

// How much of a capture file the gear-type probe reads from its start at most, and from its end.
// Captures put their metadata either ahead of the weights, or (ours and most trainers') after
// them as the document's last member; a file that shows it in neither stretch is routed as a
// capture without a gear type.
inline constexpr int64_t gearTypeProbeBytes = 1 << 20;
inline constexpr int64_t gearTypeTailBytes = 64 * 1024;

// The capture's metadata "gear_type" (top-level object "metadata", string "gear_type"), trimmed
// and in lower case; empty when the file is missing, is no JSON object, has no such field within
// the first maxBytes or the last gearTypeTailBytes, or nests deeper than a capture ever does.
// Reads the file as a stream and never builds the document, so a large or hostile file costs at
// most maxBytes plus gearTypeTailBytes of reading. Any thread.
juce::String probeCaptureGearType(const juce::File& file, int64_t maxBytes = gearTypeProbeBytes);
juce::String probeCaptureGearType(juce::InputStream& in, int64_t maxBytes = gearTypeProbeBytes);

} // namespace virn::ui
