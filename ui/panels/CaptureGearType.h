#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace virn::ui
{

// How much of a capture file the gear-type probe reads at most. A capture states its metadata
// ahead of its weights, so the field sits in the first few kilobytes; a file that has not shown
// it within this much is routed as a capture without a gear type.
inline constexpr int64_t gearTypeProbeBytes = 1 << 20;

// The capture's metadata "gear_type" (top-level object "metadata", string "gear_type"), trimmed
// and in lower case; empty when the file is missing, is no JSON object, has no such field within
// the first maxBytes, or nests deeper than a capture ever does. Reads the file as a stream and
// never builds the document, so a large or hostile file costs at most maxBytes of reading.
// Any thread.
juce::String probeCaptureGearType(const juce::File& file, int64_t maxBytes = gearTypeProbeBytes);
juce::String probeCaptureGearType(juce::InputStream& in, int64_t maxBytes = gearTypeProbeBytes);

} // namespace virn::ui
