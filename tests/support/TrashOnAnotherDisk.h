#pragma once

// For as long as it lives, HOME names a fresh folder with a Trash on another file system than the
// test's temporary folder, where a move to the Trash is a copy and a delete. `ok` is false (and
// HOME unchanged) when this machine has no such file system to write to.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace virn::test
{

struct TrashOnAnotherDisk
{
    TrashOnAnotherDisk()
    {
        const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        struct stat tempInfo
        {
        };
        if (stat(temp.getFullPathName().toRawUTF8(), &tempInfo) != 0)
            return;
        for (const char* candidate : { "/dev/shm", "/run/user" })
        {
            struct stat info
            {
            };
            if (stat(candidate, &info) != 0 || info.st_dev == tempInfo.st_dev)
                continue;
            const auto home = juce::File(candidate).getChildFile("virn-home-" + juce::Uuid().toString());
            if (!home.getChildFile(".local/share/Trash/files").createDirectory().wasOk())
                continue;
            dir = home;
            trash = home.getChildFile(".local/share/Trash/files");
            if (const char* before = std::getenv("HOME"))
                homeBefore = before;
            setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
            ok = true;
            return;
        }
    }
    ~TrashOnAnotherDisk()
    {
        if (!ok)
            return;
        if (homeBefore.isNotEmpty())
            setenv("HOME", homeBefore.toRawUTF8(), 1);
        else
            unsetenv("HOME");
        dir.deleteRecursively();
    }
    TrashOnAnotherDisk(const TrashOnAnotherDisk&) = delete;
    TrashOnAnotherDisk& operator=(const TrashOnAnotherDisk&) = delete;

    // Every file the Trash holds, hidden ones too.
    juce::Array<juce::File> trashed() const { return trash.findChildFiles(juce::File::findFilesAndDirectories, false); }
    // Every note of the Trash, of where a file was.
    juce::Array<juce::File> notes() const
    {
        return trash.getSiblingFile("info").findChildFiles(juce::File::findFilesAndDirectories, false);
    }

    bool ok = false;
    juce::File dir, trash;
    juce::String homeBefore;
};

} // namespace virn::test
