// What the practice page asks of the processor: views of the looper and the practice player,
// their command slots, loops in and out, and practice tracks. Chain A.
#include "processor/VirnProcessor.h"

#include "stages/practice/PracticeTrackLoader.h"

namespace virn
{

// Message thread (any thread: only atomics and values fixed at prepare are read).
VirnProcessor::LooperView VirnProcessor::getLooperView() const
{
    LooperView v;
    v.state = looper.state.load();
    v.lengthSeconds = looper.lengthOut.load();
    v.playFraction = looper.positionOut.load();
    v.undoReady = looper.undoReady.load();
    v.lengthSamples = looper.publishedLength();
    v.capacity = looper.capacity;
    v.sampleRate = looper.sampleRate;
    return v;
}

void VirnProcessor::postLooperCommand(int command) { looper.command.exchange(command); }

juce::AudioBuffer<float> VirnProcessor::copyFinishedLoop() const
{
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

bool VirnProcessor::importLoop(const juce::AudioBuffer<float>& loop)
{
    if (loop.getNumSamples() < 1 || loop.getNumChannels() < 1)
        return false;
    return looper.importTake(loop.getReadPointer(0), loop.getReadPointer(loop.getNumChannels() > 1 ? 1 : 0),
                             loop.getNumSamples(), 250);
}

VirnProcessor::PlayerView VirnProcessor::getPlayerView() const
{
    PlayerView v;
    v.playing = practicePlayer.playing.load();
    v.position = practicePlayer.positionOut.load();
    v.length = practicePlayer.lengthSeconds.load();
    v.loopA = practicePlayer.loopA.load();
    v.loopB = practicePlayer.loopB.load();
    return v;
}

void VirnProcessor::postPlayerCommand(int command) { practicePlayer.command.exchange(command); }

void VirnProcessor::stopPracticePlayer() { practicePlayer.playing.store(false); }

std::shared_ptr<dsp::PlayerTrack> VirnProcessor::decodePracticeTrack(const juce::File& file, double rate,
                                                                     juce::String& error)
{
    return PracticeTrackLoader::load(file, juce::jmax(8000.0, rate), error);
}

void VirnProcessor::installPracticeTrack(std::shared_ptr<dsp::PlayerTrack> track)
{
    practicePlayer.setTrack(std::move(track));
    if (practicePlayer.currentTrack() == nullptr)
        practicePlayer.positionOut.store(0.0f);
}

} // namespace virn
