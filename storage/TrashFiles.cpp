#include "storage/TrashFiles.h"

#include "storage/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <unistd.h>
#endif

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
// the original goes only once the copy in the Trash holds every one of its bytes. False, with
// no piece of it left in the Trash, when the file is still where it was.
bool moveFile(const juce::File& file, const juce::File& target)
{
    if (std::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    if (!copyFileWhole(file, target) || !sameBytes(file, target) || !file.deleteFile())
    {
        target.deleteFile();
        return false;
    }
    return true;
}
#endif

#if JUCE_MAC
TrashMove moveIntoTrash(const juce::File& file)
{
    const juce::File trash("~/.Trash");
    if (!trash.isDirectory())
        return TrashMove::noTrash;
    const auto target = trash.getNonexistentChildFile(file.getFileNameWithoutExtension(), file.getFileExtension());
    return moveFile(file, target) ? TrashMove::moved : TrashMove::failed;
}
#elif !JUCE_WINDOWS
// The desktop's Trash: each file in "files", beside a note in "info" of where it was and when it
// went, by which a file manager puts it back. Without the note the file lies there with nothing
// to restore it to.
juce::File homeTrash()
{
    // Only an absolute XDG_DATA_HOME counts; one that is empty or relative is as if unset.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return juce::File(juce::CharPointer_UTF8(data)).getChildFile("Trash");
    return juce::File("~/.local/share/Trash");
}

// The path as a trash note holds it: every byte of its UTF-8 but the unreserved characters and
// the slashes written as %XX, so that any name reads back as it was.
juce::String percentEncodedPath(const juce::String& path)
{
    juce::String encoded;
    const char* hex = "0123456789ABCDEF";
    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-'
            || c == '_' || c == '.' || c == '~')
            encoded << juce::String::charToString(juce::juce_wchar(c));
        else
            encoded << "%" << juce::String::charToString(juce::juce_wchar(hex[c >> 4]))
                    << juce::String::charToString(juce::juce_wchar(hex[c & 15]));
    }
    return encoded;
}

constexpr int maxFileNameBytes = 255;
constexpr const char* noteExtension = ".trashinfo";

// The name of the n-th try: the file's own, then "Lead (2).virnrig" and so on. The note's name
// is longer by its extension: a file name near the longest a folder holds is cut before its
// number and extension, as the note keeps the whole path anyway.
juce::String trashName(const juce::File& file, int n)
{
    auto stem = file.getFileNameWithoutExtension();
    auto extension = file.getFileExtension();
    const auto number = n == 1 ? juce::String() : " (" + juce::String(n) + ")";
    const auto roomFor = [&number](const juce::String& ending) {
        return maxFileNameBytes - int(std::strlen(noteExtension)) - int(number.getNumBytesAsUTF8())
               - int(ending.getNumBytesAsUTF8());
    };
    if (roomFor(extension) < 1)
    {
        stem += extension;
        extension.clear();
    }
    while (stem.isNotEmpty() && int(stem.getNumBytesAsUTF8()) > roomFor(extension))
        stem = stem.dropLastCharacters(1);
    return stem + number + extension;
}

bool writeAll(int fd, const juce::String& text)
{
    const char* p = text.toRawUTF8();
    auto left = text.getNumBytesAsUTF8();
    while (left > 0)
    {
        const auto n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Names tried before the Trash counts as full of this name.
constexpr int maxTrashNameTries = 10000;

// The note is made first and exclusively: it reserves the name, so that two programs trashing a
// file of one name at once never write over each other's, and a file in "files" never lacks
// its note. Only a note written whole reserves a name.
TrashMove moveIntoTrash(const juce::File& file)
{
    const auto trash = homeTrash();
    const auto files = trash.getChildFile("files"), info = trash.getChildFile("info");
    if (!files.createDirectory().wasOk() || !info.createDirectory().wasOk())
        return TrashMove::noTrash;
    const auto note = "[Trash Info]\nPath=" + percentEncodedPath(file.getFullPathName())
                      + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S") + "\n";
    for (int n = 1; n <= maxTrashNameTries; ++n)
    {
        const auto name = trashName(file, n);
        const auto noteFile = info.getChildFile(name + noteExtension);
        const int fd = ::open(noteFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return TrashMove::failed;
        }
        const bool written = writeAll(fd, note);
        if (::close(fd) != 0 || !written)
        {
            noteFile.deleteFile();
            return TrashMove::failed;
        }
        // A file left in "files" without its note (by a program that keeps no notes) keeps its
        // name too.
        const auto target = files.getChildFile(name);
        if (target.exists())
        {
            noteFile.deleteFile();
            continue;
        }
        if (moveFile(file, target))
            return TrashMove::moved;
        noteFile.deleteFile();
        return TrashMove::failed;
    }
    return TrashMove::failed;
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
