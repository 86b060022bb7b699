#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "storage/ContentFolders.h"

#include <functional>
#include <vector>

namespace virn::Library
{

// A download the content menu recommends: a page on the capture-sharing site.
struct RecommendedDownload
{
    juce::String title, author, address, note;
};

const std::vector<RecommendedDownload>& recommendedDownloads(Kind kind);

// The menu's fixed item IDs; files are numbered 1..N in the order they were added.
enum MenuId
{
    noticeId = -1,
    browseId = 9001,
    getContentId = 9002,
    chooseFolderId = 9003,
    showFolderId = 9004,
    recommendedBaseId = 10000
};

// A content menu as built, before it is shown: the pop-up menu and the files of its items in
// item order (item n is files[n - 1]). Message thread.
struct ContentMenu
{
    Kind kind = Kind::captures;
    juce::PopupMenu menu;
    juce::Array<juce::File> files;
};

// Builds the menu from disk: the factory content grouped into packs (or the catalogue's
// categories for captures), the player's IR folder for IRs, the browse and download items.
// firstGroup names a factory pack listed before the others; current is ticked.
ContentMenu buildMenu(Kind kind, const juce::String& firstGroup, const juce::File& current);

// What a chosen item does. The folder chooser of chooseFolderId and the web pages are the only
// things that outlive the call. onNotRemembered hears the sentence to show when a folder the
// player chose could not be kept in the settings file.
void handleMenuResult(int id, const ContentMenu& built, const std::function<void(const juce::File&)>& onPick,
                      const std::function<void()>& onBrowse,
                      const std::function<void(const juce::String&)>& onNotRemembered = {});

// A folder the player chose for their IRs: kept in the settings file as their IR folder, and its
// first IR goes to onPick. When the settings file refuses it, onNotRemembered hears why after
// the pick, since the IR menu then no longer lists the folder. Message thread.
void useChosenIrFolder(const juce::File& folder, const std::function<void(const juce::File&)>& onPick,
                       const std::function<void(const juce::String&)>& onNotRemembered);

// Builds the menu and shows it at target, asynchronously; the callbacks are copied, and what
// they capture must stay valid until the menu closes.
void showMenu(juce::Component& target, Kind kind, std::function<void(const juce::File&)> onPick,
              std::function<void()> onBrowse, const juce::String& firstGroup, const juce::File& current,
              std::function<void(const juce::String&)> onNotRemembered = {});

// The address of the sharing site's search for the kind, most downloaded first.
juce::URL contentSearchPage(Kind kind);

} // namespace virn::Library
