#pragma once

#include "storage/BoundedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace virn
{

// Calls fn on the rig's "FILES" child, then on those of chain B's rig (the first child of
// "CHAIN_B") to any depth. The trees handed over share their data with the rig.
void visitFileRefs(juce::ValueTree rig, const std::function<void(juce::ValueTree)>& fn);

namespace RigStore
{

// A file larger than this is never carried inside a rig, and never unpacked from one.
constexpr juce::int64 kMaxEmbeddedFileBytes = juce::int64(64) * 1024 * 1024;
// What all files unpacked from one rig may add up to.
constexpr juce::int64 kMaxEmbeddedTotalBytes = juce::int64(256) * 1024 * 1024;
// A rig names at most ten files for each of its two chains; a received rig's "EMBED" children past
// this many are not looked at. Thousands of tiny ones, each written to the disk or searched for a
// free numbered name, held the message thread for minutes and filled the folder.
constexpr int kMaxEmbeddedFiles = 64;
// What all files packed into one rig may add up to: as base-64 text they take 4/3 of that, and
// the rig or share file that carries them must stay under the size a rig file is read up to,
// with room for the rest of the rig. One file of the largest size always fits.
constexpr juce::int64 kMaxEmbeddedPackedBytes = (kMaxUserXmlFileBytes - juce::int64(8) * 1024 * 1024) / 4 * 3;
static_assert(kMaxEmbeddedPackedBytes >= kMaxEmbeddedFileBytes);

// A copy of the rig that carries the captures and IRs it names in an "EMBED" child (one "FILE"
// {path, name, data} per file, data in the framework's memory-block base-64 form), present only
// when something was packed. Only absolute paths of existing plain files up to the cap are
// packed, each once, in order while they fit the rig's total; skip (may be empty) refuses
// others. Message thread or a worker.
juce::ValueTree embedFiles(const juce::ValueTree& rig, const std::function<bool(const juce::File&)>& skip);

// Unpacks the rig's "EMBED" files into the folder and points the references at them; returns the
// number written or reused. A received rig is someone else's: only capture and IR files are
// written, at most kMaxEmbeddedFiles of them, under names that stay in the folder, with sizes
// checked against the text and the caps before anything is allocated. An identical file already
// there is reused; a different one of the same name leaves it and takes a numbered name. The
// "EMBED" child is removed in every case.
int extractEmbedded(juce::ValueTree& rig, const juce::File& folder);

// Cuts every reference that still names a network share to its file name: what a shared rig
// keeps of one after its carried files are unpacked (the loader then reports it missing).
void cutNetworkReferences(juce::ValueTree& rig);

// True for a path on a network share ("\\\\server\\..." or "//server/..."): opening one from a
// stranger's rig reaches out to their server, and on Windows signs in to it. Any thread.
bool namesNetworkShare(const juce::String& path);

// The file name at the end of a stored path, whichever separator it was written with.
juce::String storedFileNameOf(const juce::String& path);

// The bytes of a memory-block base-64 text ("<count>.<chars>"), decoded only when the declared
// count is at most maxBytes and the characters are those the encoder writes for that many bytes
// (its alphabet, and as many as they take); false otherwise.
bool decodeEmbeddedData(const juce::String& text, juce::int64 maxBytes, juce::MemoryBlock& out);

// The file name an embedded "name" is unpacked as, or "" when it must not be written: the
// framework's legal-file-name rule, without leading full stops ("file" when nothing is left),
// with "_" before a Windows device name, and only for the capture and IR extensions.
juce::String safeEmbeddedName(const juce::String& name);

} // namespace RigStore
} // namespace virn
