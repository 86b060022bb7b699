#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace virn
{

// User rigs and module presets, one XML file per name in a folder of the caller's. The file
// name is a legal form of the name; the name the user gave is the root's "name" attribute,
// which lists show. Every operation reads the folder afresh (the name inside a file is read again
// only when the file changed since it was last read), and those that can fail give the sentence
// to show ("" when done). Message thread; they block until the disk work is done.

// 255 bytes of a file name, less the ".virnrig" extension and what the two temporary files of a
// save add: ours beside the target, and the hidden one the framework writes that one through,
// each "_temp" and up to eight hex digits.
constexpr int kMaxLegalPresetNameBytes = 220;

// The file-name form of a name: trimmed, the characters no file name may hold removed, cut to
// 128 characters and to kMaxLegalPresetNameBytes of UTF-8, leading full stops dropped;
// "Untitled" when nothing is left. Never holds a path separator, so the file always lies
// directly in the folder. Files of another extension give their own byte limit.
juce::String legalPresetName(const juce::String& name, int maxBytes = kMaxLegalPresetNameBytes);
// The longest start of the text that holds at most maxBytes of UTF-8.
juce::String cutToUtf8Bytes(const juce::String& text, int maxBytes);
// The longest name kept from outside: far beyond the name dialog's 256 characters and the
// suffixes an import or a copy adds.
constexpr int kMaxPresetNameChars = 1024;
// The one-line form of a name that comes from outside (a file, a share, pasted text): each run
// of line breaks and other control characters becomes one space, and a name longer than
// kMaxPresetNameChars characters is cut there. A name is one line of the lists, the status line
// and the setlist's file, which keeps one rig a line. Any other name is returned as it is.
juce::String plainPresetName(const juce::String& name);
// Whether a character ends a line where it stands in a list, a status line or a log: the control
// characters (C0 and C1) and the Unicode line and paragraph separators.
bool breaksLine(juce::juce_wchar c) noexcept;

// The shown names of every file with that extension in the folder (not recursive): the root
// element's "name" attribute in its one-line form, else the file name without extension; natural order, ignoring case.
juce::StringArray listPresetNames(const juce::File& folder, const juce::String& extension);

// One file of a folder's listing and the name shown for it.
struct PresetFileEntry
{
    juce::String name;
    juce::File file;
};
// The files behind listPresetNames, in its order. Two files may show one name (a copy made in a
// file manager keeps the name inside it): the one the name finds (findPresetFile) comes first,
// the others after it by file name, so that each row of a list can keep the file it shows.
std::vector<PresetFileEntry> listPresetFiles(const juce::File& folder, const juce::String& extension);
// Whether more than one file of the listing shows this name.
bool presetNameShared(const std::vector<PresetFileEntry>& listing, const juce::String& name);

// Whether listPresetNames would list the name. The file of the name's legal form is looked at
// first, as a rig saved by the program lies there; the whole folder only when that file shows
// another name or is not there.
bool presetNameListed(const juce::File& folder, const juce::String& name, const juce::String& extension);

// The name followed by the suffix, the name shortened as far as needed for the legal form to
// keep the whole suffix: names that differ in their suffix then never share a file.
juce::String nameWithSuffix(const juce::String& name, const juce::String& suffix);

// Whether the file of the name's legal form exists in the folder.
bool presetExists(const juce::File& folder, const juce::String& name, const juce::String& extension);

// The name lists show for the file of the name's legal form, which a save of the name replaces:
// another name when the two share that form ("Rig #1" and "Rig 1"). Empty when no file is there.
juce::String presetNameInFileOf(const juce::File& folder, const juce::String& name, const juce::String& extension);

// The file that holds the named tree: the legal-form file when its stored name is this name (or
// it has none), else the first file of the folder whose stored name is exactly this one;
// a null file when none is.
juce::File findPresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension);

// Writes the tree (a deep copy named with the trimmed name) into the legal-form file through a
// temporary file, so a failed write leaves the earlier file in place. `into`, a file directly in
// the folder, is written instead: a tree read from a file of another name goes back into it.
juce::String savePresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension,
                            const juce::ValueTree& tree, bool replace, const juce::File& into = {});

// The tree of the named file; invalid when none is found or it can not be read.
juce::ValueTree loadPresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension);

// Gives a stored tree a new name (and file); the file it came from is removed only after the new
// one was written, and only when it is not the new one. `from`, a file directly in the folder,
// is the one renamed instead of the file the old name finds. A new name that another file
// shows (its legal-form file, or one of another file name that stores it) is taken.
juce::String renamePresetFile(const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                              const juce::String& extension, const juce::File& from = {});

// Moves the named file to the trash (deleting it when there is no trash); a file the trash could
// not take whole stays where it was. `from`, a file directly in the folder, instead of the file
// the name finds.
juce::String deletePresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension,
                              const juce::File& from = {});

// The quoted sentence of a name that is taken.
juce::String presetTakenMessage(const juce::String& name);

} // namespace virn
