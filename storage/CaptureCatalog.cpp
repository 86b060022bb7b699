/*
 * Looks up a capture's descriptive fields in the nearest catalog.json and turns gear types and
 * capture names into display wording. findCatalogEntry climbs from the capture's folder, gets the
 * parsed file from readCatalogFile and searches it by relative path. The parses sit in one
 * process-wide map behind one mutex. The two wording functions work on their argument alone and
 * touch neither the disk nor the map.
 */
#include "storage/CaptureCatalog.h"

#include "storage/BoundedJson.h"
#include "storage/CreditText.h"
#include "storage/FileStamp.h"

#include <map>
#include <mutex>

namespace virn
{
namespace
{
// A catalogue names each capture of its pack with a few short fields: a few hundred bytes each.
constexpr juce::int64 maxCatalogueBytes = juce::int64(8) << 20;
// Held through the read and parse as well, so two threads asking for the same new catalogue parse
// it once; the price is that a slow read holds up lookups of other catalogues.
std::mutex catalogueLock;

struct ParsedCatalogue
{
    FileStamp stamp {};
    juce::var parsed;
};

// One parsed catalogue per file, kept with the stamp of the version it was read from. The
// framework's modification time ends at the second here, and a copy may keep the earlier file's
// time: keyed by that time, a catalogue saved again showed the titles of the version before.
std::map<juce::String, ParsedCatalogue>& catalogueCache()
{
    static std::map<juce::String, ParsedCatalogue> cache;
    return cache;
}
} // namespace

void readCatalogFile(juce::var& out, const juce::File& catalogFile)
{
    const std::lock_guard<std::mutex> hold(catalogueLock);
    // Taken before the file is read. If the file changes in between, the older stamp is stored
    // with the parse, so the next call sees a difference and reads again.
    const auto stamp = fileStampOf(catalogFile);
    auto& cached = catalogueCache()[catalogFile.getFullPathName()];
    // A default stamp never counts as a hit. A new map entry starts with one, so without this test
    // a file whose stamp is also the default would match it and yield void without being read.
    if (stamp != FileStamp {} && cached.stamp == stamp)
    {
        out = cached.parsed;
        return;
    }
    juce::var parsed;
    if (catalogFile.existsAsFile() && readBoundedJsonFile(catalogFile, maxCatalogueBytes, parsed).failed())
        parsed = juce::var();
    // A failed read is stored too, as void, so a broken catalogue is not parsed again until its
    // stamp changes.
    cached = { stamp, parsed };
    out = parsed;
}

bool findCatalogEntry(const juce::File& captureFile, CatalogEntry& out)
{
    auto folder = captureFile.getParentDirectory();
    for (int tried = 0; tried < 4 && folder.getFullPathName().isNotEmpty() && folder.exists(); ++tried)
    {
        const auto catalog = folder.getChildFile("catalog.json");
        if (!catalog.existsAsFile())
        {
            const auto parent = folder.getParentDirectory();
            // The parent of a root folder is the folder itself, so there is nothing further up to
            // try.
            if (parent == folder)
                break;
            folder = parent;
            continue;
        }
        juce::var parsed;
        readCatalogFile(parsed, catalog);
        // The key is relative to the folder that holds the catalogue and uses forward slashes on
        // every platform: for packs/catalog.json and packs/amps/x.nam it is "amps/x.nam". The
        // comparison below heeds letter case.
        const auto key = captureFile.getRelativePathFrom(folder).replaceCharacter('\\', '/');
        const auto files = parsed.getProperty("files", juce::var());
        juce::var entry;
        if (auto* object = files.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (property.name.toString() == key)
                {
                    entry = property.value;
                    break;
                }
        if (!entry.isObject() || entry.getDynamicObject() == nullptr)
            return false;
        const auto text = [&](const char* name) {
            const auto v = entry.getProperty(name, juce::var());
            // A missing field becomes an empty string, so all six fields of `out` are overwritten
            // and none keeps an earlier capture's value.
            return v.isVoid() ? juce::String() : v.toString();
        };
        out.title = text("title");
        out.category = text("category");
        out.vibe = text("vibe");
        out.gear = cleanCreditText(text("gear"));
        out.credit = cleanCreditText(text("credit"));
        out.source = cleanCreditText(text("source"));
        return true;
    }
    return false;
}

juce::String captureTypeLabel(const juce::String& gearType)
{
    const auto t = gearType.toLowerCase();
    if (t == "amp")
        return "AMP";
    if (t == "pedal")
        return "PEDAL";
    if (t == "pedal_amp")
        return "PEDAL + AMP";
    if (t == "amp_cab")
        return "AMP + CAB";
    if (t == "amp_pedal_cab" || t == "full_rig" || t == "full-rig")
        return "FULL RIG";
    if (t == "preamp")
        return "PREAMP";
    // A type not listed above is shown as it came, in capitals: "combo" gives "COMBO". Only an
    // empty type becomes "CAPTURE".
    if (t.isNotEmpty())
        return gearType.toUpperCase();
    return "CAPTURE";
}

bool captureCabWording(const juce::String& name)
{
    auto t = name.toLowerCase();
    for (const char* c : { "_", "-", ".", "(", ")", "[", "]" })
        t = t.replace(c, " ");
    // The added spaces let phrases that begin or end with a space match at the edges of the name.
    // "Deluxe_(No-Cab)" ends up as " deluxe no cab ", which contains " no cab".
    t = " " + t + " ";
    // One pass can leave doubles behind, as four spaces become two, so it repeats until none
    // remain.
    while (t.contains("  "))
        t = t.replace("  ", " ");
    t = t.replace(" + ", "+").replace(" & ", "&");

    static const char* const without[] = { " no cab",     "without cab", "w/o cab", "amp only", "head only",
                                           "preamp only", "di only",     " no ir ", "cabless",  "no cabinet" };
    // Has to run before the other list: "Full Rig no cab" contains phrases from both, and the
    // answer must be false.
    for (const char* phrase : without)
        if (t.contains(phrase))
            return false;
    // Spaces inside the quotes mark word edges: " amp cab " does not match "preamp cab", because a
    // letter stands before "amp" there.
    static const char* const with[] = { " full rig ",    " fullrig ",      "full rig+", "amp+cab",
                                        "amp&cab",       " amp cab ",      "amp+ir",    "w/ cab",
                                        "w/cab",         " with cab",      "+cab ",     "&cab ",
                                        " amp and cab ", " head and cab ", "head+cab",  " ampcab " };
    for (const char* phrase : with)
        if (t.contains(phrase))
            return true;
    return false;
}

} // namespace virn
