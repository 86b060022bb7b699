#include "processor/CabLogger.h"

#include "processor/IrStateLine.h"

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
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Library/Logs/VIRN-cab.log");
}

juce::File VirnProcessor::CabLogger::oldLogFile() { return logFile().getSiblingFile("VIRN-cab.old.log"); }

juce::String VirnProcessor::CabLogger::header() const
{
    const auto wrapper = owner.wrapperType;
    juce::String host = juce::PluginHostType().getHostDescription();
    return "VIRN v1.76.51 (LOG BUILD) | host: " + (host.isEmpty() ? juce::String("Unknown") : host)
           + " | format: " + juce::AudioProcessor::getWrapperTypeDescription(wrapper)
           + " | standalone: " + (wrapper == juce::AudioProcessor::wrapperType_Standalone ? "yes" : "no")
           + " | process: " + juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName();
}

juce::String VirnProcessor::CabLogger::stateText() const
{
    const auto& p = owner;
    bool irEmpty = false;
    juce::String s;
    s << "ROVAVURAD on=" << onOff(p, "anOn") << " models=" << p.rovavuradLoadState.load()
      << "(0 none/1 loading/2 loaded)";
    s << " | rig \"" << p.parameters.state.getProperty("rigName").toString() << "\"";
    s << " | amp param=" << plainInt(p, "ampModel") << " ampOn=" << onOff(p, "ampOn");
    s << " | CAB on=" << onOff(p, "cabOn") << " auto=" << onOff(p, "cabAuto") << " type=" << plainInt(p, "cabType")
      << " cabB=" << onOff(p, "cabBOn");
    s << formatIrStateLine(p, irEmpty);
    if (p.chainB != nullptr && onOff(p, "dualOn") == "1")
    {
        bool ignored = false;
        s << " || CHAIN B" << formatIrStateLine(*p.chainB, ignored);
    }
    s << " | prepareToPlay#" << p.preparation.prepares.load() << " " << int(p.preparation.sampleRate.load()) << "Hz/"
      << p.hostMaxBlock << " hostBlock=" << p.preparation.maxBlockSize.load();
    s << " | latency=" << p.getLatencySamples() << " want=" << p.processorLatency.load();
    s << " | safety resets=" << p.preparation.safetyResets.load();
    if (irEmpty)
        s << " !!IR-EMPTY";
    return s;
}

void VirnProcessor::CabLogger::tick()
{
    const juce::String tag = " #" + juce::String(instance) + " ";
    juce::StringArray lines;
    if (!headerWritten)
    {
        headerWritten = true;
        lines.add(formatLogTimestamp() + tag + "START " + header());
    }
    for (const auto& entry : owner.eventLog.takeAll())
        lines.add(entry.upToFirstOccurrenceOf("|", false, false) + tag
                  + entry.fromFirstOccurrenceOf("|", false, false));
    const auto state = stateText();
    if (state != lastState)
    {
        lastState = state;
        lines.add(formatLogTimestamp() + tag + "STATE " + state);
    }
    if (lines.isEmpty())
        return;

    const auto file = logFile();
    file.getParentDirectory().createDirectory();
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
