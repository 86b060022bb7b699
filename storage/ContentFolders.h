#pragma once

#include "storage/UserDataStore.h"

#include <juce_core/juce_core.h>

#include <climits>

namespace virn
{

namespace Library
{
enum class Kind
{
    captures = 0,
    irs = 1
};
}

// The factory content folder of a kind: the common application data folder's
// "VIRN"/"Captures" (or "IRs"), else $VIRN_CONTENT_DIR/"captures" (or "irs").
juce::File getFactoryContentDir(Library::Kind kind);

// A factory content file of a kind by its path relative to the content folder; when that file
// does not exist and the program carries one by that path (embeddedFactoryContentRoot), the
// carried copy. The file need not exist.
juce::File resolveFactoryContent(Library::Kind kind, const juce::String& relativePath);

// The folder a kind's factory files are listed from (menus, arrows, browsers): the installed
// content folder when there is one, else the copy of the content the program carries
// (embeddedFactoryContentRoot), else the installed folder's name.
juce::File getBrowsableFactoryContentDir(Library::Kind kind);

// Whether the file lies in the installed factory folder of the kind or in the carried copy.
bool isFactoryContentFile(Library::Kind kind, const juce::File& file);

// The wildcard list of a kind's files ("*.nam", or the IR formats), ";"-separated.
juce::String contentPatterns(Library::Kind kind);
bool matchesContentPattern(Library::Kind kind, const juce::File& file); // letter case ignored

// The kind's files lying directly in its browsable factory folder (no sub-folders), in factory
// order: ascending by full path, letter case ignored. Empty for a missing folder.
juce::Array<juce::File> listFactoryContent(Library::Kind kind);

// The player's own IR folder ("userIrFolder" in the ui settings) when it names an existing
// folder by an absolute path; else an empty file.
juce::File getUserIrFolder();

// Every IR file in the folder and below it, in natural order of the path relative to it (IR 9
// before IR 10), at most maxUserIrFiles: the first of them in that order. Only regular files,
// each once; links to folders are not followed. The walk and its sort are bounded in depth,
// entries and time, so a folder that holds a whole disk cannot freeze the caller.
constexpr int maxUserIrFiles = 2000;
juce::Array<juce::File> listIrFilesIn(const juce::File& folder);

// Factory order: ascending by full path, letter case ignored.
void sortFilesInFactoryOrder(juce::Array<juce::File>& files);

// Natural order (runs of digits as numbers, case ignored) of each file's path relative to base;
// only the first `keep` are kept (sorting only those, which bounds the time a large folder costs).
void sortFilesByRelativePath(juce::Array<juce::File>& files, const juce::File& base, int keep = INT_MAX);

} // namespace virn
