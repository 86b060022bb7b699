/*
 * Holds the built-in list of audio interfaces with their input levels and answers questions about
 * it. A device name is reduced to plain lower-case words and compared with each row's patterns to
 * find the best row, and a search uses the same reduction, so both ignore case and punctuation. A
 * row's display name is the key that leads back to its index, and its level becomes an input trim
 * measured from a common reference. The table is built once and then only read, so row indices
 * stay valid while the program runs.
 */
#include "ui/panels/InterfaceTable.h"

namespace virn::ui
{

namespace
{
// A lower bound and not a marker value: a row below it, such as the last one at -999, has no known
// level. The list painting tests against the same -100 on its own, so the two have to agree.
constexpr float noLevel = -100.0f;

// Patterns are separated by "|", and a leading "=" asks for the whole device name. The first entry
// has to stay at modelerRow, since isModelerEntry reads it by position. Its patterns span several
// string literals that the compiler joins, so each piece but the last ends in "|"; without that,
// two patterns would merge into one. Where two rows carry an equally long matching pattern the
// earlier row wins, so the order matters.
std::vector<InterfaceEntry> buildTable()
{
    return {
        { "", "Modeler as interface (Fractal, Helix, Quad Cortex, Kemper, etc.)", 14.0f, 1,
          "axe fx|axefx|=fm3|fractal fm3|=fm9|fractal fm9|fractal|helix|hx stomp|pod go|line 6 pod|quad cortex|"
          "neural dsp|kemper|profiler|headrush|boss gx|ampero|valeton|nux mg" },
        { "Focusrite", "Scarlett Solo (4th Gen)", 12.0f, 1, "scarlett solo 4th gen" },
        { "Focusrite", "Scarlett 2i2 (4th Gen)", 12.0f, 0, "scarlett 2i2 4th gen" },
        { "Focusrite", "Scarlett 4i4 (4th Gen)", 12.0f, 1, "scarlett 4i4 4th gen" },
        { "Focusrite", "Scarlett Solo (3rd Gen)", 12.5f, 1, "scarlett solo usb|scarlett solo" },
        { "Focusrite", "Scarlett 2i2 (3rd Gen)", 12.5f, 0, "scarlett 2i2 usb|scarlett 2i2" },
        { "Focusrite", "Scarlett 4i4 (3rd Gen)", 12.5f, 1, "scarlett 4i4 usb|scarlett 4i4" },
        { "Focusrite", "Clarett+ 2Pre", 12.5f, 1, "clarett 2pre" },
        { "Universal Audio", "Volt 1", 12.5f, 1, "volt 1" },
        { "Universal Audio", "Volt 2", 12.5f, 0, "volt 2" },
        { "Universal Audio", "Volt 2 (Gen 2)", 13.0f, 0, "volt 2 gen 2" },
        { "Universal Audio", "Volt 176", 12.5f, 1, "volt 176" },
        { "Universal Audio", "Volt 276", 12.5f, 1, "volt 276" },
        { "Universal Audio", "Volt 4", 12.5f, 1, "volt 4" },
        { "Universal Audio", "Apollo Twin X", 12.2f, 0, "apollo twin x|universal audio thunderbolt" },
        { "Universal Audio", "Apollo Twin MkII", 12.2f, 1, "apollo twin" },
        { "Universal Audio", "Apollo Solo", 12.2f, 1, "apollo solo" },
        { "Apogee", "Duet 3", 18.0f, 0, "duet 3" },
        { "Apogee", "BOOM", 18.0f, 1, "boom" },
        { "Apogee", "Symphony Desktop", 18.0f, 1, "symphony desktop" },
        { "MOTU", "M2", 16.0f, 0, "=m2|motu m2" },
        { "MOTU", "M4", 16.0f, 0, "=m4|motu m4" },
        { "MOTU", "M6", 16.0f, 1, "=m6|motu m6" },
        { "MOTU", "UltraLite-mk5", 16.0f, 1, "ultralite mk5" },
        { "Audient", "iD4 (MkII)", 12.0f, 0, "id4" },
        { "Audient", "iD14 (MkII)", 12.0f, 0, "id14" },
        { "Audient", "iD44 (MkII)", 12.0f, 1, "id44" },
        { "Audient", "EVO 4", 10.0f, 0, "evo4|evo 4" },
        { "Audient", "EVO 8", 10.0f, 1, "evo8|evo 8" },
        { "PreSonus", "Studio 24c", 19.0f, 0, "studio 24c" },
        { "PreSonus", "Studio 26c", 19.0f, 1, "studio 26c" },
        { "PreSonus", "AudioBox USB 96", 10.0f, 1, "audiobox usb 96|audiobox usb" },
        { "PreSonus", "Quantum ES 2", 19.0f, 1, "quantum es 2|quantum es2" },
        { "Steinberg", "UR22C", 11.2f, 0, "ur22c" },
        { "Steinberg", "UR22mkII", 11.2f, 1, "ur22mkii|ur22" },
        { "Steinberg", "IXO22", 11.2f, 1, "ixo22" },
        { "Native Instruments", "Komplete Audio 1", 10.0f, 1, "komplete audio 1" },
        { "Native Instruments", "Komplete Audio 2", 10.0f, 1, "komplete audio 2" },
        { "Native Instruments", "Komplete Audio 6 MK2", 10.0f, 1, "komplete audio 6" },
        { "Arturia", "MiniFuse 1", 11.5f, 1, "minifuse 1" },
        { "Arturia", "MiniFuse 2", 11.5f, 0, "minifuse 2" },
        { "Arturia", "MiniFuse 4", 11.5f, 1, "minifuse 4" },
        { "SSL", "SSL 2 (MKII)", 15.0f, 0, "ssl 2 mkii" },
        { "SSL", "SSL 2+ (MKII)", 15.0f, 0, "ssl 2 mkii" },
        { "SSL", "SSL 2 / 2+ (MKI)", 15.0f, 0, "=ssl 2|ssl 2" },
        { "Behringer", "UMC202HD", -3.0f, 0, "umc202hd" },
        { "Behringer", "UMC204HD", -3.0f, 0, "umc204hd" },
        { "Behringer", "UMC404HD", -3.0f, 0, "umc404hd" },
        { "Behringer", "UMC22", 2.0f, 0, "umc22" },
        { "RME", "Babyface Pro FS", 13.0f, 1, "babyface pro fs|babyface pro|babyface" },
        { "RME", "Fireface UCX II", 13.0f, 1, "fireface ucx ii|fireface ucx" },
        { "Antelope", "Zen Go Synergy Core", 20.0f, 1, "zen go" },
        { "Antelope", "Zen Q Synergy Core", 20.0f, 1, "zen q" },
        { "", "Other / not listed", -999.0f, 0, "" },
    };
}

bool hasLevel(const InterfaceEntry& row) { return row.inputDbu >= noLevel; }

// True when `word` starts a blank-separated word of `haystack` (which begins with a blank).
bool startsAWord(const juce::String& haystack, const juce::String& word) { return haystack.contains(" " + word); }
} // namespace

const std::vector<InterfaceEntry>& interfaceTable()
{
    // Built on the first call, and the language makes that initialisation thread-safe. References
    // into the table stay valid until the program exits.
    static const std::vector<InterfaceEntry> table = buildTable();
    return table;
}

// The brand is put in front when there is one, as in "Focusrite Clarett+ 2Pre"; the modeler entry
// and the last row give the model alone. findInterfaceIndex compares this exact text, so after a
// change to a brand or model a name kept under the old spelling is no longer found.
juce::String interfaceDisplayName(const InterfaceEntry& row)
{
    const juce::String model(row.model);
    if (!hasLevel(row) || row.brand == nullptr || row.brand[0] == 0)
        return model;
    return juce::String(row.brand) + " " + model;
}

// Compares text and not pointers, so a copy of the model name works. Null counts as an empty
// string, which is not the modeler's name, and gives false.
bool isModelerEntry(const char* model)
{
    return juce::String(model != nullptr ? model : "") == juce::String(interfaceTable()[modelerRow].model);
}

// The comparison is exact, including case and punctuation, unlike the matching of device names
// below. An unknown or empty name gives -1, which callers have to check before indexing.
int findInterfaceIndex(const juce::String& displayName)
{
    const auto& table = interfaceTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (interfaceDisplayName(table[i]) == displayName)
            return int(i);
    return -1;
}

// Letters and digits are kept in lower case, and a run of anything else becomes one blank:
// "Scarlett 2i2 (4th Gen)" turns into "scarlett 2i2 4th gen". Text with no letter or digit gives
// an empty string.
juce::String normaliseForMatch(const juce::String& text)
{
    // JUCE's own classification, so the result does not depend on the C library's locale.
    const auto lower = text.toLowerCase();
    juce::String out;
    out.preallocateBytes(lower.getNumBytesAsUTF8());
    bool lastBlank = true; // drops leading blanks and collapses runs as it goes
    for (auto p = lower.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isLetterOrDigit(c))
        {
            out += juce::String::charToString(c);
            lastBlank = false;
        }
        else if (!lastBlank)
        {
            out += ' ';
            lastBlank = true;
        }
    }
    // Trailing punctuation leaves one blank behind, as the ")" in the example does, and the
    // whole-name comparison would fail on it.
    return out.trimEnd();
}

// Tries all patterns and keeps the longest match, so a specific model beats a general one.
// "Scarlett 2i2 4th Gen" matches both "scarlett 2i2" (12 characters) and "scarlett 2i2 4th gen"
// (20), and the second decides. Returns a table index, or -1 when nothing matches.
int matchInterfaceName(const juce::String& deviceName)
{
    const auto name = normaliseForMatch(deviceName);
    if (name.isEmpty())
        return -1;
    // The blanks at both ends let a pattern match whole words even at the start or end of the
    // name: "volt 2" is found in "volt 2" but not in "volt 276".
    const auto haystack = " " + name + " ";
    const auto& table = interfaceTable();
    int best = -1, bestLength = 0;
    for (size_t row = 0; row < table.size(); ++row)
    {
        juce::StringArray alternatives;
        alternatives.addTokens(table[row].matchPatterns, "|", "");
        for (const auto& alternative : alternatives)
        {
            // The "=" has to be noticed before the text is normalised, which would drop it. It
            // guards short names: "=m2" accepts a device called just "M2", not any name that has
            // m2 among its words.
            const bool exact = alternative.startsWithChar('=');
            const auto text = normaliseForMatch(exact ? alternative.substring(1) : alternative);
            if (text.isEmpty())
                continue;
            const bool matched = exact ? text == name : haystack.contains(" " + text + " ");
            // The strict comparison leaves a tie with the row found first.
            if (matched && text.length() > bestLength)
            {
                best = int(row);
                bestLength = text.length();
            }
        }
    }
    return best;
}

bool interfaceMatchesSearch(const InterfaceEntry& row, const juce::String& search)
{
    // A row without a level stays in the list whatever is typed, so there is something to pick
    // when the search finds no interface.
    if (!hasLevel(row))
        return true;
    juce::StringArray words;
    words.addTokens(normaliseForMatch(search), " ", "");
    words.removeEmptyStrings();
    const auto haystack =
        " " + normaliseForMatch(interfaceDisplayName(row)) + " " + normaliseForMatch(row.matchPatterns) + " ";
    // Every typed word has to start some word of the name or the patterns, in any order: "2i2 foc"
    // finds the Focusrite 2i2 rows, while "i2" alone does not. An empty search has no words and
    // accepts the row.
    for (const auto& word : words)
        if (!startsAWord(haystack, word))
            return false;
    return true;
}

// The trim is the row's level minus the reference, limited to the same range in both directions.
// Before the limit, an interface at 19 dBu gets 7 dB more than one at 12. When the row has no
// level the result is false and trimDb keeps its old value, so the caller has to test the result
// first.
bool impliedInterfaceTrim(const InterfaceEntry& row, float& trimDb)
{
    if (!hasLevel(row))
        return false;
    trimDb = juce::jlimit(-interfaceTrimLimitDb, interfaceTrimLimitDb, row.inputDbu - interfaceReferenceDbu);
    return true;
}

} // namespace virn::ui
