#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace virn::ui
{

// The extensions the editor takes in a drag (any case).
inline constexpr const char* droppableExtensions = "nam;wav;aif;aiff;flac;mp3;ogg;virnrig;virnpreset";

// What becomes of a dropped entry before any page sees it.
enum class DropRoute
{
    rigImport,    // a .virnrig: imported as a rig
    presetFile,   // a .virnpreset: a shared rig, or a module preset the editor declines
    offerToPages, // everything else: the page under the drop, then the fallback below
};

DropRoute dropRouteFor(const juce::File& file);

// Where a dropped entry that the page under the drop did not take goes: a page index and the
// point it is offered at, or page -1 (dropped silently). Capture files are sorted by their
// metadata gear type, read with a bounded probe. Message thread.
struct DropFallback
{
    int page = -1;
    juce::Point<int> at { -1, -1 };
};
DropFallback dropFallbackFor(const juce::File& file, int pageCount);

// True when the first eight lines of a .virnpreset hold a shared rig rather than a module preset.
bool presetHoldsSharedRig(const juce::File& file);

} // namespace virn::ui
