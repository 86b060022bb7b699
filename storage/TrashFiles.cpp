#include "storage/TrashFiles.h"

#include "storage/WholeFile.h"

#include <cstdio>
#include <cstring>

namespace virn
{

namespace
{
enum class TrashMove
{
    moved,
    noTrash,
    failed
};

#if !JUCE_WINDOWS
// The folders the framework's own move to the Trash uses, in its order.
juce::File trashFolder()
{
    for (const char* path : { "~/.Trash", "~/.local/share/Trash/files" })
        if (const juce::File folder(path); folder.isDirectory())
            return folder;
    return {};
}

bool sameBytes(const juce::File& a, const juce::File& b)
{
    juce::FileInputStream in(a), copy(b);
    if (!in.openedOk() || !copy.openedOk() || in.getTotalLength() != copy.getTotalLength())
        return false;
    juce::HeapBlock<char> one(64 * 1024), two(64 * 1024);
    for (;;)
    {
        const int n = in.read(one.get(), 64 * 1024);
        if (n < 0 || copy.read(two.get(), n) != n || std::memcmp(one.get(), two.get(), size_t(n)) != 0)
            return false;
        if (n == 0)
            return copy.isExhausted();
    }
}

// A Trash on another disk is reached by a copy and a delete, and the framework's copy does not
// look at its writes: a full disk there cut the copy short and the rig was deleted anyway. So
// the original goes only once the copy in the Trash holds every one of its bytes.
TrashMove moveIntoTrash(const juce::File& file)
{
    const auto trash = trashFolder();
    if (trash == juce::File())
        return TrashMove::noTrash;
    const auto target = trash.getNonexistentChildFile(file.getFileNameWithoutExtension(), file.getFileExtension());
    if (std::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return TrashMove::moved;
    if (!copyFileWhole(file, target) || !sameBytes(file, target) || !file.deleteFile())
    {
        target.deleteFile();
        return TrashMove::failed;
    }
    return TrashMove::moved;
}
#else
// The shell's own move to the Recycle Bin; when it cannot take the file, the delete is for good.
TrashMove moveIntoTrash(const juce::File& file) { return file.moveToTrash() ? TrashMove::moved : TrashMove::noTrash; }
#endif
} // namespace

juce::String moveFileToTrash(const juce::File& file)
{
    if (!file.exists())
        return {};
    switch (moveIntoTrash(file))
    {
    case TrashMove::moved:
        return {};
    case TrashMove::noTrash:
        if (file.deleteFile() || !file.exists())
            return {};
        return "Couldn't delete " + file.getFullPathName();
    case TrashMove::failed:
        break;
    }
    return "Couldn't move " + file.getFullPathName() + " to the Trash, so it was kept";
}

} // namespace virn
