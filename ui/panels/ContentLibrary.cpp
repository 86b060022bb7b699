/*
 * Builds the content pop-up menu from disk and carries out the item the player picks. The three
 * file-listing helpers share one numbering: a file is appended to ContentMenu::files just before
 * its item is added, and the new array size becomes the item ID, so that order must stay. showMenu
 * builds the menu, shows it asynchronously and hands the answer to handleMenuResult, which turns
 * an ID back into a file or a command. A newly chosen IR folder ends in useChosenIrFolder, which
 * stores it for the next menu to read.
 */
#include "ui/panels/ContentLibrary.h"

#include "storage/CaptureCatalog.h"
#include "storage/CreditText.h"
#include "storage/FolderWalk.h"
#include "storage/UserDataStore.h"
#include "ui/editor/UiSettings.h"

#include <map>

namespace virn::Library
{
namespace
{

// Has no slash at its end, so each path joined to it must begin with one.
const char* const siteAddress = "https://www.tone3000.com";

// Two factory IR packs whose file-name prefix is not the title a player should read.
struct PackTitle
{
    const char* prefix;
    const char* title;
};
const PackTitle packTitles[] = { { "VIRN", "VIRN Cabinets" }, { "Bass", "Bass Cabinets" } };

// The whole name must match, case included: "Bass" becomes "Bass Cabinets", while "bass" or "Bass
// 2" has no row and keeps its own name.
juce::String packTitle(const juce::String& pack)
{
    for (const auto& row : packTitles)
        if (pack == row.prefix)
            return row.title;
    return pack;
}

// An empty a matches nothing. Case is ignored, so a stored path that differs from the listed one
// only in case still gets its tick.
bool sameFile(const juce::File& a, const juce::File& b)
{
    return a != juce::File() && a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}

// Every factory capture, in sub-folders too, in factory order; bounded like every other walk of
// a folder the program does not own.
juce::Array<juce::File> allFactoryCaptures(const juce::File& folder)
{
    juce::Array<juce::File> files;
    walkBelow(folder, FolderWalkLimits { 16, 50000, 1000.0 }, [&](const juce::File& file) {
        if (matchesContentPattern(Kind::captures, file))
            files.add(file);
        return false;
    });
    // Sorted before any item ID is given out, because addCatalogueCaptures numbers the files in
    // this order.
    sortFilesInFactoryOrder(files);
    return files;
}

// Catalogue form: the captures under the catalogue's categories, each category's direct items
// first, then one sub-menu per first-level folder. Returns whether any file was listed.
bool addCatalogueCaptures(ContentMenu& built, const juce::File& folder, const juce::File& current)
{
    juce::var catalogue;
    readCatalogFile(catalogue, folder.getChildFile("catalog.json"));
    juce::StringArray categories;
    if (const auto* list = catalogue.getProperty("categories", {}).getArray())
        for (const auto& name : *list)
            categories.add(name.toString());
    // Captures without an entry or without a category go here. It comes last unless the catalogue
    // lists it itself, in which case its place there is kept.
    if (!categories.contains("Other"))
        categories.add("Other");

    // The items are gathered per category and per folder first and joined up after the loop, since
    // the files need not arrive grouped.
    std::map<juce::String, juce::PopupMenu> categoryMenus;
    std::map<juce::String, std::map<juce::String, juce::PopupMenu>> folderMenus;
    const auto files = allFactoryCaptures(folder);
    for (const auto& file : files)
    {
        CatalogEntry entry;
        const bool found = findCatalogEntry(file, entry);
        // An entry may exist and still leave fields blank, so category and title each fall back on
        // their own: a found entry with a title but no category is listed under "Other" with that
        // title.
        const auto category = found && entry.category.isNotEmpty() ? entry.category : juce::String("Other");
        const auto title = found && entry.title.isNotEmpty() ? entry.title : file.getFileNameWithoutExtension();
        auto label = cleanCreditText(title);
        if (entry.gear.isNotEmpty())
            label << juce::String::fromUTF8("   \xc2\xb7  ") << entry.gear;
        // Only the first folder level counts: "Clean/Bright/a.nam" gives "Clean", and "a.nam"
        // gives an empty text and goes straight into its category. The separators are made alike
        // first so that the same test works on Windows paths.
        const auto relative = file.getRelativePathFrom(folder).replaceCharacter('\\', '/');
        const auto subFolder = relative.containsChar('/') ? relative.upToFirstOccurrenceOf("/", false, false) : "";

        built.files.add(file);
        // Taken after the append, so the first file gets 1. An ID of 0 must never go to an item,
        // as PopupMenu reports 0 when it is dismissed.
        const int id = built.files.size();
        auto& menu = subFolder.isEmpty() ? categoryMenus[category] : folderMenus[category][subFolder];
        categoryMenus[category]; // the category exists even when all its files sit in folders
        menu.addItem(id, label, true, sameFile(file, current));
    }
    // addSubMenu takes its menu by value, so a folder menu has to be complete before it is
    // attached; items added to it later would not show. Running after the file loop also puts the
    // folders below the category's direct items.
    for (auto& [category, folders] : folderMenus)
        for (auto& [subFolder, menu] : folders)
            categoryMenus[category].addSubMenu(cleanCreditText(subFolder), menu);
    // Follows the order of the category list instead of the map's sorted order, and leaves out a
    // listed category that received no file.
    for (const auto& name : categories)
        if (const auto it = categoryMenus.find(name); it != categoryMenus.end())
            built.menu.addSubMenu(name, it->second);
    return !files.isEmpty();
}

// Pack form: the factory folder's own files, in packs named by the text before " - ".
bool addFactoryPacks(ContentMenu& built, Kind kind, const juce::String& firstGroup, const juce::File& current)
{
    std::map<juce::String, juce::PopupMenu> packs;
    const auto files = listFactoryContent(kind);
    for (const auto& file : files)
    {
        // "Bass - 8x10 - Edge" splits at the first " - " into pack "Bass" and label "8x10 - Edge".
        // A name without the separator goes into "Cabs" under its full name, and so does the label
        // of a name with nothing after the separator.
        const auto name = file.getFileNameWithoutExtension();
        const bool split = name.contains(" - ");
        const auto pack = split ? name.upToFirstOccurrenceOf(" - ", false, false) : juce::String("Cabs");
        const auto rest = split ? name.fromFirstOccurrenceOf(" - ", false, false) : juce::String();
        built.files.add(file);
        packs[pack].addItem(built.files.size(), cleanCreditText(rest.isNotEmpty() ? rest : name), true,
                            sameFile(file, current));
    }
    // firstGroup is compared with the raw prefix, so it must be "VIRN" and not "VIRN Cabinets". A
    // name that matches no pack changes nothing.
    if (firstGroup.isNotEmpty())
        if (const auto it = packs.find(firstGroup); it != packs.end())
            built.menu.addSubMenu(packTitle(firstGroup), it->second);
    // The rest come in the map's order, which sorts by raw prefix and not by the title shown. The
    // pack already placed above is skipped so that it does not appear twice.
    for (const auto& [pack, menu] : packs)
        if (!(firstGroup.isNotEmpty() && pack == firstGroup))
            built.menu.addSubMenu(packTitle(pack), menu);
    return !files.isEmpty();
}

// Adds the player's own IRs after the factory files, continuing the same numbering, followed by
// the items that manage the folder.
void addUserIrs(ContentMenu& built, const juce::File& current)
{
    const auto folder = getUserIrFolder();
    // With no folder known there is nothing to list or reveal, so choosing one is the sole item
    // offered.
    if (folder == juce::File())
    {
        built.menu.addItem(chooseFolderId, "Choose your IR folder...");
        return;
    }
    juce::PopupMenu userMenu;
    std::map<juce::String, juce::PopupMenu> subFolders;
    const auto files = listIrFilesIn(folder);
    for (const auto& file : files)
    {
        built.files.add(file);
        const int id = built.files.size();
        const auto parent = file.getParentDirectory();
        // Files directly in the folder go to the top level. Others are keyed by their whole
        // relative path, so "Dark/4x12" becomes one sub-menu of that name and is not nested inside
        // "Dark".
        auto& menu = sameFile(parent, folder)
                         ? userMenu
                         : subFolders[parent.getRelativePathFrom(folder).replaceCharacter('\\', '/')];
        menu.addItem(id, file.getFileNameWithoutExtension(), true, sameFile(file, current));
    }
    // Attached once every file is placed, since the sub-menus are passed by value.
    for (auto& [key, menu] : subFolders)
        userMenu.addSubMenu(key, menu);
    // Disabled, so the notice can be read but not picked.
    if (files.isEmpty())
        userMenu.addItem(noticeId, "(no IRs in this folder yet)", false);
    built.menu.addSubMenu(folder.getFileName(), userMenu);
    built.menu.addItem(chooseFolderId, "Change IR folder...");
    built.menu.addItem(showFolderId, "Show IR folder");
}

// Returns at once; the answer comes later on the message thread. The callbacks are therefore
// copied into the lambda and must remain usable after the menu itself has gone.
void chooseIrFolder(const std::function<void(const juce::File&)>& onPick,
                    const std::function<void(const juce::String&)>& onNotRemembered)
{
    // One chooser for the whole program: a new one replaces the last, and it goes once answered.
    static std::unique_ptr<juce::FileChooser> chooser;
    const auto start = getUserIrFolder();
    chooser = std::make_unique<juce::FileChooser>(
        "Choose the folder with your IRs",
        start != juce::File() ? start : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "", true);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                         [onPick, onNotRemembered](const juce::FileChooser& fc) {
                             const auto folder = fc.getResult();
                             // Cancelling gives an empty File, which is no directory, so neither
                             // callback runs and the present folder stays.
                             if (folder.isDirectory())
                                 useChosenIrFolder(folder, onPick, onNotRemembered);
                             // Posted instead of done here: this lambda belongs to the chooser,
                             // and resetting it now would destroy both while they are still
                             // running.
                             juce::MessageManager::callAsync([] { chooser.reset(); });
                         });
}

} // namespace

// A row's position is its identity: buildMenu gives it the ID recommendedBaseId plus its index,
// and handleMenuResult opens the row at that index. The lists are static, so the returned
// reference stays valid.
const std::vector<RecommendedDownload>& recommendedDownloads(Kind kind)
{
    static const std::vector<RecommendedDownload> captures {
        { "Clean amp captures", "the site's community", juce::String(siteAddress) + "/search?q=clean%20amp",
          "glassy cleans" },
        { "Crunch amp captures", "the site's community", juce::String(siteAddress) + "/search?q=crunch",
          "edge of break-up" },
        { "High-gain amp captures", "the site's community", juce::String(siteAddress) + "/search?q=high%20gain",
          "modern metal" },
        { "Bass amp captures", "the site's community", juce::String(siteAddress) + "/search?q=bass%20amp",
          "for BASS MODE" },
        { "Drive pedal captures", "the site's community", juce::String(siteAddress) + "/search?q=overdrive%20pedal",
          "for the capture pedals" },
        { "Full-rig captures", "the site's community", juce::String(siteAddress) + "/search?q=full%20rig",
          "amp and cab in one" },
    };
    static const std::vector<RecommendedDownload> irs {
        { "4x12 cabinet IRs", "the site's community", juce::String(siteAddress) + "/search?gear=ir&q=4x12",
          "closed back" },
        { "Open-back combo IRs", "the site's community", juce::String(siteAddress) + "/search?gear=ir&q=open%20back",
          "airy cleans" },
        { "Bass cabinet IRs", "the site's community", juce::String(siteAddress) + "/search?gear=ir&q=bass%20cab",
          "8x10 and 4x10" },
    };
    return kind == Kind::irs ? irs : captures;
}

juce::URL contentSearchPage(Kind kind)
{
    return juce::URL(
        juce::String(siteAddress)
        + (kind == Kind::irs ? "/search?gear=ir&order=downloads-all-time" : "/search?order=downloads-all-time"));
}

// firstGroup matters in the pack form alone; the catalogue form takes its order from the
// catalogue.
ContentMenu buildMenu(Kind kind, const juce::String& firstGroup, const juce::File& current)
{
    ContentMenu built;
    built.kind = kind;
    const bool irs = kind == Kind::irs;
    built.menu.addSectionHeader("FACTORY");
    const auto factory = getBrowsableFactoryContentDir(kind);
    // The presence of the catalogue file decides the form for captures. IRs use the pack form even
    // if such a file lies in their folder.
    const bool catalogue = !irs && factory.getChildFile("catalog.json").existsAsFile();
    const bool listed =
        catalogue ? addCatalogueCaptures(built, factory, current) : addFactoryPacks(built, kind, firstGroup, current);
    // Keeps the FACTORY header from standing over nothing when the helper listed no file.
    if (!listed)
        built.menu.addItem(noticeId, "(factory content not installed)", false);

    if (irs)
    {
        built.menu.addSeparator();
        built.menu.addSectionHeader("USER IRs");
        addUserIrs(built, current);
    }

    built.menu.addSeparator();
    built.menu.addItem(browseId, irs ? "Browse for an IR (.wav)..." : "Browse for a .nam file...");
    built.menu.addItem(getContentId, irs ? "GET IRs  (opens TONE3000 in your browser)"
                                         : "GET CAPTURES  (opens TONE3000 in your browser)");
    juce::PopupMenu recommended;
    const auto& rows = recommendedDownloads(kind);
    // The row index travels in the ID: row 2 becomes 10002, and handleMenuResult subtracts the
    // base again.
    for (size_t i = 0; i < rows.size(); ++i)
        recommended.addItem(recommendedBaseId + int(i),
                            rows[i].title + "  -  " + rows[i].author + "  (" + rows[i].note + ")");
    built.menu.addSubMenu("RECOMMENDED ON TONE3000 (download, then drop the file on VIRN)", recommended);
    return built;
}

// The first IR is picked from the folder passed in and not from the setting, so the pick works
// even if the write was refused. An empty folder is still kept, but then onPick is not called.
void useChosenIrFolder(const juce::File& folder, const std::function<void(const juce::File&)>& onPick,
                       const std::function<void(const juce::String&)>& onNotRemembered)
{
    const bool kept = ui::writeUiSetting("userIrFolder", folder.getFullPathName());
    const auto files = listIrFilesIn(folder);
    if (!files.isEmpty() && onPick)
        onPick(files.getFirst());
    // Said last, over the pick's own word: the menu reads its folder from the settings file, so
    // a refused write loses the folder now, not only at the next start.
    if (!kept && onNotRemembered)
        onNotRemembered(ui::settingsNotWrittenText() + ", so the IR menu does not keep this folder.");
}

// Must get the same ContentMenu that was shown, as the file IDs and the recommended rows have
// meaning only for its files and kind.
void handleMenuResult(int id, const ContentMenu& built, const std::function<void(const juce::File&)>& onPick,
                      const std::function<void()>& onBrowse,
                      const std::function<void(const juce::String&)>& onNotRemembered)
{
    // IDs start at 1 and the array at 0, so ID 3 is files[2].
    if (id >= 1 && id <= built.files.size())
    {
        if (onPick)
            onPick(built.files[id - 1]);
        return;
    }
    const auto& rows = recommendedDownloads(built.kind);
    switch (id)
    {
    case browseId:
        if (onBrowse)
            onBrowse();
        return;
    case getContentId:
        contentSearchPage(built.kind).launchInDefaultBrowser();
        return;
    // Gives the callbacks on to the chooser, so onPick may run long after this call has returned.
    case chooseFolderId:
        chooseIrFolder(onPick, onNotRemembered);
        return;
    case showFolderId:
        // Looked up again at the moment of the pick, since the setting may have changed after the
        // menu was built.
        if (const auto folder = getUserIrFolder(); folder != juce::File())
            folder.revealToUser();
        return;
    default:
        // A dismissed menu (0) and any unknown ID also arrive here, and the range test lets them
        // pass without effect.
        if (id >= recommendedBaseId && id < recommendedBaseId + int(rows.size()))
            juce::URL(rows[size_t(id - recommendedBaseId)].address).launchInDefaultBrowser();
        return;
    }
}

void showMenu(juce::Component& target, Kind kind, std::function<void(const juce::File&)> onPick,
              std::function<void()> onBrowse, const juce::String& firstGroup, const juce::File& current,
              std::function<void(const juce::String&)> onNotRemembered)
{
    // showMenuAsync returns before anything is picked, so the callback shares ownership of the
    // built menu and keeps its file list alive until then. The list is a snapshot: files added to
    // disk meanwhile are not in it.
    auto built = std::make_shared<ContentMenu>(buildMenu(kind, firstGroup, current));
    built->menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target),
                              [built, onPick = std::move(onPick), onBrowse = std::move(onBrowse),
                               onNotRemembered = std::move(onNotRemembered)](int id) {
                                  handleMenuResult(id, *built, onPick, onBrowse, onNotRemembered);
                              });
}

} // namespace virn::Library
