// What the practice page asks of chain A: views of the looper and the practice player, their
// command slots, loops in and out, practice tracks, and the tempo with its tap.
#include "processor/services/PracticeService.h"

#include "processor/VirnProcessor.h"
#include "stages/practice/PracticeTrackLoader.h"

namespace virn
{
namespace
{
constexpr double tapSeriesGapMs = 2000.0;
constexpr size_t tapsAveraged = 5;
} // namespace

// Decodes and resamples here, then hands the track to the player; the previous track stays when
// the file fails.
juce::String PracticeService::loadPracticeTrack(const juce::File& file)
{
    juce::String error;
    auto track = PracticeTrackLoader::load(file, chain.currentSampleRate, error);
    if (track == nullptr)
    {
        chain.logEvent("practice track " + file.getFileName() + " ERROR " + error);
        return error;
    }
    if (!chain.practicePlayer.setTrack(std::move(track)))
    {
        chain.logEvent("practice track " + file.getFileName() + " ERROR no memory to convert it to the device rate");
        return "Not enough memory for the track";
    }
    return {};
}

LooperView PracticeService::getLooperView() const
{
    const auto& looper = chain.looper;
    LooperView v;
    v.state = looper.state.load();
    v.lengthSeconds = looper.lengthOut.load();
    v.playFraction = looper.positionOut.load();
    v.undoReady = looper.undoReady.load();
    v.lengthSamples = looper.publishedLength();
    v.capacity = looper.plannedCapacity();
    v.sampleRate = looper.sampleRate;
    return v;
}

// The take buffers are made the first time a take is asked for, here off the audio thread; the
// other commands have nothing to act on before that.
void PracticeService::postLooperCommand(int command)
{
    if (command == Looper::rec && !chain.looper.allocate())
        return;
    chain.looper.command.exchange(command);
}

juce::AudioBuffer<float> PracticeService::copyFinishedLoop() const
{
    const auto& looper = chain.looper;
    const int n = looper.publishedLength();
    if (n < 1 || n > looper.capacity)
        return {};
    juce::AudioBuffer<float> loop(2, n);
    int count = 0;
    if (!looper.copyFinishedTake(loop.getWritePointer(0), loop.getWritePointer(1), n, count) || count < 1)
        return {};
    loop.setSize(2, count, true);
    return loop;
}

void PracticeService::makeLooperReady() { chain.looper.allocate(); }

bool PracticeService::importLoop(const juce::AudioBuffer<float>& loop, double rate)
{
    if (loop.getNumSamples() < 1 || loop.getNumChannels() < 1)
        return false;
    return chain.looper.importTake(loop.getReadPointer(0), loop.getReadPointer(loop.getNumChannels() > 1 ? 1 : 0),
                                   loop.getNumSamples(), 250, rate);
}

PlayerView PracticeService::getPlayerView() const
{
    const auto& player = chain.practicePlayer;
    PlayerView v;
    v.playing = player.playing.load();
    v.position = player.positionOut.load();
    v.length = player.lengthSeconds.load();
    v.loopA = player.loopA.load();
    v.loopB = player.loopB.load();
    return v;
}

void PracticeService::postPlayerCommand(int command) { chain.practicePlayer.command.exchange(command); }

void PracticeService::stopPracticePlayer() { chain.practicePlayer.playing.store(false); }

std::shared_ptr<dsp::PlayerTrack> decodePracticeTrack(const juce::File& file, double rate, juce::String& error)
{
    return PracticeTrackLoader::load(file, juce::jmax(8000.0, rate), error);
}

bool PracticeService::installPracticeTrack(std::shared_ptr<dsp::PlayerTrack> track)
{
    auto& player = chain.practicePlayer;
    if (!player.setTrack(std::move(track)))
        return false;
    if (player.currentTrack() == nullptr)
        player.positionOut.store(0.0f);
    return true;
}

double PracticeService::getPracticeRate() const noexcept { return chain.currentSampleRate; }

int PracticeService::getMetronomeBeat() const noexcept { return chain.metronome.beatOut.load(); }

double PracticeService::getTempoBpm() const noexcept { return chain.transport.tempoBpm.load(); }

void PracticeService::setTempoBpm(double bpm) { chain.transport.tempoBpm.exchange(juce::jlimit(30.0, 300.0, bpm)); }

void PracticeService::tapTempo() { tapTempoAt(juce::Time::getMillisecondCounterHiRes()); }

void PracticeService::tapTempoAt(double now)
{
    if (!tapTimes.empty() && now - tapTimes.back() > tapSeriesGapMs)
        tapTimes.clear();
    tapTimes.push_back(now);
    while (tapTimes.size() > tapsAveraged)
        tapTimes.erase(tapTimes.begin());
    if (tapTimes.size() < 2)
        return;
    const double interval = (tapTimes.back() - tapTimes.front()) / double(tapTimes.size() - 1);
    // Each write is a gesture of its own, as a host records a player's edit.
    const auto setAsGesture = [](juce::RangedAudioParameter* p, float normalised) {
        if (p == nullptr)
            return;
        p->beginChangeGesture();
        p->setValueNotifyingHost(normalised);
        p->endChangeGesture();
    };
    // The time first: the audio thread may play a block between the two writes, and while the
    // delay is still locked the new time is not heard, where sync switched off first would play
    // the old free time for a moment.
    if (auto* time = chain.parameters.getParameter("tlTime"))
        setAsGesture(time, time->convertTo0to1(float(juce::jlimit(20.0, 2000.0, interval))));
    setAsGesture(chain.parameters.getParameter("tlSync"), 0.0f);
}

} // namespace virn
