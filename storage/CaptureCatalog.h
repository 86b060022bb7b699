#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// A capture's entry in a catalog.json beside factory content.
struct CatalogEntry
{
    juce::String title, category, vibe, gear, credit, source;
};

// Any thread. Looks in the capture's folder and up to three ancestors for catalog.json;
// the first one found decides. On a hit fills out and returns true; otherwise out is kept.
bool findCatalogEntry(const juce::File& captureFile, CatalogEntry& out);

// Any thread. The parsed catalogue (void when missing, unreadable or not JSON), cached per
// file path for the life of the process and read again whenever the file changed.
void readCatalogFile(juce::var& out, const juce::File& catalogFile);

// The short upper-case label shown for a capture's gear type ("AMP", "FULL RIG" ...).
juce::String captureTypeLabel(const juce::String& gearType);

// True when a capture's name says that it includes a cabinet; "no cab" wording wins.
bool captureCabWording(const juce::String& name);

} // namespace virn
