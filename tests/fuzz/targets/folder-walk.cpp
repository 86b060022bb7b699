// A folder someone shares (the user IR folder, a capture folder), described by the input one
// entry a line: "d PATH" a folder, "f PATH" a file, "l PATH TARGET" a symbolic link, "p PATH" a
// named pipe, every path relative to the folder. Walked as the content library and the AMP page
// walk it: each file listed lies in the folder, is a regular file (or a link to nothing, which
// the loaders then report missing), is listed once and is not reached through a link to a folder.
#include "engines/capture/CaptureFiles.h"
#include "fuzz/FuzzHarness.h"
#include "storage/ContentFolders.h"
#include "storage/PlainFile.h"

#include <cstdlib>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

const char* const virnFuzzName = "folder-walk";

namespace
{

// Paths that stay inside the walk's folder: no absolute or home-relative path, no "..".
bool staysInside(const juce::String& path)
{
    return path.isNotEmpty() && !path.startsWithChar('/') && !path.startsWithChar('~')
           && !juce::StringArray::fromTokens(path, "/", "").contains("..");
}

void build(const juce::File& root, const juce::String& text)
{
    int made = 0;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        if (++made > 256)
            break;
        const auto kind = line.substring(0, 2);
        const auto rest = line.substring(2).trim();
        const auto path = rest.upToFirstOccurrenceOf(" ", false, false);
        if (!staysInside(path))
            continue;
        const auto item = root.getChildFile(path);
        item.getParentDirectory().createDirectory();
        if (kind == "d ")
            item.createDirectory();
        else if (kind == "f " && !item.isDirectory()) // the framework retries for a second over a folder
            item.replaceWithText("x");
        else if (kind == "p ")
            mkfifo(item.getFullPathName().toRawUTF8(), 0600);
        else if (kind == "l ")
        {
            // A link may point anywhere inside, or up to the folder itself and its parent; the
            // program's own test of where a path lies also refuses a "~name" of no such user.
            const auto target = rest.fromFirstOccurrenceOf(" ", false, false).trim();
            const auto lands = item.getParentDirectory().getChildFile(target);
            if (target.isNotEmpty() && !target.startsWithChar('/')
                && (lands == root.getParentDirectory() || virn::liesWithin(lands, root.getParentDirectory())))
                juce::ignoreUnused(symlink(target.toRawUTF8(), item.getFullPathName().toRawUTF8()));
        }
    }
}

void checkListing(const juce::Array<juce::File>& files, const juce::File& root, const char* walk)
{
    using virn::fuzz::require;
    const juce::String where(walk);
    std::set<juce::String> seen;
    for (const auto& file : files)
    {
        const auto path = file.getFullPathName();
        require(file.isAChildOf(root), where + " listed a file outside the folder: " + path);
        require(seen.insert(path).second, where + " listed a file twice: " + path);
        for (auto folder = file.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
            require(!folder.isSymbolicLink(), where + " followed a link to a folder: " + path);
        // A link to nothing is listed and then refused as missing; anything else must be a file.
        struct stat info
        {
        };
        if (stat(path.toRawUTF8(), &info) != 0)
            require(file.isSymbolicLink(), where + " listed what is not there: " + path);
        else
            require(S_ISREG(info.st_mode), where + " listed what is not a regular file: " + path);
    }
}

} // namespace

void virnFuzzOne(const uint8_t* data, size_t size)
{
    const auto root = virn::fuzz::scratch().getChildFile("shared").getChildFile("folder");
    root.createDirectory();
    build(root, virn::fuzz::textOf(data, size));
    checkListing(virn::listIrFilesIn(root), root, "the IR folder walk");
    juce::Array<juce::File> captures;
    for (const auto& path : virn::listNamFiles(root))
        captures.add(juce::File(path));
    checkListing(captures, root, "the capture folder walk");
}
