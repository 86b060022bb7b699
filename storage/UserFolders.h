#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The base folders every file the program writes lies under, as the XDG base directory rules
// name them: the variable when it holds an absolute path, else its default below the home
// folder. Elsewhere than Linux, the framework's user application data folder (config, data,
// state) and the temporary folder (cache) stand in. None is created here.
juce::File xdgConfigHome(); // $XDG_CONFIG_HOME, ~/.config: settings, rigs, presets
juce::File xdgDataHome();   // $XDG_DATA_HOME, ~/.local/share: files recovered from sessions
juce::File xdgStateHome();  // $XDG_STATE_HOME, ~/.local/state: logs
juce::File xdgCacheHome();  // $XDG_CACHE_HOME, ~/.cache: what the program can make again

// The program's folder below each ("VIRN"). Not created here.
juce::File configFolder();
juce::File dataFolder();
juce::File stateFolder();
juce::File cacheFolder();

// The folder the program's carried content (the default cab IRs, the factory captures and
// IRs, the built-in amp and ROVAVURAD models on their way into the loaders) is written to:
// "VIRN-builtin" in the cache folder, made and checked to be this user's own, a real folder
// (no link) that nobody else may write to, so that no other user of the machine can plant or
// swap what every player plays. When that cannot be had (a cache folder another user made
// first), a fresh private folder of this process under the temporary folder, made in one step.
// Made (again, when it went away) and checked on every call; any thread.
juce::File builtinContentFolder();

// True for a folder that is this user's own and that only this user can write to; a link is
// not such a folder.
bool isPrivateFolder(const juce::File& folder);

// Makes `folder` (its parents as the framework makes them) with only this user allowed in;
// true when it then is a private folder (isPrivateFolder).
bool makePrivateFolder(const juce::File& folder);

// `now`, after copying `earlier` there (whole, through a temporary file) when `now` does not
// exist and `earlier` does: a file that moved to an XDG folder keeps what the player had in it,
// and the earlier file stays where it was.
juce::File adoptEarlierFile(const juce::File& now, const juce::File& earlier);

// Puts exactly these bytes at target, which lies in a private folder: a file already there is
// kept only when it holds them byte for byte, else the bytes go to a temporary file beside it
// that then replaces it in one step. False when target does not hold them afterwards.
bool writeCheckedFile(const juce::File& target, const void* data, size_t size);

} // namespace virn
