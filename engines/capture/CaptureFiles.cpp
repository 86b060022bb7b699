/*
 * Locates capture files on disk when a stored path no longer fits, and lists a folder's captures
 * in display order. A lookup reduces the stored path to its file name, then tries a fixed list of
 * folders, each directly first and then by a limited walk below it. Folders that cover too much of
 * the disk get only the direct try. Both the lookup and the listing go through the same folder
 * walker and its limits.
 */
#include "engines/capture/CaptureFiles.h"

#include "storage/ContentFolders.h"

#include <algorithm>
#include <vector>

namespace virn
{
namespace
{

juce::String storedFileName(const juce::String& path)
{
    // Both separators count, so a path saved on another system still yields its name:
    // "C:\caps\x.nam" gives "x.nam". With neither present cut is -1 and the whole text is
    // returned.
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

} // namespace

bool isTooBroadToSearch(const juce::File& root)
{
    const auto text = root.getFullPathName().replaceCharacter('\\', '/');
    const auto parent = root.getParentDirectory();
    // A file system root is its own parent.
    if (parent.getFullPathName().equalsIgnoreCase(root.getFullPathName()))
        return true;
    if (text == "/" || (text.length() <= 3 && text.containsChar(':')))
        return true;
    if (root.getFullPathName().equalsIgnoreCase(
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName()))
        return true;
    if (parent.getFullPathName() == "/Volumes")
        return true;
    const auto parts = juce::StringArray::fromTokens(text, "/", "");
    juce::StringArray nonEmpty;
    for (const auto& p : parts)
        if (p.isNotEmpty())
            nonEmpty.add(p);
    // "/opt" has one part and is refused, as is "/Users/name" by the next test;
    // "/Users/name/Captures" has three and passes.
    if (nonEmpty.size() < 2)
        return true;
    return nonEmpty.size() == 2 && text.startsWith("/Users");
}

juce::File searchBelowFolder(const juce::File& root, const juce::String& fileName, const FolderWalkLimits& limits)
{
    juce::File found;
    walkBelow(root, limits, [&](const juce::File& file) {
        if (file.getFileName().equalsIgnoreCase(fileName))
        {
            found = file;
            return true;
        }
        return false;
    });
    return found;
}

juce::File resolveCapturePath(const juce::String& storedPath, const juce::String& storedFolder)
{
    if (storedPath.isEmpty())
        return {};
    const auto name = storedFileName(storedPath);
    // These names would point at a folder rather than a file.
    if (name.isEmpty() || name == "." || name == "..")
        return {};

    // The order is the priority, since the first hit ends the lookup. Only names are compared, so
    // a file of the same name in an earlier root wins over one in storedFolder.
    juce::Array<juce::File> roots;
    roots.add(resolveFactoryContent(Library::Kind::captures, "x.nam").getParentDirectory());
    roots.add(juce::File("/Library/Application Support/VIRN/Captures"));
    roots.add(userDataDir().getChildFile("Captures"));
    roots.add(rigFilesDir());
    if (storedFolder.isNotEmpty() && juce::File::isAbsolutePath(storedFolder))
        roots.add(juce::File(storedFolder));

    for (const auto& root : roots)
    {
        if (!root.isDirectory())
            continue;
        const auto direct = root.getChildFile(name);
        // The parent test refuses a name that resolves to somewhere outside this root.
        if (direct.getParentDirectory() == root && direct.existsAsFile())
            return direct;
        if (isTooBroadToSearch(root))
            continue;
        if (auto found = searchBelowFolder(root, name); found != juce::File())
            return found;
    }
    return {};
}

bool isTestModelPath(const juce::File& file)
{
    return file.getFullPathName().replaceCharacter('\\', '/').contains("/tests/models/")
           || file.getFileName().startsWithIgnoreCase("virn-test-");
}

juce::StringArray listNamFiles(const juce::File& folder, const FolderWalkLimits& limits)
{
    juce::StringArray list;
    if (!folder.isDirectory())
        return list;
    walkBelow(folder, limits, [&](const juce::File& file) {
        if (file.hasFileExtension("nam") && !file.getFileName().startsWithChar('.'))
            list.add(file.getFullPathName());
        return false;
    });

    // Each relative path made once, not in every comparison.
    std::vector<std::pair<juce::String, juce::String>> keyed;
    // Sorting by path relative to the folder, in natural order and ignoring case, puts "amp 2"
    // before "amp 10" and takes subfolder names into account.
    keyed.reserve(size_t(list.size()));
    for (const auto& path : list)
        keyed.emplace_back(juce::File(path).getRelativePathFrom(folder), path);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compareNatural(b.first, false) < 0; });
    list.clearQuick();
    for (const auto& entry : keyed)
        list.add(entry.second);
    return list;
}

int indexOfIgnoreCase(const juce::StringArray& list, const juce::String& text)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].equalsIgnoreCase(text))
            return i;
    return -1;
}

} // namespace virn
