// What the AMP page and the capture browser ask of the amp capture: what it shows, the loads it
// starts (built on the amp capture loader's thread, installed here on the message thread) and
// the audition's prepare and install.
#include "processor/services/CaptureService.h"

#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{
float raw(const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* value = tree.getRawParameterValue(id);
    // An unknown id reads as 0, which makes a switch count as off.
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace

AmpCaptureView CaptureService::ampCaptureView() const
{
    AmpCaptureView view;
    view.loaded = chain.ampSlot.hasCapture.load();
    view.fullRigChoice = chain.fullRigChoice.load();
    {
        const juce::ScopedLock lock(chain.pathLock);
        view.folderCount = captureFolderFiles.size();
        view.folderIndex = captureFolderIndex;
        view.folderName = captureFolder.getFileName();
    }
    // With no capture loaded the remaining fields keep their defaults; the folder fields are
    // already filled, as a listing does not depend on the slot.
    if (!view.loaded)
        return view;
    CaptureInfo info;
    chain.ampSlot.copyCaptureInfo(info);
    view.includesCab = chain.ampSlot.fullRig.load();
    view.mayIncludeCab = chain.ampSlot.cabInName.load();
    view.slimmable = info.slimmable;
    view.path = info.path;
    view.name = info.name;
    return view;
}

// The state of one load, shared with the loader's callback so that it outlives the call that
// started it. A retry reuses the same request, and with it the same claim and candidates.
struct CaptureService::AmpCaptureRequest
{
    enum class Kind
    {
        pick,
        step,
        folder
    };
    Kind kind = Kind::pick;
    juce::Array<juce::File> candidates; // filled by the loader for a folder
    std::vector<int> listIndex;         // a step's candidate -> its index in the folder list
    juce::File folder;
    // The paths found by a folder load, in the same order as candidates, so a candidate's position
    // is also its index here.
    juce::StringArray listed;
    AmpCaptureDone done;
    uint32_t claim = 0;
};

CaptureInfo CaptureService::ampCaptureInfo() const
{
    CaptureInfo info;
    chain.ampSlot.copyCaptureInfo(info);
    return info;
}

// The capture's own fullRig flag is enough; a cab suggested by cabInName counts only once the
// full-rig answer is 1, so 0 and -1 both leave the program's cab in.
bool CaptureService::captureSuppliesCab() const
{
    return raw(chain.parameters, "cabAuto") > 0.5f
           && int(raw(chain.parameters, "ampModel")) == choiceIndex(AmpModel::capture)
           && chain.ampSlot.hasCapture.load()
           && (chain.ampSlot.fullRig.load() || (chain.ampSlot.cabInName.load() && chain.fullRigChoice.load() == 1));
}

AmpCaptureLoader& CaptureService::ampLoader()
{
    if (ampCaptureLoader == nullptr)
        ampCaptureLoader = std::make_unique<AmpCaptureLoader>(
            [this](NamSlot::Prepared& out, const juce::File& file) { chain.ampSlot.prepareCapture(out, file); });
    return *ampCaptureLoader;
}

bool CaptureService::finishPendingAmpCapture(int timeoutMs)
{
    // With no loader made yet there is nothing to wait for, which counts as finished.
    return ampCaptureLoader == nullptr || ampCaptureLoader->finishNow(timeoutMs);
}

void CaptureService::loadAmpCaptureAsync(const juce::File& file, AmpCaptureDone done)
{
    auto request = std::make_shared<AmpCaptureRequest>();
    request->candidates.add(file);
    request->done = std::move(done);
    // The claim is taken when the load is asked for, not when it answers. If this one gets 7 and a
    // later load gets 8, the answer to 7 finds the slot taken and reports superseded.
    request->claim = claimAmpSlot();
    ampLoader().submit(request->candidates, 0, false,
                       [this, request](AmpCaptureLoader::Result r) { finishAmpCaptureLoad(request, std::move(r)); });
}

bool CaptureService::stepAmpCaptureAsync(int direction, AmpCaptureDone done)
{
    auto request = std::make_shared<AmpCaptureRequest>();
    request->kind = AmpCaptureRequest::Kind::step;
    request->done = std::move(done);
    {
        const juce::ScopedLock lock(chain.pathLock);
        const int n = captureFolderFiles.size();
        // Returns before claiming the slot, so a step without a folder does not displace a load in
        // progress; done is not called.
        if (n == 0)
            return false;
        // Zero steps forward like a positive direction. The result lists folder indices in the
        // order to try them.
        request->listIndex = captureStepOrder(captureFolderIndex, n, direction < 0 ? -1 : 1);
        // An empty entry still adds a blank file, which keeps candidates and listIndex the same
        // length and in step.
        for (int index : request->listIndex)
            request->candidates.add(captureFolderFiles[index].isNotEmpty() ? juce::File(captureFolderFiles[index])
                                                                           : juce::File());
    }
    request->claim = claimAmpSlot();
    ampLoader().submit(request->candidates, 0, true,
                       [this, request](AmpCaptureLoader::Result r) { finishAmpCaptureLoad(request, std::move(r)); });
    return true;
}

void CaptureService::loadCaptureFolderAsync(const juce::File& folder, AmpCaptureDone done)
{
    auto request = std::make_shared<AmpCaptureRequest>();
    request->kind = AmpCaptureRequest::Kind::folder;
    request->folder = folder;
    request->done = std::move(done);
    request->claim = claimAmpSlot();
    ampLoader().submitFolder(folder, [this, request](AmpCaptureLoader::Result r) {
        // The candidates are unknown until the loader has listed the folder. They must be filled
        // before finishAmpCaptureLoad runs, which uses r.position against them and may resubmit
        // the rest.
        request->listed = r.listed;
        for (const auto& path : r.listed)
            request->candidates.add(juce::File(path));
        finishAmpCaptureLoad(request, std::move(r));
    });
}

// Only a capture that prepared asks for a fade: a folder of broken files never dips the sound.
void CaptureService::finishAmpCaptureLoad(std::shared_ptr<AmpCaptureRequest> request, AmpCaptureLoader::Result r)
{
    using Kind = AmpCaptureRequest::Kind;
    AmpCaptureOutcome outcome;
    outcome.listed = request->listed.size();
    // Tested before the slot, the fades or the bookkeeping are touched, and again after each
    // retry, since a newer request may arrive in between.
    if (!holdsAmpSlot(request->claim))
    {
        // A rig asked for after this load brings its own capture, or none.
        outcome.superseded = true;
        if (request->done)
            request->done(outcome);
        return;
    }
    // Nothing could be built, so the slot keeps what it has. A failed pick still passes through
    // onAmpCaptureLoaded, whose error path sends the change message; a step or a folder only
    // answers done.
    if (!r.prepared)
    {
        outcome.error = r.lastError;
        if (request->kind == Kind::pick)
        {
            juce::String failed = r.lastError, result;
            onAmpCaptureLoaded(result, request->candidates[0], failed, false);
        }
        if (request->done)
            request->done(outcome);
        return;
    }
    chain.rigs().raiseBothFades();
    juce::String error;
    chain.ampSlot.installPrepared(error, *r.capture);
    // Only a step or a folder has further candidates. With five of them, a failure at position 2
    // resumes at 3, while one at position 4 falls through and reports its error.
    if (error.isNotEmpty() && r.position + 1 < request->candidates.size() && request->kind != Kind::pick)
    {
        // the rate moved under the prepared model and it could not be fitted: go on searching
        ampLoader().submit(
            request->candidates, r.position + 1, request->kind == Kind::step,
            [this, request](AmpCaptureLoader::Result next) { finishAmpCaptureLoad(request, std::move(next)); });
        return;
    }
    // The flag is raised just for the onAmpCaptureLoaded call below and then put back, so that a
    // later pick checks the listing again.
    const bool keepBefore = keepCaptureFolder;
    if (error.isEmpty() && request->kind != Kind::pick)
    {
        const juce::ScopedLock lock(chain.pathLock);
        if (request->kind == Kind::folder)
        {
            captureFolder = request->folder;
            captureFolderFiles = request->listed;
            captureFolderIndex = r.position;
        }
        else
        {
            // r.position counts candidates, not folder entries: with listIndex 3, 4, 0 and
            // position 1, the new folder index is 4.
            captureFolderIndex = request->listIndex[size_t(r.position)];
        }
        keepCaptureFolder = true;
    }
    juce::String result;
    // Moves the error into result and leaves error empty, so the outcome below is built from
    // result.
    onAmpCaptureLoaded(result, r.file, error, true);
    keepCaptureFolder = keepBefore;
    outcome.loaded = result.isEmpty();
    outcome.error = result;
    outcome.file = r.file;
    if (outcome.loaded && request->kind != Kind::pick)
    {
        const juce::ScopedLock lock(chain.pathLock);
        outcome.position = captureFolderIndex;
    }
    // Only a folder load that succeeded sets this property; a pick or a step leaves it alone.
    if (outcome.loaded && request->kind == Kind::folder)
        chain.parameters.state.setProperty("rigEdited", true, nullptr);
    if (request->done)
        request->done(outcome);
}

std::shared_ptr<PreparedAmpCapture> CaptureService::prepareAmpCapture(const juce::File& file) const
{
    auto prepared = std::make_shared<PreparedAmpCapture>();
    try
    {
        chain.ampSlot.prepareCapture(prepared->capture, file);
    }
    catch (const std::bad_alloc&)
    {
        // A half-built model must not be installed, so it is dropped and the failure is left as
        // text for preparedCaptureFailure.
        prepared->capture.model.reset();
        prepared->capture.error = "Not enough memory to load this capture.";
    }
    return prepared;
}

// An empty answer means the record holds a model and no error; a missing model without a reason
// gets a general text.
juce::String CaptureService::preparedCaptureFailure(const PreparedAmpCapture& prepared) const
{
    if (prepared.capture.error.isNotEmpty())
        return prepared.capture.error;
    return prepared.capture.model == nullptr ? juce::String("Couldn't load this capture.") : juce::String();
}

juce::String CaptureService::installAmpCapture(const juce::File& file, PreparedAmpCapture& prepared)
{
    // The taper is set before the install so that the capture starts with the present one.
    useCurrentCaptureTaper();
    chain.rigs().raiseBothFades();
    juce::String error, result;
    chain.ampSlot.installPrepared(error, prepared.capture);
    // Passing true moves the amp model to CAPTURE, but only if the install left error empty.
    onAmpCaptureLoaded(result, file, error, true);
    return result;
}

} // namespace virn
