// Building the practice page and its song player (PARALLAX): loading, the transport commands
// and unloading. Songs are decoded and converted to the processor's rate on the page's worker.
#include "ui/pages/practice/PracticePage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"

namespace virn::ui
{
namespace
{

constexpr int refreshMs = 33;
constexpr int unloadDelayMs = 60; // lets the player's short fade finish before the track goes
// The numbers are the message itself: the buttons post them as plain ints, so renumbering changes
// what the processor receives.
enum PlayerCommand
{
    playPause = 1,
    restart = 2,
    abStep = 3
};
enum LooperCommand
{
    rec = 1,
    playStop = 2,
    undo = 3,
    clear = 4
};
} // namespace

// The order matters: refreshFromState() dereferences the button pointers that build() fills in, so
// the controls must exist before the first refresh, whether called here or from polling.
PracticePage::PracticePage(EditorModel& p, EditorServices& s) : PageBase(p, s)
{
    setName("PRACTICE");
    build();
    startTimer(refreshMs);
    refreshFromState();
}

// Members are destroyed in reverse order, so the worker, declared last in the class, goes before
// the song name and the chooser. Keep it last: its jobs capture this page and their results write
// to those members.
PracticePage::~PracticePage()
{
    stopTimer();
    chooser.reset();
    tapTimes.clear();
}

// Lays the controls out at fixed coordinates that match the panels drawn by the paint code.
// Pointers are kept for the buttons that refreshFromState() relabels or disables; the others need
// no later access.
void PracticePage::build()
{
    // Makes a click handler for one looper command. The inner lambda copies c, because it runs
    // long after this call has returned.
    auto command = [this](int c) { return [this, c] { model.practice().postLooperCommand(c); }; };
    // The caption under a knob is painted separately, centred on the same x: LEVEL starts at 182
    // and is 80 wide, so its middle is 222, the x given for lpLevel. Move a knob and its caption
    // together.
    auto knob = [this](const char* pid, float x, float y, const char* tip) {
        auto* k = addKnob(pid, { x, y }, 30.0f, KnobShape::arc, Palette::amber, false);
        k->setTooltip(tip);
        return k;
    };
    recButton =
        addTextButton("REC", { 46, 300, 170, 56 },
                      "REC: record a loop. Press again to close it and play; then REC overdubs on top", command(rec));
    // The label set here is just the starting one; refreshFromState() switches it between PLAY and
    // STOP with the looper's state.
    loopPlayButton = addTextButton("PLAY", { 228, 300, 170, 56 }, "PLAY / STOP the loop", command(playStop));
    undoButton = addTextButton("UNDO", { 46, 366, 170, 46 },
                               "UNDO the last overdub (press again to redo). Ready after one full pass of the loop",
                               command(undo));
    loopClearButton = addTextButton("CLEAR", { 228, 366, 170, 46 }, "CLEAR the loop", command(clear));
    knob("lpLevel", 222, 486, "Loop playback level");
    saveLoopButton = addTextButton("SAVE LOOP", { 46, 418, 112, 34 },
                                   "SAVE LOOP: keep this loop as a WAV file (24-bit) to load it again later",
                                   [this] { chooseLoopSaveFile(); });
    addTextButton("LOAD LOOP", { 166, 418, 112, 34 }, "LOAD LOOP: bring back a saved loop (replaces the current one)",
                  [this] { chooseLoopFile(); });
    parallaxButton = addTextButton("TO PARALLAX", { 286, 418, 112, 34 },
                                   "Send the loop to PARALLAX, the slow-down player, to practise it at a slower speed",
                                   [this] { sendLoopToParallax(); });

    metronomeButton = addToggle(std::make_unique<juce::TextButton>("METRONOME"), "mtOn");
    metronomeButton->setBounds(464, 300, 170, 56);
    metronomeButton->setTooltip("Metronome / drum groove on-off (not recorded by the looper)");
    tapButton = addTextButton("TAP", { 646, 300, 80, 56 },
                              "Tap the tempo (shared with Zada Zaz sync). In a DAW the host tempo wins while it plays",
                              [this] { tap(); });
    addTextButton("-", { 736, 300, 40, 56 }, "Tempo -1 BPM", [this] { nudgeTempo(-1); });
    addTextButton("+", { 780, 300, 40, 56 }, "Tempo +1 BPM", [this] { nudgeTempo(1); });
    addChoiceCombo("mtGroove", { 464, 368, 356, 40 }, nullptr)
        ->setTooltip("Groove: clicks, or a synthesised drum pattern to jam with");
    addChoiceCombo("mtSub", { 464, 416, 356, 34 }, nullptr)
        ->setTooltip("Subdivision: a softer click on the eighths, triplets or sixteenths between the beats");
    knob("mtVol", 640, 486, "Metronome / drums volume");

    addTextButton("LOAD SONG", { 882, 300, 112, 56 },
                  "Load an audio file (WAV, AIFF, FLAC, MP3, OGG), or drop one on this page", [this] { chooseSong(); });
    songPlayButton =
        addTextButton("PLAY", { 1002, 300, 112, 56 }, {}, [this] { model.practice().postPlayerCommand(playPause); });
    addTextButton("RESTART", { 1122, 300, 112, 56 }, "Back to the start (or to A when an A-B loop is set)",
                  [this] { model.practice().postPlayerCommand(restart); });
    // One button serves all three steps by posting the same command each time. The page keeps no
    // step count: the label is derived from the loop points the player reports.
    setLoopButton =
        addTextButton("SET LOOP A", { 882, 368, 260, 40 },
                      "A-B loop: press at the start of the part (A), again at its end (B), a third time to clear",
                      [this] { model.practice().postPlayerCommand(abStep); });
    songClearButton = addTextButton("CLEAR", { 1150, 368, 84, 40 }, "Unload the song: stops it and clears the player",
                                    [this] { unloadSong(); });
    knob("ppSpeed", 988, 486, "SPEED: 50-125 % with the pitch kept (slow a solo down to learn it)");
    knob("ppVol", 1128, 486, "Song volume");

    // A knob's square reaches past its ring into the controls above it (the metronome VOLUME
    // into the subdivision combo); the buttons and combos stay in front, so that a press on them
    // is theirs wherever it lands.
    for (auto* child : juce::Array<juce::Component*>(getChildren().begin(), getChildren().size()))
        if (dynamic_cast<juce::Button*>(child) != nullptr || dynamic_cast<juce::ComboBox*>(child) != nullptr)
            child->toFront(false);
}

void PracticePage::timerCallback()
{
    // The timer keeps running while the page is hidden, but nothing is polled then.
    if (isShowing())
        pollState();
}

juce::String PracticePage::formatMinSec(double seconds)
{
    // Whole seconds, rounded down: 125.9 gives 125, shown as "2:05". Negative and NaN input fail
    // the comparison and show "0:00".
    const int s = seconds > 0.0 ? int(seconds) : 0;
    return juce::String(s / 60) + ":" + juce::String(s % 60).paddedLeft('0', 2);
}

void PracticePage::chooseSong()
{
    // Held in a member because the dialog is asynchronous and must outlive this function. Opening
    // another chooser replaces it, including one for loop files.
    chooser = std::make_unique<juce::FileChooser>("Load a song to practise with",
                                                  juce::File::getSpecialLocation(juce::File::userMusicDirectory),
                                                  "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
    // The page may be deleted while the dialog is open; the safe pointer then turns null and the
    // callback does nothing.
    juce::Component::SafePointer<PracticePage> page(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [page](const juce::FileChooser& fc) {
                             const auto file = fc.getResult();
                             // Cancelling gives an empty File, which fails existsAsFile() and so
                             // leaves the current song alone.
                             if (page != nullptr && file.existsAsFile())
                                 page->loadSong(file);
                         });
}

void PracticePage::loadSong(const juce::File& file)
{
    // A long song takes seconds to decode; the page stays live meanwhile and the player keeps
    // the old song until the new one is ready.
    const double rate = model.practice().getPracticeRate();
    // Two stages: the outer function decodes on the worker with a rate read beforehand and leaves
    // the page's state alone; the function it returns installs the track and updates the page.
    // Keep services and component calls in the second.
    worker.run([this, rate, file]() -> std::function<void()> {
        juce::String error;
        auto track = decodePracticeTrack(file, rate, error);
        return [this, track, error, file] {
            if (track == nullptr)
            {
                services.showStatus(
                    error.isNotEmpty() ? error : "Can't read " + file.getFileName() + " (WAV, AIFF, FLAC, MP3, OGG)");
                return;
            }
            // The name is set only after the player has accepted the track, so a refused one
            // leaves the title belonging to the song still loaded.
            if (!model.practice().installPracticeTrack(track))
            {
                services.showStatus("Not enough memory for the track");
                return;
            }
            songName = file.getFileNameWithoutExtension();
            services.showStatus("PLAYER: " + songName + "  (" + formatMinSec(model.practice().getPlayerView().length)
                                + ")");
            refreshFromState();
            repaint();
        };
    });
}

void PracticePage::unloadSong()
{
    // Stop first, remove later: taking the track away at once would cut the fade off. The name
    // stays until the track goes, so the display doesn't lose its title early.
    model.practice().stopPracticePlayer();
    juce::Component::SafePointer<PracticePage> page(this);
    juce::Timer::callAfterDelay(unloadDelayMs, [page] {
        // The page can be closed within the delay, so it is checked before any member is used.
        if (page == nullptr)
            return;
        page->model.practice().installPracticeTrack(nullptr);
        page->songName.clear();
        page->refreshFromState();
        page->repaint();
    });
}

bool PracticePage::fileDropped(const juce::File& file, juce::Point<int>)
{
    // The extension test ignores case, so "SOLO.WAV" is accepted. True means the drop was taken,
    // not that the song loaded: decoding has only been started, and a failure shows up later as a
    // status line.
    if (!file.hasFileExtension("wav;aif;aiff;flac;mp3;ogg"))
        return false;
    loadSong(file);
    return true;
}

} // namespace virn::ui
