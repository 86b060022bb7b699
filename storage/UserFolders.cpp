/*
 * Works out where the program's files belong and guards the folder its built-in content goes to.
 * The base folders share one lookup that only computes a path, and the program's own folders hang
 * below them. The built-in content folder is also made and checked, with a fallback kept for the
 * process outside Windows. The checked write relies on its target folder being private, so that
 * folder has to be obtained first.
 */
#include "storage/UserFolders.h"
#include "storage/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace virn
{
namespace
{

constexpr const char* programFolderName = "VIRN";

juce::File xdgFolder(const char* variable, const char* fallbackBelowHome)
{
#if JUCE_LINUX || JUCE_BSD
    const auto value = juce::SystemStats::getEnvironmentVariable(variable, {});
    // The rules say a relative path is to be ignored.
    if (value.isNotEmpty() && juce::File::isAbsolutePath(value))
        return juce::File(value);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(fallbackBelowHome);
#else
    juce::ignoreUnused(variable);
    // The fallback text doubles as the selector here: ".cache" gives the temporary folder and any
    // other text the application data folder, so config, data and state share one place.
    return juce::String(fallbackBelowHome) == ".cache"
               ? juce::File::getSpecialLocation(juce::File::tempDirectory)
               : juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#endif
}

bool holdsExactly(const juce::File& file, const void* data, size_t size)
{
    if (!file.existsAsFile() || file.getSize() != juce::int64(size))
        return false;
    juce::MemoryBlock onDisk;
    // The size is compared again because the file may have changed since the first look. With size
    // 0 memcmp is skipped, as data may then be null.
    return file.loadFileAsData(onDisk) && onDisk.getSize() == size
           && (size == 0 || std::memcmp(onDisk.getData(), data, size) == 0);
}

} // namespace

juce::File xdgConfigHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
juce::File xdgDataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
juce::File xdgStateHome() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }
juce::File xdgCacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

juce::File configFolder() { return xdgConfigHome().getChildFile(programFolderName); }
juce::File dataFolder() { return xdgDataHome().getChildFile(programFolderName); }
juce::File stateFolder() { return xdgStateHome().getChildFile(programFolderName); }
juce::File cacheFolder() { return xdgCacheHome().getChildFile(programFolderName); }

bool isPrivateFolder(const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.isDirectory() && !folder.isSymbolicLink();
#else
    struct stat info
    {
    };
    if (lstat(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    // Others may read but not write: mode 0755 passes, 0775 fails on its group write bit. lstat
    // looks at a link itself, so S_ISDIR refuses it.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#endif
}

bool makePrivateFolder(const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.createDirectory().wasOk() && isPrivateFolder(folder);
#else
    if (!folder.getParentDirectory().createDirectory().wasOk())
        return false;
    const auto path = folder.getFullPathName().toRawUTF8();
    // An existing entry is no failure yet, since the final check judges whatever stands there.
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return false;
    // A folder of ours that others may write to (an earlier build made it so) is closed to them;
    // one that is not ours stays as it is and is refused.
    struct stat info
    {
    };
    // chmod follows links, so the type and owner are checked first. Its result needs no look,
    // because isPrivateFolder reads the mode again.
    if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        chmod(path, 0700);
    return isPrivateFolder(folder);
#endif
}

juce::File builtinContentFolder()
{
    // Asked afresh each time (a few system calls): the folder may have been removed since, or
    // the home changed, and the files written next must land in a folder that is ours now.
    const auto cache = cacheFolder();
    if (makePrivateFolder(cache) && makePrivateFolder(cache.getChildFile("VIRN-builtin")))
        return cache.getChildFile("VIRN-builtin");
#if !JUCE_WINDOWS
    static std::mutex lock;
    static juce::File fallback;
    // Held until the fallback is made, so that two threads at once share one folder instead of
    // making two.
    const std::lock_guard<std::mutex> hold(lock);
    if (fallback != juce::File() && isPrivateFolder(fallback) && isPrivateFolder(fallback.getParentDirectory()))
        return fallback;
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("VIRN-" + juce::String(int(geteuid())) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp writes the chosen name over the six X's, which must stay last in the pattern;
    // afterwards pattern holds the real path.
    if (mkdtemp(pattern.data()) != nullptr)
    {
        const auto own = juce::File(juce::String(pattern)).getChildFile("VIRN-builtin");
        if (makePrivateFolder(own))
            return fallback = own;
    }
#endif
    // An empty File means no private folder could be had.
    return {};
}

juce::File adoptEarlierFile(const juce::File& now, const juce::File& earlier)
{
    if (now.exists() || !earlier.existsAsFile() || !now.getParentDirectory().createDirectory().wasOk())
        return now;
    copyFileWhole(earlier, now);
    return now;
}

bool writeCheckedFile(const juce::File& target, const void* data, size_t size)
{
    if (holdsExactly(target, data, size))
        return true;
    if (!replaceFileWhole(target, data, size))
        return false;
    return holdsExactly(target, data, size);
}

} // namespace virn
