#include "processor/CabLogger.h"

#include "processor/IrStateLine.h"
#include "processor/UpdateVersion.h"
#include "storage/FolderLock.h"
#include "storage/UserFolders.h"

namespace virn
{
namespace
{

juce::String onOff(const VirnProcessor& p, const char* id)
{
    auto* raw = p.parameters.getRawParameterValue(id);
    return raw != nullptr && raw->load() > 0.5f ? "1" : "0";
}

int plainInt(const VirnProcessor& p, const char* id)
{
    auto* raw = p.parameters.getRawParameterValue(id);
    return raw != nullptr ? int(raw->load()) : 0;
}

} // namespace

juce::File VirnProcessor::CabLogger::logFile()
{
    return stateFolder().getChildFile("Logs").getChildFile("VIRN-cab.log");
}

juce::File VirnProcessor::CabLogger::oldLogFile() { return logFile().getSiblingFile("VIRN-cab.old.log"); }

juce::String VirnProcessor::CabLogger::header() const
{
    const auto wrapper = owner.wrapperType;
    juce::String host = juce::PluginHostType().getHostDescription();
    return "VIRN v" + update::currentVersion()
           + " (LOG BUILD) | host: " + (host.isEmpty() ? juce::String("Unknown") : host)
           + " | format: " + juce::AudioProcessor::getWrapperTypeDescription(wrapper)
           + " | standalone: " + (wrapper == juce::AudioProcessor::wrapperType_Standalone ? "yes" : "no")
           + " | process: " + juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName();
}

juce::String VirnProcessor::CabLogger::stateText(const CabLevels& levels) const
{
    const auto& p = owner;
    bool irEmpty = false;
    juce::String s;
    const auto rounded = [&p](const char* id, int absent) {
        const auto* v = p.parameters.getRawParameterValue(id);
        return v != nullptr ? int(std::lround(v->load())) : absent;
    };
    s << "ROVAVURAD on=" << onOff(p, "anOn") << " models=" << int(p.rovavurad().loadState())
      << "(0 none/1 loading/2 loaded)";
    s << " playingBank=" << (p.ampStage != nullptr ? p.ampStage->log.rovavuradBank.load() : -1)
      << " wantBank=" << rovavuradChannelIndex(p.rovavuradModels, rounded("anChannel", 2), rounded("anVoicing", 0));
    s << " | rig \"" << p.parameters.state.getProperty("rigName").toString() << "\"";
    s << " | amp running=" << (p.ampStage != nullptr ? p.ampStage->log.running.load() : -1)
      << " param=" << plainInt(p, "ampModel") << " ampOn=" << onOff(p, "ampOn");
    s << " | CAB on=" << onOff(p, "cabOn") << " auto=" << onOff(p, "cabAuto") << " type=" << plainInt(p, "cabType");
    if (p.cabStage != nullptr)
    {
        const float fade = p.cabStage->log.fade.load();
        s << " wanted=" << (p.cabStage->log.wanted.load() ? "1" : "0")
          << " running=" << (p.cabStage->log.running.load() ? "1" : "0")
          << " fade=" << (fade >= 1.0f ? "1" : (fade <= 0.0f ? "0" : "moving"));
    }
    s << " cabB=" << onOff(p, "cabBOn");
    s << formatIrStateLine(p, irEmpty);
    if (p.chainB != nullptr && onOff(p, "dualOn") == "1")
    {
        bool ignored = false;
        s << " || CHAIN B" << formatIrStateLine(*p.chainB, ignored);
    }
    bool swapping = false;
    for (int slot = 0; slot < 4; ++slot)
        swapping = swapping || p.cabSimA.slot(slot).isInHandOver();
    s << " | toneRebuilds=" << p.cabSimA.toneRebuilds.load() << " swapping=" << (swapping ? "1" : "0")
      << " shortBlocks=" << p.cabSimA.shortBlocks.load();
    // The block the host announced beside the one it really sends: hosts that send other sizes
    // than they announce show here.
    s << " | prepareToPlay#" << p.preparation.prepares.load() << " " << int(p.preparation.sampleRate.load()) << "Hz/"
      << p.preparation.maxBlockSize.load() << " hostBlock=" << p.blockStats.lastBlockSize.load();
    s << " | latency=" << p.getLatencySamples() << " want=" << p.processorLatency.load();
    // The chain's resets after bad values are its heals; nothing resets it for a fault of its
    // own and no watchdog mutes it, so those two read 0.
    s << " | safety faultResets=0 heals=" << p.preparation.safetyResets.load() << " muteWatchdog=0"
      << " transportResets=" << p.transport.resets.load() << " inputScrubs=" << p.blockStats.sanitisedSamples.load();
    s << " | playing=" << (levels.playing ? "1" : "0");
    if (levels.looksDry)
        s << " !!CAB-LOOKS-DRY";
    if (irEmpty)
        s << " !!IR-EMPTY";
    return s;
}

CabSums VirnProcessor::CabLogger::readSums() const
{
    CabSums sums;
    if (owner.cabStage == nullptr)
        return sums;
    const auto& log = owner.cabStage->log;
    const auto r = [](const std::atomic<double>& a) { return a.load(std::memory_order_relaxed); };
    sums.in = r(log.dryEnergy);
    sums.out = r(log.cabEnergy);
    // The stage keeps the energy below its band edge; what lies above it is the difference.
    sums.inTop = std::max(0.0, sums.in - r(log.dryLowEnergy));
    sums.outTop = std::max(0.0, sums.out - r(log.cabLowEnergy));
    sums.product = r(log.crossEnergy);
    sums.samples = juce::int64(r(log.samples));
    return sums;
}

CabLevels cabLevelsOf(const CabSums& d)
{
    constexpr double tiny = 1.0e-20;
    CabLevels l;
    const auto db = [&](double energy) {
        return d.samples > 0 && energy / double(d.samples) > tiny ? 10.0 * std::log10(energy / double(d.samples))
                                                                  : -200.0;
    };
    l.inDb = db(d.in);
    l.outDb = db(d.out);
    l.playing = l.inDb > -50.0 && d.samples > 0;
    const bool measurable = l.playing && d.in > tiny && d.out > tiny;
    if (measurable && d.inTop > tiny)
    {
        const double k = (d.outTop / d.out) / (d.inTop / d.in);
        l.tiltDb = k > tiny ? 10.0 * std::log10(k) : -200.0;
    }
    l.correlation = measurable ? d.product / std::sqrt(d.in * d.out) : 0.0;
    l.looksDry = l.playing && l.correlation > 0.6 && l.tiltDb > -6.0;
    return l;
}

juce::String cabLevelText(const CabLevels& l, float levelMatchGain)
{
    return " | in " + juce::String(l.inDb, 1) + " dB, cab out " + juce::String(l.outDb, 1) + " dB, top tilt "
           + juce::String(l.tiltDb, 1) + " dB (dry ~0), in/out correlation " + juce::String(l.correlation, 2)
           + " (dry ~0.65, flag above 0.60 with tilt above -6 dB), level match "
           + juce::String(20.0f * std::log10(std::max(levelMatchGain, 1.0e-6f)), 2) + " dB";
}

void VirnProcessor::CabLogger::tick()
{
    const juce::String tag = " #" + juce::String(instance) + " ";
    juce::StringArray lines;
    lines.swapWith(unwritten);
    if (!headerWritten)
    {
        headerWritten = true;
        lines.add(formatLogTimestamp() + tag + "START " + header());
    }
    for (const auto& entry : owner.eventLog.takeAll())
        lines.add(entry.upToFirstOccurrenceOf("|", false, false) + tag
                  + entry.fromFirstOccurrenceOf("|", false, false));
    const auto sums = readSums();
    const CabSums delta { sums.in - lastSums.in,           sums.out - lastSums.out,
                          sums.inTop - lastSums.inTop,     sums.outTop - lastSums.outTop,
                          sums.product - lastSums.product, sums.samples - lastSums.samples };
    lastSums = sums;
    const auto levels = cabLevelsOf(delta);
    const auto state = stateText(levels);
    // The levels move with every note: only the rest decides whether a STATE line is due.
    if (state != lastState)
    {
        lastState = state;
        const float match = owner.cabStage != nullptr ? owner.cabStage->log.irMatchGain.load() : 1.0f;
        lines.add(formatLogTimestamp() + tag + "STATE " + state + cabLevelText(levels, match));
    }
    if (lines.isEmpty())
        return;

    const auto file = logFile();
    file.getParentDirectory().createDirectory();
    // The standalone program and plug-ins in hosts log into the same file. The stream writes
    // where the end was when it opened, so a line another process appended meanwhile would be
    // written over, and two rotations at once would delete the log one of them just kept. The
    // folder's lock makes each tick's rotation and append one step; a tick that cannot have it
    // soon keeps its lines for the next (the newest of them, should the log stay held for long);
    // a folder that cannot be opened to be locked is written as before, without it.
    const FolderLock otherProcesses(file.getParentDirectory(), "VIRN-cab-log-", 250);
    if (otherProcesses.timedOut())
    {
        constexpr int keptLines = 1000;
        lines.removeRange(0, lines.size() - keptLines);
        unwritten.swapWith(lines);
        return;
    }
    if (file.existsAsFile() && file.getSize() > rotateAboveBytes)
    {
        oldLogFile().deleteFile();
        file.moveFileTo(oldLogFile());
    }
    juce::FileOutputStream out(file, 16384);
    if (!out.openedOk())
        return;
    for (const auto& line : lines)
    {
        out.writeText(line, false, false, nullptr);
        out.writeByte('\n');
    }
    out.flush();
}

} // namespace virn
