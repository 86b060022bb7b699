#pragma once

#include "dsp/reverb/ReverbIrLoader.h"
#include "engines/cab/CabIrFile.h"
#include "engines/capture/NamSlot.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

namespace virn
{

// The files a rig names for one chain, taken on the message thread when the rig is applied,
// with the capture slots they go to. The prepare reads nothing else of the chain.
struct ChainFileRequest
{
    const NamSlot* ampSlot = nullptr;
    const NamSlot* pedalSlots[4] {};

    // A user rig names its files as it stored them ("FILES"); the prepare looks for them.
    bool fromRigTree = false;
    juce::String ampPath, capFolder, pedalPaths[4], irPaths[4], spaceIrPath; // irPaths: ir0, ir1, irB, irB2

    // A factory rig's captures and cab IRs, found already (empty: none for that slot). The IRs
    // as irPaths orders them: CAB A's two mics, then CAB B's.
    juce::File ampFile, pedalFiles[4], cabIrFiles[4];
};

struct RigFileRequest
{
    ChainFileRequest chainA;
    std::optional<ChainFileRequest> chainB;
};

// A capture built for one slot from one file, at the size the slot played when it was built.
struct PreparedCapture
{
    juce::File file;
    bool lite = false;
    std::shared_ptr<NamSlot::Prepared> capture;

    // The built capture when it is for this file and the slot still plays that size, else
    // null (the rig's files or the slot moved on since the prepare, and the install builds it).
    // Each capture is installed once: taking it leaves the record empty.
    std::shared_ptr<NamSlot::Prepared> take(const NamSlot& slot, const juce::File& wanted);
};

// A cab IR read for one mic from one file.
struct PreparedIr
{
    std::shared_ptr<ReadCabIr> read;

    // The read IR when it is of this file, else null (the install reads it). Each IR is
    // installed once: taking it leaves the record empty.
    std::shared_ptr<ReadCabIr> take(const juce::File& wanted);
};

// A file a user rig names, as the prepare found it.
struct FoundRigFile
{
    juce::File file;          // empty: none named, or missing
    juce::String missingName; // named, but not where the rig says: the name the report lists
};

// What the prepare made of one chain's request.
struct PreparedChainFiles
{
    PreparedCapture amp, pedals[4];
    PreparedIr cabIrs[4]; // CAB A's two mics, then CAB B's
    // Set by the install: the player picked an amp capture after the load was asked for, and
    // that pick keeps the amp slot (and its capture folder).
    bool ampSlotTaken = false;

    // The user road's files: the amp capture found (empty: none to load, the missing-capture
    // fall-back applies), the other files as found, and the reverb IR read.
    bool found = false; // the user road's files below were looked for
    juce::File ampCapture;
    FoundRigFile pedalFiles[4], irFiles[4], spaceIr;
    ReverbIr spaceIrRead;
    juce::String spaceIrError;
};

struct PreparedRigFiles
{
    PreparedChainFiles chainA, chainB;
};

// Reads and builds every capture the request names and reads its cab and reverb IRs. Any thread but the
// audio thread; touches no slot and no parameter. Stops early (leaving the rest unbuilt, for
// the install to build) once `superseded` says the result is no longer wanted.
PreparedRigFiles prepareRigFiles(const RigFileRequest& request, const std::function<bool()>& superseded);

// The stored paths of a rig tree's "FILES" for the prepare.
void readRigTreeFileNames(ChainFileRequest& into, const juce::ValueTree& files);
// Looks for the files a user rig names and reads its reverb IR, and sets `found`; the prepare's
// first step, which the install takes itself when the prepare could not.
void findRigTreeFiles(PreparedChainFiles& out, const ChainFileRequest& request);

} // namespace virn
