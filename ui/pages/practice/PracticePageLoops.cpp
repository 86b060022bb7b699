// The looper's loop files: SAVE LOOP and LOAD LOOP. The file work runs on the page's worker;
// the loop is copied only from a finished take (Playing or Stopped).
#include "ui/pages/practice/PracticePage.h"

#include "processor/interfaces/EditorModel.h"
#include "storage/PlainFile.h"
#include "ui/pages/practice/PracticeLoopFile.h"

namespace virn::ui
{
namespace
{
enum LooperState
{
    empty = 0,
    recording = 1,
    playing = 2,
    overdubbing = 3,
    stopped = 4
};
} // namespace

// The looper's takes (60 s x 4 buffers) are made when the page shows, on the worker: made on
// the first REC press instead, they would hold that press up for tens of milliseconds, and the
// take would start that much later than the player did.
void PracticePage::visibilityChanged()
{
    if (!isVisible())
        return;
    auto* chain = &model;
    worker.run([chain]() -> std::function<void()> {
        chain->practice().makeLooperReady();
        return {};
    });
}

void PracticePage::chooseLoopSaveFile()
{
    loopFolder().createDirectory();
    chooser = std::make_unique<juce::FileChooser>("Save the loop as a WAV",
                                                  defaultLoopFile(juce::Time::getCurrentTime()), "*.wav");
    juce::Component::SafePointer<PracticePage> page(this);
    chooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                         [page](const juce::FileChooser& fc) {
                             if (page != nullptr && fc.getResult() != juce::File())
                                 page->writeLoopFile(fc.getResult());
                         });
}

void PracticePage::writeLoopFile(const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto view = model.practice().getLooperView();
    if (view.state == recording || view.state == overdubbing)
    {
        services.showStatus("Finish recording first, then save the loop");
        return;
    }
    if (view.lengthSamples < 1 || (view.state != playing && view.state != stopped))
    {
        services.showStatus("Nothing to save yet: record a loop first");
        return;
    }
    const auto target = withExtensionFor(chosen, ".wav");
    const double rate = view.sampleRate;
    auto save = [this, target, rate] {
        auto* chain = &model;
        worker.run([this, chain, target, rate]() -> std::function<void()> {
            const auto loop = chain->practice().copyFinishedLoop();
            const auto error = loop.getNumSamples() < 1 ? juce::String("The looper is busy; try again")
                                                        : writeLoopWav(loop, rate, target);
            return [this, error, target] {
                services.showStatus(error.isNotEmpty() ? error : "Saved the loop: " + target.getFileName());
            };
        });
    };
    // The chooser asked about overwriting the name it was given; a changed extension names
    // another file, which gets its own question.
    if (target != chosen && target.exists())
    {
        juce::Component::SafePointer<PracticePage> page(this);
        services.confirm("REPLACE LOOP?", "\"" + target.getFileName() + "\" already exists. Replace it?", "REPLACE",
                         [page, save] {
                             if (page != nullptr)
                                 save();
                         });
        return;
    }
    save();
}

void PracticePage::chooseLoopFile()
{
    chooser = std::make_unique<juce::FileChooser>("Load a loop", loopFolder(), "*.wav;*.aif;*.aiff;*.flac");
    juce::Component::SafePointer<PracticePage> page(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [page](const juce::FileChooser& fc) {
                             if (page != nullptr && fc.getResult().existsAsFile())
                                 page->loadLoopFile(fc.getResult());
                         });
}

void PracticePage::loadLoopFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return;
    const auto view = model.practice().getLooperView();
    auto* chain = &model;
    // Decoding, converting and the looper's clearing hand-shake (which waits for the audio
    // thread) all run on the worker.
    worker.run([this, chain, file, view]() -> std::function<void()> {
        auto loaded = readLoopFile(file, view.sampleRate, view.capacity);
        juce::String status = loaded.error;
        if (status.isEmpty())
        {
            if (view.capacity == 0 || !chain->practice().importLoop(loaded.audio, view.sampleRate))
                status = "The looper is busy; try again";
            else
                status = loaded.cut ? "Loaded the first 60 s (the looper's limit)" : "Loop loaded: press PLAY";
        }
        return [this, status] {
            services.showStatus(status);
            refreshFromState();
            repaint();
        };
    });
}

} // namespace virn::ui
