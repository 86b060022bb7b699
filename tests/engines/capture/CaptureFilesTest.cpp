// Finding captures that a rig or session stored under another folder, with the bounds of
// the search, and the capture-folder listing of the AMP page.
#include "engines/capture/CaptureFiles.h"
#include "storage/ContentFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace virn;

namespace
{

// Points the user data folder and the factory content at scratch folders for one test.
struct CaptureRoots
{
    // The random folder name keeps two runs on one machine from sharing files. The environment
    // belongs to the whole process, so two of these objects alive at once would redirect each
    // other; a test holds one at a time.
    CaptureRoots()
        : base(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("virn-capture-roots")
                   .getChildFile(juce::Uuid().toString()))
    {
        // These two come before the calls below, because factory() and userCaptures() build their
        // paths from them.
        userDir = base.getChildFile("user");
        contentDir = base.getChildFile("content");
        userDir.createDirectory();
        factory().createDirectory();
        userCaptures().createDirectory();
        setenv("VIRN_USER_DIR", userDir.getFullPathName().toRawUTF8(), 1);
        setenv("VIRN_CONTENT_DIR", contentDir.getFullPathName().toRawUTF8(), 1);
    }
    ~CaptureRoots()
    {
        // The variables are unset, not put back: a value given from outside before the run is gone
        // for the tests that follow.
        unsetenv("VIRN_USER_DIR");
        unsetenv("VIRN_CONTENT_DIR");
        base.deleteRecursively();
    }
    juce::File factory() const { return contentDir.getChildFile("captures"); }
    juce::File userCaptures() const { return userDir.getChildFile("Captures"); }
    // Creates the parent folders first, so a test can name a deep path in one go. The content is a
    // mere placeholder, as the tests compare paths.
    static juce::File put(const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("{}");
        return f;
    }

    juce::File base, userDir, contentDir;
};

} // namespace

TEST(ServiceCaptureFiles, FindsStoredCapturesByFileName)
{
    CaptureRoots roots;
    // If the redirection did not take hold, the searches below would run in some other content
    // folder, so the test ends here.
    ASSERT_EQ(getFactoryContentDir(Library::Kind::captures), roots.factory());
    const auto direct = CaptureRoots::put(roots.userCaptures().getChildFile("Lead.nam"));
    EXPECT_EQ(resolveCapturePath("/Users/ann/Music/Captures/Lead.nam", {}), direct) << "macOS path";
    // A backslash is an ordinary character in a POSIX file name, so the resolver has to cut the
    // Windows path itself to arrive at Lead.nam.
    EXPECT_EQ(resolveCapturePath("D:\\Tones\\Lead.nam", {}), direct) << "Windows path";

    // The folders a, b and c make three levels below the root and are still entered; d is the
    // fourth and is not.
    const auto deep = CaptureRoots::put(roots.userCaptures().getChildFile("a/b/c/Crunch.nam"));
    CaptureRoots::put(roots.userCaptures().getChildFile("a/b/c/d/TooDeep.nam"));
    EXPECT_EQ(resolveCapturePath("C:\\x\\Crunch.nam", {}), deep) << "three levels below a root";
    EXPECT_EQ(resolveCapturePath("C:\\x\\TooDeep.nam", {}), juce::File()) << "four levels below a root";

    // Shows two rules at once: rigFilesDir() is a search root as well, and names match without
    // regard to case, extension included, so lead2.NAM finds Lead2.nam.
    const auto caseDiffers = CaptureRoots::put(rigFilesDir().getChildFile("sub/Lead2.nam"));
    EXPECT_EQ(resolveCapturePath("/old/lead2.NAM", {}), caseDiffers);

    CaptureRoots::put(roots.userCaptures().getChildFile(".cache/Hidden.nam"));
    EXPECT_EQ(resolveCapturePath("/old/Hidden.nam", {}), juce::File()) << "hidden folders are not entered";

    // This folder lies outside both the user and the content folder, so nothing but the second
    // argument can lead the search to it.
    const auto stored = CaptureRoots::put(roots.base.getChildFile("elsewhere/deep/Stored.nam"));
    EXPECT_EQ(resolveCapturePath("/old/Stored.nam", roots.base.getChildFile("elsewhere").getFullPathName()), stored);
    EXPECT_EQ(resolveCapturePath("/old/Stored.nam", "elsewhere"), juce::File())
        << "a relative stored folder is ignored";

    // These leave no usable file name, since they end in a separator or consist of dots. The
    // stored folder passed along does exist, so a resolver that joined such a name to it would
    // return a folder instead of an empty File.
    for (auto* nothing : { "", "/old/folder/", "C:\\old\\", "..", "." })
        EXPECT_EQ(resolveCapturePath(nothing, roots.base.getFullPathName()), juce::File()) << nothing;
}

TEST(ServiceCaptureFiles, SearchStopsAfterFiveThousandEntriesPerRoot)
{
    CaptureRoots roots;
    for (int i = 0; i < 5001; ++i)
        roots.factory().getChildFile("filler" + juce::String(i) + ".txt").create();
    // The file sits in a subfolder so that a direct try in the root misses it and the walk has to
    // reach it, with 5001 fillers standing against a limit of 5000.
    CaptureRoots::put(roots.factory().getChildFile("zz/Wanted.nam"));
    const auto later = CaptureRoots::put(roots.userCaptures().getChildFile("sub/Wanted.nam"));
    EXPECT_EQ(resolveCapturePath("/x/Wanted.nam", {}), later) << "the crowded root gives up, the next is searched";

    // Only the count is under test here: the time budget must not end a walk that a loaded
    // machine or a sanitizer makes slow.
    FolderWalkLimits generous;
    // The folder holds 5001 fillers, zz and the file in it, 5003 entries, which fit in 6000.
    // Finding the file now shows that the count stopped the search above.
    generous.maxEntries = 6000;
    generous.maxMilliseconds = 60000.0;
    EXPECT_NE(searchBelowFolder(roots.factory(), "Wanted.nam", generous), juce::File());
}

TEST(ServiceCaptureFiles, SearchKeepsToItsTimeBudget)
{
    CaptureRoots roots;
    CaptureRoots::put(roots.userCaptures().getChildFile("one/Timed.nam"));
    FolderWalkLimits none;
    // A negative budget is spent before the walk begins, so the result does not hang on the speed
    // of the machine. The same search with default limits then succeeds, which leaves the budget
    // as the sole cause.
    none.maxMilliseconds = -1.0;
    EXPECT_EQ(searchBelowFolder(roots.userCaptures(), "Timed.nam", none), juce::File());
    EXPECT_NE(searchBelowFolder(roots.userCaptures(), "Timed.nam"), juce::File());
}

TEST(ServiceCaptureFiles, BroadFoldersGetOnlyTheDirectTry)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    struct Case
    {
        juce::File root;
        bool broad;
    };
    // The rows pin the border from both sides: /tmp and /Users/ann are broad, while /tmp/captures
    // and /Users/ann/Captures, one level further down, may be walked.
    const Case cases[] = {
        { juce::File("/"), true },
        { home, true },
        { juce::File("/Volumes/Backup"), true },
        { juce::File("/Users/ann"), true },
        { juce::File("/tmp"), true },
        { juce::File("/tmp/captures"), false },
        { juce::File("/Users/ann/Captures"), false },
        { home.getChildFile("Captures"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTooBroadToSearch(c.root), c.broad) << c.root.getFullPathName();
}

TEST(ServiceCaptureFiles, TestModelsAreRecognised)
{
    struct Case
    {
        const char* path;
        bool test;
    };
    // A path counts as a test model through a tests/models folder or a file name starting with
    // VIRN-Test-. Folder case matters, as Tests/Models is refused; My-virn-test.nam differs in
    // both case and position, so it does not tell which of the two decides.
    const Case cases[] = {
        { "/work/project/tests/models/a.nam", true },
        { "/x/VIRN-Test-Clean.nam", true },
        { "/x/My-virn-test.nam", false },
        { "/work/Tests/Models/a.nam", false },
        { "/x/lead.nam", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTestModelPath(juce::File(c.path)), c.test) << c.path;
}

TEST(ServiceCaptureFiles, FolderListingIsNaturallySortedAndBounded)
{
    CaptureRoots roots;
    const auto folder = roots.base.getChildFile("list");
    for (auto* name :
         { "Amp 10.nam", "Amp 2.nam", "x.NAM", ".hidden.nam", "notes.txt", "b/amp 1.nam", "b/c/d/e/too deep.nam" })
        CaptureRoots::put(folder.getChildFile(name));
    // Paths relative to the folder keep the random scratch name out of the expected text. Numbers
    // sort by value, so 2 comes before 10, files of subfolders are sorted in among the others, and
    // x.NAM shows that the extension may have either case. The hidden file, the text file and the
    // one four levels down are left out.
    juce::StringArray relative;
    for (const auto& path : listNamFiles(folder))
        relative.add(juce::File(path).getRelativePathFrom(folder));
    EXPECT_EQ(relative.joinIntoString("|"), "Amp 2.nam|Amp 10.nam|b/amp 1.nam|x.NAM");
    EXPECT_TRUE(listNamFiles(folder.getChildFile("missing")).isEmpty());

    FolderWalkLimits few;
    // The limit counts entries looked at, not captures found, and the order of a directory is not
    // fixed. Two entries may therefore yield fewer than two captures, hence the upper bound
    // instead of an exact size.
    few.maxEntries = 2;
    EXPECT_LE(listNamFiles(folder, few).size(), 2);

    const juce::StringArray list { "C:/caps/a.nam", "c:/caps/B.nam" };
    EXPECT_EQ(indexOfIgnoreCase(list, "C:/CAPS/b.nam"), 1);
    EXPECT_EQ(indexOfIgnoreCase(list, "c:/caps/a.nam"), 0);
    EXPECT_EQ(indexOfIgnoreCase(list, "c:/caps/z.nam"), -1);
    EXPECT_EQ(indexOfIgnoreCase({}, "x"), -1);
}
