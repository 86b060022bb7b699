#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace virn
{
namespace share
{

// The folders whose files ship with the player: they are referenced by a "virn-factory:" text,
// never carried. An empty field means there is no such folder.
struct FactoryDirs
{
    juce::File captures, irs, builtin;
};

// The program version every share is stamped with.
inline constexpr const char* appVersion = "v" JucePlugin_VersionString; // the project version
// "https://" + the share site + "/p/"; a link is this followed by a share code.
inline constexpr const char* shareSiteHost = "share.virn.audio";
juce::String shareLinkPrefix();
// Links longer than this are not offered: chat programs and browsers cut them.
constexpr int kMaxLinkLength = 8000;
// The link that carries a code, or "" when it would be longer than kMaxLinkLength.
juce::String shareLinkFor(const juce::String& code);

// The "virn-factory:" reference of a file below a factory folder ("IRs/..", "Captures/..",
// "builtin/<name>"), or "" when it lies in none.
juce::String factoryRelativePath(const juce::File& file, const FactoryDirs& dirs);

// The share tree ("VIRN_SHARE") of a rig: factory files referenced, the player's own captures
// and IRs carried inside. makeRigShare leaves out captures whose licence forbids passing them on
// and counts what it carried and what it left out.
juce::ValueTree makeShare(const juce::ValueTree& rig, const juce::String& app, const juce::String& creator,
                          const FactoryDirs& dirs);
juce::ValueTree makeRigShare(const juce::ValueTree& rig, const juce::String& app, const juce::String& creator,
                             const FactoryDirs& dirs, int& packed, int& leftOut);

// True for a file the rig share must not carry: a factory file, or a capture whose metadata (or
// first 64 KiB, when it is not JSON) names a licence that forbids redistribution; those go, once
// each, into leftOutList.
bool skipForRigShare(const juce::File& file, const FactoryDirs& dirs, juce::StringArray& leftOutList);

// The share file text (XML, the framework's default text form); "" for an invalid tree.
juce::String treeToXmlText(const juce::ValueTree& tree);

// "VRN1-" + URL-safe base 64 (no "=") of the raw-deflated share file text; "" for an invalid tree.
juce::String encodeShareCode(const juce::ValueTree& tree);

struct ShareReadResult
{
    juce::ValueTree tree; // a "VIRN_SHARE" tree, invalid on failure
    juce::String error;   // "" on success
};

// Checks a parsed share (or a bare rig, which is wrapped) before anything is imported.
ShareReadResult validateShare(std::unique_ptr<juce::XmlElement> xml);
// The same, where `whyRefused` says why the XML reader gave no document (storage/BoundedXml.h):
// a form or size refused is named in the message.
ShareReadResult validateShare(std::unique_ptr<juce::XmlElement> xml, const juce::String& whyRefused);

// The rig inside a share, with factory references turned into this computer's paths where the
// file is there. A received tree names paths of someone else's computer: a factory reference
// that climbs out of its folder, is absolute or names a network share stays unresolved, and a
// network path in the rig's files is cut to its file name (the loader then reports it missing),
// unless the share carries that file: RigStore::extractEmbedded then points it at the copy, and
// RigStore::cutNetworkReferences cuts it when the copy could not be unpacked.
juce::ValueTree rigFromShare(const juce::ValueTree& share, const FactoryDirs& dirs);

// What a pasted text holds: the XML of a share or rig (first character "<"), or a "VRN1-" code
// anywhere in it, possibly broken over lines or followed by other words. Bounded: the text, the
// decoded bytes, the inflated text, its elements and attributes and the number of retries each
// have a cap; the text is taken apart in one pass.
ShareReadResult readPastedShare(const juce::String& pasted);

// The share text inside a code's characters (after "VRN1-", URL-safe or standard base 64, with
// or without "="): base 64 decoded, raw-inflated up to kMaxShareTextBytes; "" when either fails.
juce::String decodeShareCodeBody(const juce::String& body);

// The largest share text inflated from a code or read from a share file.
constexpr juce::int64 kMaxShareTextBytes = juce::int64(96) * 1024 * 1024;
// The most elements and attributes a share text may hold, counted before it is parsed (a rig
// holds a few dozen elements and under a thousand attributes): the text cap alone would let 96 MB
// of tiny elements build a tree of gigabytes.
constexpr juce::int64 kMaxShareElements = 50000;
constexpr juce::int64 kMaxShareAttributes = 250000;
// The longest pasted text looked at (a code carries at most kMaxShareTextBytes deflated).
constexpr int kMaxPastedChars = 140 * 1024 * 1024;
// How many token counts the paste parser tries before it gives up.
constexpr int kMaxPasteAttempts = 16;

} // namespace share
} // namespace virn
