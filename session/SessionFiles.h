#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// "Recovered Files" in the program's data folder (dataFolder: $XDG_DATA_HOME/VIRN), where
// files carried inside a session are written when their own paths are missing here.
juce::File recoveredFilesFolder();

// Reduces a file name taken from a session or rig (possibly a whole path from another
// computer, in either separator style) to a plain, harmless file name: no separators,
// no "..", no control or reserved characters, no hidden or reserved device names.
// Never empty.
juce::String safeRecoveredFileName(const juce::String& storedPath);

// Sets key to path (always) and, when path names a readable file of at most 16 MiB,
// key + "_data" to its zlib-compressed content in the framework's block text form.
// Any thread that may read files.
void embedFileData(juce::ValueTree& files, const juce::String& key, const juce::String& path);

// The extensions a file of a session key can load ("nam" for the captures, the IR formats for
// the cab and reverb IRs), ";"-separated; "" for a key that names no file to recover.
juce::String recoverableExtensions(const juce::String& key);

// The file of key: the stored absolute path when that file exists here; otherwise the
// embedded copy, written into the recovered-files folder under a safe name, when that name has
// an extension the key can load (recoverableExtensions). A copy with
// the same content already there is reused; a different file of the same name is never
// replaced but gets its own content-derived name. Returns no file when neither exists or
// the embedded data is damaged or larger than the embedding limit.
juce::File recoverEmbeddedFile(const juce::ValueTree& files, const juce::String& key,
                               const juce::File& recoveredFolder = recoveredFilesFolder());

} // namespace virn
