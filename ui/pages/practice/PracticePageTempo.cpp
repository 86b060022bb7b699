// The KEPLER tempo controls (TAP and one-BPM steps) and TO PARALLAX, which hands the looper's
// finished loop to the slow-down player. Message thread.
#include "ui/pages/practice/PracticePage.h"

#include "dsp/pitch/PhaseVocoder.h"
#include "processor/interfaces/EditorModel.h"

#include <cmath>

namespace virn::ui
{
namespace
{
// The gap limit matches the slowest tempo: two taps 2000 ms apart give 60000 / 2000 = 30 BPM, so a
// series can't average below slowestBpm.
constexpr double tapSeriesGapMs = 2000.0;
constexpr int tapsAveraged = 5;
// TAP and the one-BPM steps share these limits, so both are clamped to the same range before the
// model gets a tempo.
constexpr double slowestBpm = 30.0, fastestBpm = 300.0;
} // namespace

void PracticePage::tap() { tapAt(juce::Time::getMillisecondCounterHiRes()); }

// The time is a parameter, so the averaging doesn't read the clock itself; tap() supplies the real
// one in milliseconds.
void PracticePage::tapAt(double now)
{
    if (!tapTimes.isEmpty() && now - tapTimes.getLast() > tapSeriesGapMs)
        tapTimes.clear();
    tapTimes.add(now);
    while (tapTimes.size() > tapsAveraged)
        tapTimes.remove(0);
    // A single tap has no interval yet, and taps with the same timestamp would divide by zero;
    // either way the tempo stays as it was.
    if (tapTimes.size() >= 2 && tapTimes.getLast() > tapTimes.getFirst())
    {
        // n taps span n - 1 beats. Five taps at 0, 500, 1000, 1500 and 2000 ms give 4 * 60000 /
        // 2000 = 120 BPM.
        const double bpm = double(tapTimes.size() - 1) * 60000.0 / (tapTimes.getLast() - tapTimes.getFirst());
        model.practice().setTempoBpm(juce::jlimit(slowestBpm, fastestBpm, bpm));
    }
    repaint();
}

void PracticePage::nudgeTempo(int step)
{
    // Rounding first puts a fractional tapped tempo back on whole numbers: 120.4 with step 1
    // becomes 121, not 121.4.
    model.practice().setTempoBpm(
        juce::jlimit(slowestBpm, fastestBpm, std::round(model.practice().getTempoBpm()) + double(step)));
    repaint();
}

void PracticePage::sendLoopToParallax()
{
    const auto view = model.practice().getLooperView();
    if (view.state == 1 || view.state == 3)
    {
        // An overdub is still writing the take; only a finished take is copied.
        services.showStatus(view.state == 1 ? "Close the loop first" : "End the overdub first");
        return;
    }
    if (view.lengthSamples < 1 || (view.state != 2 && view.state != 4))
    {
        services.showStatus("Record a loop first");
        return;
    }
    // The view was read in an earlier call, so the copy can still come back empty and gets its own
    // message.
    auto loop = model.practice().copyFinishedLoop();
    if (loop.getNumSamples() < 1)
    {
        services.showStatus("The looper is busy; try again");
        return;
    }
    auto track = std::make_shared<dsp::PlayerTrack>();
    track->audio = std::move(loop);
    track->name = "ECLIPSE LOOP";
    track->sampleRate = view.sampleRate;
    if (!model.practice().installPracticeTrack(std::move(track)))
    {
        services.showStatus("Not enough memory for the loop");
        return;
    }
    // The song name changes only after the install has succeeded, so each early return above
    // leaves the page's current song in place.
    songName = "ECLIPSE LOOP";
    services.showStatus("The loop is in PARALLAX: turn SPEED down to practise it slower (pitch kept)");
    refreshFromState();
    repaint();
}

} // namespace virn::ui
