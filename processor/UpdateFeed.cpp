/*
 * Turns the text of an update feed into a CheckResult and keeps no state between calls. parseFeed
 * bounds and parses the JSON, reads the plain fields with the platform section ahead of the root,
 * then finds the running version's notes with parseWhatsNew and has cleanNoteLines cut them to
 * size.
 */
#include "processor/UpdateFeed.h"

#include "processor/UpdateVersion.h"
#include "storage/BoundedJson.h"

namespace virn::update
{

namespace
{
// The feed nests two or three levels; anything deeper is not a feed.
constexpr int maxFeedNesting = 16;

// A value as the text it holds. An object or a list holds none: the framework's text for them
// is a placeholder ("[Array]", or "Object" and its memory address), which the pill's tooltip
// showed as the release's notes and the settings kept.
juce::String textOf(const juce::var& value)
{
    return value.isObject() || value.isArray() ? juce::String() : value.toString().trim();
}

// The platform's key wins by being present, not by having text: an empty "url" there yields an
// empty string and the root's "url" is not tried.
juce::String field(const juce::var& root, const juce::Identifier& key)
{
    const auto& section = root[feedPlatformKey];
    if (auto* object = section.getDynamicObject(); object != nullptr && object->hasProperty(key))
        return textOf(object->getProperty(key));
    return textOf(root[key]);
}

// Splits text at its line breaks, so that one array element holding three lines counts as three
// towards maxNoteLines.
void addLines(juce::StringArray& out, const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    out.addArray(lines);
}
} // namespace

bool isHttpsUrl(const juce::String& url) { return url.startsWithIgnoreCase("https://"); }

juce::var parseWhatsNew(const juce::String& version, const juce::var& value)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr || !object->hasProperty("whatsnew"))
        return {};
    auto* map = object->getProperty("whatsnew").getDynamicObject();
    if (map == nullptr)
        return {};
    if (map->hasProperty(version))
        return map->getProperty(version);
    // No exact key, so look for an equal version: "v1.76.0" serves 1.76. The validity test matters
    // because compareVersions ignores non-digits and would take "1.76 beta" for 1.76.
    for (const auto& entry : map->getProperties())
    {
        const auto name = entry.name.toString();
        if (isValidVersion(name) && compareVersions(name, version) == 0)
            return entry.value;
    }
    return {};
}

juce::StringArray cleanNoteLines(const juce::var& notes)
{
    juce::StringArray raw;
    if (const auto* array = notes.getArray())
    {
        for (const auto& element : *array)
            if (element.isString())
                addLines(raw, element.toString());
    }
    else if (notes.isString())
        addLines(raw, notes.toString());

    juce::StringArray lines;
    for (auto line : raw)
    {
        line = line.trim();
        // Each bullet ends in a space, so "-3 dB" keeps its minus; one bullet at most is removed
        // per line.
        for (const char* bullet : { "- ", "* ", "\xe2\x80\xa2 " })
        {
            const auto prefix = juce::String::fromUTF8(bullet);
            if (line.startsWith(prefix))
            {
                line = line.substring(prefix.length()).trim();
                break;
            }
        }
        line = line.removeCharacters("\r\t");
        if (line.isEmpty())
            continue;
        if (line.length() > maxNoteColumns)
            line = line.substring(0, maxNoteColumns).trimEnd();
        lines.add(line);
        // Counted after blank lines are skipped, so they use up none of the 18.
        if (lines.size() >= maxNoteLines)
            break;
    }
    return lines;
}

CheckResult parseFeed(const juce::String& text)
{
    CheckResult result;
    // Checked on the raw text, before the parser has to descend into it.
    if (!jsonNestingWithin(text, maxFeedNesting))
        return result;
    const auto root = parseBoundedJson(text);
    if (root.getDynamicObject() == nullptr)
        return result;
    result.latest = field(root, "latest");
    result.url = field(root, "url");
    result.notes = field(root, "notes");
    auto notes = parseWhatsNew(currentVersion(), root[feedPlatformKey]);
    // Only a void value falls back to the root; an empty string or list in the platform's map
    // means no notes.
    if (notes.isVoid())
        notes = parseWhatsNew(currentVersion(), root);
    result.whatsNew = cleanNoteLines(notes);
    // The fields stay filled when this is false, so callers must test ok first.
    result.ok = isValidVersion(result.latest) && isHttpsUrl(result.url);
    return result;
}

} // namespace virn::update
