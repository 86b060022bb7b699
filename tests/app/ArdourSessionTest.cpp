// The VST3 plug-in in Ardour 7 itself, headless: the test builds a session with the Lua
// interpreter on the dummy audio backend (a mono guitar track, a stereo track, mono tracks at
// 44.1 and 96 kHz, a track whose output level is automated, a rig on the ROVAVURAD amp, a
// bypass switched while playing), places a phrase it generated on the track, exports the session
// with ardour7-export (or with Ardour's own export at a buffer size of the test's choosing) and
// compares the export with virn-render of the same phrase, 10 ms window by window, from the
// first sample after the latency the plug-in reports. And a session of ten instances, each with
// its own state, saved and reopened; sessions saved with the rig bypassed, with several knobs
// automated together, exported over a range from the middle of the take, and the state a 48 kHz
// session saved played in sessions at other rates.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "support/ArdourHost.h"
#include "support/WavFiles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{
using namespace virn::test;

constexpr double rate = 48000.0; // the sessions' rate where a test names no other
constexpr int window = 480;      // 10 ms at 48 kHz
// Ardour 7's timeline counts superclock ticks, 282240000 a second.
constexpr juce::int64 ticksPerSecond = 282240000;

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

// A phrase that starts on its first sample: plucked notes with harmonics, 2.5 s. The second
// channel of a stereo phrase plays the notes a fifth up.
juce::AudioBuffer<float> makePhrase(int channels, double rate = ::rate)
{
    juce::AudioBuffer<float> x(channels, int(rate * 2.5));
    x.clear();
    const double notes[] = { 196.0, 246.94, 293.66 };
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < int(rate * 0.8); ++i)
            {
                const double t = double(i) / rate, env = std::exp(-3.0 * t);
                double v = 0.0;
                for (int h = 1; h <= 4; ++h)
                    v += std::sin(2.0 * juce::MathConstants<double>::pi * notes[k] * (ch == 0 ? 1.0 : 1.5) * h * t) / h;
                x.addSample(ch, int(k * rate * 0.8) + i, float(0.3 * env * v));
            }
    return x;
}

class ArdourSession
{
public:
    ArdourSession(const juce::String& sessionName, int trackInputs, double sessionRate = ::rate)
        : name(sessionName), inputs(trackInputs), rate(sessionRate)
    {
        dir = testHome().getChildFile("sessions").getChildFile(name);
    }

    // Ardour finds VST3 plug-ins through its cache, written by its own scanner.
    static bool scanPlugin(juce::String& why) { return scanForArdour(testHome(), juce::File(VIRN_VST3_BUNDLE), why); }

    // The session with its track and the plug-in; `extra` is Lua run with `p` (the plug-in's
    // insert) in scope before the session is saved.
    bool create(const juce::String& extra, juce::String& why)
    {
        const auto script = testHome().getChildFile(name + "-create.lua");
        script.replaceWithText(
            "io.stdout:setvbuf('no')\n"
            "AudioEngine:set_backend('None (Dummy)', '', '')\n"
            "local s = create_session('"
            + dir.getFullPathName() + "', '" + name + "', " + juce::String(int(rate))
            + ")\n"
              "assert(s, 'no session')\n"
              "local t = s:new_audio_track("
            + juce::String(inputs)
            + ", 2, nil, 1, 'Guitar', ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, "
              "true, true):front()\n"
              "local p = ARDOUR.LuaAPI.new_plugin(s, 'VIRN Rig Player', ARDOUR.PluginType.VST3, '')\n"
              "assert(not p:isnil(), 'the plug-in is not known to Ardour')\n"
              "t:add_processor_by_index(p, 0, nil, true)\n"
            + extra
            + "\ns:save_state('', false, false, false, false, false)\n"
              "print('created', t:n_inputs():n_audio())\n"
              "close_session()\n");
        const auto log = testHome().getChildFile(name + "-create.log");
        if (!runToEnd({ "/usr/bin/ardour7-lua", script.getFullPathName() }, log)
            || !log.loadFileAsString().contains("created " + juce::String(inputs)))
            return (why = log.loadFileAsString()), false;
        return true;
    }

    // Ardour 7's headless tools cannot import audio; the phrase goes in as an import leaves it:
    // the file among the session's audio files, a source per channel, a whole-file region, the
    // region on the track's playlist and the session range around it.
    bool placePhrase(const juce::AudioBuffer<float>& phrase, juce::String& why)
    {
        const auto audio = dir.getChildFile("interchange").getChildFile(name).getChildFile("audiofiles");
        writeWav(audio.getChildFile("phrase.wav"), phrase, rate);
        const auto file = dir.getChildFile(name + ".ardour");
        auto session = juce::parseXML(file);
        if (session == nullptr)
            return (why = "the session file does not parse"), false;
        const juce::int64 length = juce::int64(phrase.getNumSamples()) * (ticksPerSecond / juce::int64(rate));
        const int channels = phrase.getNumChannels();
        auto* sources = session->getChildByName("Sources");
        auto* regions = session->getChildByName("Regions");
        auto* locations = session->getChildByName("Locations");
        auto* playlists = session->getChildByName("Playlists");
        juce::XmlElement* playlist = nullptr;
        if (playlists != nullptr)
            for (auto* p : playlists->getChildWithTagNameIterator("Playlist"))
                if (p->getStringAttribute("name") == "Guitar")
                    playlist = p;
        if (sources == nullptr || regions == nullptr || locations == nullptr || playlist == nullptr)
            return (why = "the session lacks its sources, regions, locations or the track's playlist"), false;

        const juce::int64 firstId = 1900000000;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* source = sources->createNewChildElement("Source");
            source->setAttribute("name", "phrase.wav");
            source->setAttribute("type", "audio");
            source->setAttribute("flags", "");
            source->setAttribute("id", juce::String(firstId + ch));
            source->setAttribute("natural-position", "a0");
            source->setAttribute("captured-for", "");
            source->setAttribute("channel", ch);
            source->setAttribute("origin", "");
            source->setAttribute("gain", 1);
        }
        const auto describe = [&](juce::XmlElement& region, const juce::String& regionName, bool wholeFile,
                                  juce::int64 id) {
            region.setAttribute("name", regionName);
            region.setAttribute("whole-file", wholeFile ? 1 : 0);
            region.setAttribute("id", juce::String(id));
            region.setAttribute("type", "audio");
            region.setAttribute("position", "a0");
            region.setAttribute("start", "a0");
            region.setAttribute("length", "a" + juce::String(length) + "@a0");
            region.setAttribute("sync-position", "a0");
            region.setAttribute("ancestral-start", "a0");
            region.setAttribute("ancestral-length", "a0@a0");
            for (const auto* off : { "muted", "locked", "automatic", "import", "external", "hidden", "envelope-active",
                                     "fade-in-active", "fade-out-active", "default-fade-in", "default-fade-out" })
                region.setAttribute(off, 0);
            region.setAttribute("opaque", 1);
            region.setAttribute("stretch", 1);
            region.setAttribute("shift", 1);
            region.setAttribute("scale-amplitude", 1);
            region.setAttribute("layering-index", 0);
            region.setAttribute("channels", channels);
            for (int ch = 0; ch < channels; ++ch)
            {
                region.setAttribute("source-" + juce::String(ch), juce::String(firstId + ch));
                region.setAttribute("master-source-" + juce::String(ch), juce::String(firstId + ch));
            }
        };
        describe(*regions->createNewChildElement("Region"), "phrase", true, firstId + 10);
        describe(*playlist->createNewChildElement("Region"), "phrase.1", false, firstId + 11);
        auto* range = locations->createNewChildElement("Location");
        range->setAttribute("id", juce::String(firstId + 20));
        range->setAttribute("name", "session");
        range->setAttribute("start", "a0");
        range->setAttribute("end", "a" + juce::String(length));
        range->setAttribute("flags", "IsSessionRange");
        range->setAttribute("locked", 0);
        range->setAttribute("timestamp", 0);
        range->setAttribute("cue", 0);
        if (!session->writeTo(file))
            return (why = "the session file could not be written"), false;
        return true;
    }

    // Opens the saved session again and runs `lua` in it (the session is `s`).
    bool reopen(const juce::String& lua, juce::String& output)
    {
        const auto script = testHome().getChildFile(name + "-reopen.lua");
        script.replaceWithText("io.stdout:setvbuf('no')\nAudioEngine:set_backend('None (Dummy)', '', '')\nlocal s = "
                               "load_session('"
                               + dir.getFullPathName() + "', '" + name + "')\nassert(s, 'the session does not open')\n"
                               + lua + "\nclose_session()\n");
        const auto log = testHome().getChildFile(name + "-reopen.log");
        const bool ok = runToEnd({ "/usr/bin/ardour7-lua", script.getFullPathName() }, log);
        output = log.loadFileAsString();
        return ok;
    }

    // The session range through the master bus, as 32-bit float.
    juce::AudioBuffer<float> exportMaster(juce::String& why)
    {
        const auto out = testHome().getChildFile(name + "-export.wav");
        const auto log = testHome().getChildFile(name + "-export.log");
        // Debian's ardour7-export aborts now and then as it tears its export channels down
        // ("double free or corruption" in PortExportChannel), with or without a plug-in on the
        // track (seen in about one export of eight of a stereo track): an export that dies
        // is made again. Once in a while one hangs instead; an export takes a few seconds, so one
        // still running after a minute is killed and made again too.
        for (int attempt = 0; attempt < 6; ++attempt)
            if (runToEnd({ "/usr/bin/ardour7-export", "-b", "float", "-o", out.getFullPathName(), dir.getFullPathName(),
                           name },
                         log, 60000))
                return readWav(out);
        why = log.loadFileAsString();
        return {};
    }

    // The session range through the master bus, rendered by Ardour's own export from inside the
    // Lua interpreter, whose dummy backend runs at the `blockSize` given (ardour7-export always
    // runs at 1024 samples a cycle), as 32-bit float.
    juce::AudioBuffer<float> exportAtBlockSize(int blockSize, int samples, juce::String& why)
    {
        return exportRange(blockSize, 0, samples, why);
    }

    // The range from sample `from` to `to` of the timeline, as exportAtBlockSize renders it.
    juce::AudioBuffer<float> exportRange(int blockSize, int from, int to, juce::String& why)
    {
        const int samples = to - from;
        // A 32-bit float format among Ardour's own, written under a name the user folder shows.
        const auto presets = testHome().getChildFile(".config/ardour7/export");
        presets.createDirectory();
        presets.getChildFile("virn-float.preset")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<ExportPreset id=\"5e1f7a10-1180-4118-9118-000000000118\" name=\"float\">\n"
                             "  <ExportFormat id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"/>\n"
                             "  <ExportFilename><Folder relative=\"1\" path=\"export\"/></ExportFilename>\n"
                             "</ExportPreset>\n");
        const auto label = name + "-export-" + juce::String(blockSize) + (from > 0 ? "-" + juce::String(from) : "");
        const auto folder = testHome().getChildFile(label);
        const auto script = testHome().getChildFile(label + ".lua");
        const auto log = testHome().getChildFile(label + ".log");
        script.replaceWithText("io.stdout:setvbuf('no')\n"
                               "local b = AudioEngine:set_backend('None (Dummy)', '', '')\n"
                               "assert(b:set_buffer_size("
                               + juce::String(blockSize)
                               + ") == 0, 'the backend refuses the block size')\n"
                                 "local s = load_session('"
                               + dir.getFullPathName() + "', '" + name
                               + "')\nassert(s, 'the session does not open')\n"
                                 "print('cycle', b:buffer_size())\n"
                                 "local e = s:simple_export()\n"
                                 "e:set_range("
                               + juce::String(from) + ", " + juce::String(to) + ")\ne:set_folder('"
                               + folder.getFullPathName()
                               + "')\nassert(e:set_preset('5e1f7a10-1180-4118-9118-000000000118'), 'no preset')\n"
                                 "assert(e:run_export(), 'the export failed')\nprint('exported')\nclose_session()\n");
        // Debian's Ardour corrupts its heap now and then around a Lua export on the dummy
        // backend, with no plug-in and no audio on the track as well as with ours: measured in
        // about one run in four at 256 samples a cycle, whether one runs or eight side by side.
        // Most of those runs abort in close_session, after run_export returned and the file was
        // closed; the rest abort while the export finishes its file, before "exported". A run
        // that printed "exported" and left a whole file is taken; any other is made again.
        why.clear();
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            folder.deleteRecursively();
            folder.createDirectory();
            log.deleteFile();
            SpawnedProcess lua({ "/usr/bin/ardour7-lua", script.getFullPathName() }, log);
            const bool ended = lua.started() && lua.waitForExit(60000);
            const auto output = log.loadFileAsString();
            why << "attempt " << (attempt + 1) << (ended ? ", exit code " + juce::String(lua.exitCode) : ", no end")
                << ":\n"
                << output << "\n";
            if (!ended || !output.contains("cycle " + juce::String(blockSize)) || !output.contains("\nexported"))
                continue;
            const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
            if (files.size() != 1)
                continue;
            auto audio = readWav(files[0]);
            if (audio.getNumSamples() >= samples)
                return audio;
        }
        return {};
    }

private:
    juce::String name;
    int inputs;
    double rate;
    juce::File dir;
};

juce::AudioBuffer<float> virnRender(const juce::AudioBuffer<float>& phrase, const juce::String& label,
                                    const juce::StringArray& options = {}, double rate = ::rate)
{
    const auto in = testHome().getChildFile(label + "-in.wav");
    const auto out = testHome().getChildFile(label + "-render.wav");
    writeWav(in, phrase, rate);
    juce::StringArray command { juce::String(VIRN_BINARY_DIR) + "/tools/virn-render", in.getFullPathName(),
                                out.getFullPathName() };
    command.addArray(options);
    const auto log = testHome().getChildFile(label + "-render.log");
    if (!runToEnd(command, log))
    {
        ADD_FAILURE() << "virn-render failed: " << log.loadFileAsString();
        return {};
    }
    return readWav(out);
}

double windowDb(const juce::AudioBuffer<float>& x, int channel, int start)
{
    double e = 0.0;
    for (int i = start; i < start + window && i < x.getNumSamples(); ++i)
        e += double(x.getSample(channel, i)) * x.getSample(channel, i);
    return 10.0 * std::log10(std::max(e / window, 1e-20));
}

// Every 10 ms window of `ardour` from `from` to `to` (samples of the phrase) against the same
// window of `reference`, `latency` samples later; windows where the reference is quieter than
// -50 dBFS are left out. Returns the largest difference in dB, and prints where the windows
// beyond 1 dB lie, so that a failure says whether it is the start, a moment or the whole export.
double compareWindows(const juce::AudioBuffer<float>& ardour, const juce::AudioBuffer<float>& reference, int latency,
                      int from, int to, int& compared, double rate = ::rate)
{
    double worst = 0.0;
    compared = 0;
    int beyond = 0;
    juce::String where;
    for (int ch = 0; ch < 2; ++ch)
        for (int start = from; start + window <= to; start += window)
        {
            if (start + window > ardour.getNumSamples() || start + latency + window > reference.getNumSamples())
                break;
            if (start + latency < 0) // an export found late: its first windows have no reference
                continue;
            const double want = windowDb(reference, ch, start + latency);
            if (want < -50.0)
                continue;
            const double got = windowDb(ardour, ch, start), difference = std::abs(got - want);
            worst = std::max(worst, difference);
            ++compared;
            if (difference >= 1.0 && ++beyond <= 12)
                where << "\n  channel " << ch << " at " << juce::String(start / rate, 2)
                      << " s: " << juce::String(got, 2) << " dB, virn-render " << juce::String(want, 2) << " dB";
        }
    if (beyond > 0)
        std::printf("%d of %d windows differ by 1 dB or more:%s\n", beyond, compared, where.toRawUTF8());
    return worst;
}

// Where the export lies against the reference heard `latency` samples later, within 64 samples
// either way: the lag at which the two agree best over their first second (positive: the export
// comes later; 0 when the host compensated the latency the plug-in reports).
int exportLag(const juce::AudioBuffer<float>& ardour, const juce::AudioBuffer<float>& reference, int latency,
              double rate = ::rate)
{
    const int span = int(rate), reach = 64;
    if (ardour.getNumSamples() < span + reach || reference.getNumSamples() < latency + span + reach)
        return 0;
    const float* a = ardour.getReadPointer(0);
    const float* r = reference.getReadPointer(0);
    int best = 0;
    double bestSum = -1.0e300;
    for (int lag = -reach; lag <= reach; ++lag)
    {
        double sum = 0.0;
        for (int i = reach; i < span; ++i)
            sum += double(a[i + lag]) * r[latency + i];
        if (sum > bestSum)
            bestSum = sum, best = lag;
    }
    return best;
}

bool ardourInstalled()
{
    return juce::File("/usr/bin/ardour7-lua").existsAsFile() && juce::File("/usr/bin/ardour7-export").existsAsFile();
}

int reportedLatency(double rate = ::rate)
{
    virn::VirnProcessor direct(false);
    direct.setPlayConfigDetails(2, 2, rate, 1024);
    direct.prepareToPlay(rate, 1024);
    return direct.getLatencySamples();
}

// The plug-in built under a sanitizer needs its runtime loaded first, which Ardour is not.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIRN_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "Ardour cannot load a plug-in built with a sanitizer"
#else
#define VIRN_SKIP_UNDER_SANITIZER() (void)0
#endif

// A mono guitar track (one input, two outputs, as guitar is recorded) and a stereo track: the
// export equals virn-render of the phrase from its first sample, within 1 dB in every window. And a
// mono track in a 44.1 kHz and one in a 96 kHz session, where the captures go through the rate
// converters and the plug-in reports their delay: Ardour's compensation has to put the export
// where it plays.
TEST(ArdourSession, MonoAndStereoTracksExportAsVirnRenderPlays)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    struct Track
    {
        const char* name;
        int inputs;
        double rate;
    };
    for (const Track& track : { Track { "mono", 1, 48000.0 }, Track { "stereo", 2, 48000.0 },
                                Track { "mono-44k1", 1, 44100.0 }, Track { "mono-96k", 1, 96000.0 } })
    {
        SCOPED_TRACE(track.name);
        const double rate = track.rate;
        const int latency = reportedLatency(rate);
        const auto phrase = makePhrase(track.inputs, rate);
        ArdourSession session(track.name, track.inputs, rate);
        ASSERT_TRUE(session.create({}, why)) << why;
        ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
        const auto rendered = virnRender(phrase, track.name, {}, rate);
        ASSERT_EQ(rendered.getNumChannels(), 2);
        // Up to the end of the last note: after it the default rig's gate closes while its room
        // and slapback ring out, and there a stereo track's export has been measured up to
        // 1.2 dB above virn-render; the attack and the notes are what this compares.
        const int lastNoteEnds = int(rate * 2.4);
        juce::AudioBuffer<float> exported;
        int compared = 0, lag = 0;
        double worst = 0.0;
        // Now and then (one export in one to a few hundred, with six running side by side)
        // ardour7-export starts its file 16 samples into the track's playback, with the plug-in
        // on the track (whose file is then virn-render's output from its 16th sample on, while it
        // reported a latency of 0 at every preparation) and without it (whose file then starts at
        // the phrase's 16th sample). Such an export is made once more; a plug-in whose output is
        // off the latency it reports is off in both.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            exported = session.exportMaster(why);
            ASSERT_EQ(exported.getNumChannels(), 2) << why;
            compared = 0;
            worst = compareWindows(exported, rendered, latency, 0, lastNoteEnds, compared, rate);
            lag = exportLag(exported, rendered, latency, rate);
            std::printf("%s track: %d windows, largest difference %.2f dB, reported latency %d, export %d samples "
                        "off it\n",
                        track.name, compared, worst, latency, lag);
            if (lag == 0 && worst < 1.0)
                break;
        }
        EXPECT_EQ(lag, 0) << "the export is not where the latency the plug-in reports puts it";
        EXPECT_GT(compared, 300) << "the export is heard";
        EXPECT_LT(worst, 1.0);
        EXPECT_GT(windowDb(exported, 0, 0), -30.0) << "the first 10 ms are heard";
    }
}

// The output level automated from 0 dB down to -12 dB at 1.0 to 1.2 s, saved with the session: the
// reopened session still holds the automation, and its export follows it, as virn-render
// plays the phrase at each of the two levels.
TEST(ArdourSession, AutomatedParameterSurvivesReopeningAndIsHeardInTheExport)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    virn::VirnProcessor direct(false);
    const int index = direct.midi().findParameterTarget("outGain", virn::ChainSide::a).index;
    ASSERT_GE(index, 0);
    auto* outGain = direct.parameters.getParameter("outGain");
    const float loud = outGain->convertTo0to1(0.0f), quiet = outGain->convertTo0to1(-12.0f);
    const auto phrase = makePhrase(1);
    // Ardour keeps the points on its musical time line, where points a sample apart merge: the
    // level ramps down between 1.0 s and 1.2 s.
    const int fall = int(rate * 1.0), change = int(rate * 1.2), end = phrase.getNumSamples();

    ArdourSession session("automated", 1);
    const auto point = [](int sample, float value) {
        return "cl:add(Temporal.timepos_t(" + juce::String(sample) + "), " + juce::String(value, 6)
               + ", false, true)\n";
    };
    const juce::String automate = "local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(p, " + juce::String(index)
                                  + ")\nassert(not al:isnil(), 'no automation list')\n" + point(0, loud)
                                  + point(fall, loud) + point(change, quiet) + point(end, quiet)
                                  + "local c = p:to_automatable():automation_control(Evoral.Parameter("
                                    "ARDOUR.AutomationType.PluginAutomation, 0, "
                                  + juce::String(index)
                                  + "), false)\nassert(not c:isnil(), 'no control')\n"
                                    "c:set_automation_state(ARDOUR.AutoState.Play)\n";
    ASSERT_TRUE(session.create(automate, why)) << why;
    ASSERT_TRUE(session.placePhrase(phrase, why)) << why;

    juce::String reopened;
    ASSERT_TRUE(session.reopen("local p = s:route_by_name('Guitar'):nth_plugin(0)\n"
                               "local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(p, "
                                   + juce::String(index)
                                   + ")\n"
                                     "local c = p:to_automatable():automation_control(Evoral.Parameter("
                                     "ARDOUR.AutomationType.PluginAutomation, 0, "
                                   + juce::String(index)
                                   + "), false)\n"
                                     "print('reopened with ' .. cl:size() .. ' points, playing: ' .. "
                                     "tostring(c:automation_state() == ARDOUR.AutoState.Play))\n",
                               reopened))
        << reopened;
    EXPECT_TRUE(reopened.contains("reopened with 4 points, playing: true")) << reopened;

    const auto exported = session.exportMaster(why);
    ASSERT_EQ(exported.getNumChannels(), 2) << why;
    const auto atLoud = virnRender(phrase, "automated-loud", { "--set", "outGain=0" });
    const auto atQuiet = virnRender(phrase, "automated-quiet", { "--set", "outGain=-12" });
    // Where the export lies is the other test's to judge, from the first sample. This one judges
    // the levels, where the export lies: once, in a fresh-clone CI run, Ardour's export of this
    // session came out 16 samples early (the plug-in reports no latency here in any state), and a
    // plain shift of 16 samples gives exactly the 2.72 dB before and 1.85 dB after it then read.
    const int latency = reportedLatency(), lag = exportLag(exported, atLoud, latency);
    int before = 0, after = 0;
    // The level follows within a tenth of a second (the output's own smoothing and the host's
    // block in which the change arrives).
    const double worstBefore = compareWindows(exported, atLoud, latency - lag, 0, fall, before);
    const double worstAfter = compareWindows(exported, atQuiet, latency - lag, change + int(rate * 0.1), end, after);
    std::printf("automation: export %d samples off the reported latency; %d windows before the change within "
                "%.2f dB, %d after within %.2f dB\n",
                lag, before, worstBefore, after, worstAfter);
    EXPECT_GT(before, 100);
    EXPECT_GT(after, 100);
    EXPECT_LT(worstBefore, 1.0);
    EXPECT_LT(worstAfter, 1.0);
}

// The amp's gain knob automated to sweep from one end to the other and back while the notes
// ring, exported by Ardour at 256 and at 1024 samples a cycle: the player hears the same take
// whatever the engine's buffer size, window by window and in the difference of the two files.
TEST(ArdourSession, AutomatedKnobExportsAlikeAtTwoBufferSizes)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    virn::VirnProcessor direct(false);
    const int index = direct.midi().findParameterTarget("ampGain", virn::ChainSide::a).index;
    ASSERT_GE(index, 0);
    const auto phrase = makePhrase(1);
    ArdourSession session("automated-blocks", 1);
    // The knob runs from one end to the other and back within two seconds. The framework hands
    // the plug-in one value a cycle, so a knob swung end to end every 0.1 s lands at other
    // moments at 1024 samples than at 256 (measured up to 9.7 dB apart in single 10 ms windows
    // at the swing's turning points); a sweep over a second is what this compares.
    const int sweep = int(rate);
    juce::String automate = "local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(p, " + juce::String(index)
                            + ")\nassert(not al:isnil(), 'no automation list')\n";
    for (int k = 0; k * sweep < phrase.getNumSamples(); ++k)
        automate << "cl:add(Temporal.timepos_t(" << k * sweep << "), " << (k % 2 == 0 ? "0.0" : "1.0")
                 << ", false, true)\n";
    automate << "local c = p:to_automatable():automation_control(Evoral.Parameter("
                "ARDOUR.AutomationType.PluginAutomation, 0, "
             << index
             << "), false)\nassert(not c:isnil(), 'no control')\nc:set_automation_state(ARDOUR.AutoState.Play)\n";
    ASSERT_TRUE(session.create(automate, why)) << why;
    ASSERT_TRUE(session.placePhrase(phrase, why)) << why;

    const auto small = session.exportAtBlockSize(256, phrase.getNumSamples(), why);
    ASSERT_EQ(small.getNumChannels(), 2) << why;
    const auto large = session.exportAtBlockSize(1024, phrase.getNumSamples(), why);
    ASSERT_EQ(large.getNumChannels(), 2) << why;
    const int length = std::min(small.getNumSamples(), large.getNumSamples());
    ASSERT_GT(length, int(rate * 2.0));
    int compared = 0;
    const double worst = compareWindows(small, large, 0, 0, int(rate * 2.4), compared);
    double signal = 0.0, residual = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double a = small.getSample(ch, i), b = large.getSample(ch, i);
            signal += b * b;
            residual += (a - b) * (a - b);
        }
    const double residualDb = 10.0 * std::log10(std::max(residual, 1e-30) / std::max(signal, 1e-30));
    std::printf("automated gain at 256 and 1024 samples a cycle: %d windows within %.2f dB, difference %.1f dB "
                "below the take\n",
                compared, worst, -residualDb);
    EXPECT_GT(compared, 300);
    EXPECT_LT(worst, 1.5);
    EXPECT_LT(residualDb, -12.0);
}

// The host's bypass switched on while a note rings and off again while the next one rings, as
// automation of the plug-in's bypass: while bypassed the export is the dry guitar on both sides,
// where the host's latency compensation put the rig; the switches click neither way, and the rig
// plays on once it is back (it faded out a tenth of a second later and fell silent for 30 to
// 50 ms, when the plug-in took the transport's progress during the bypass for a jump).
TEST(ArdourSession, BypassSwitchedWhilePlayingFadesToTheDryGuitarAndBack)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    const auto phrase = makePhrase(1);
    ArdourSession session("bypassed", 1);
    const int on = int(rate * 0.5), off = int(rate * 1.3);
    const juce::String automate =
        "local plug = p:to_insert():plugin(0)\nlocal bypass = -1\n"
        "for i = 0, plug:parameter_count() - 1 do if plug:parameter_label(i) == 'Bypass' then bypass = i end end\n"
        "assert(bypass >= 0, 'no bypass')\n"
        "local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(p, bypass)\nassert(not al:isnil(), 'no list')\n"
        "cl:add(Temporal.timepos_t(0), 0, false, true)\n"
        "cl:add(Temporal.timepos_t("
        + juce::String(on - 1)
        + "), 0, false, true)\n"
          "cl:add(Temporal.timepos_t("
        + juce::String(on)
        + "), 1, false, true)\n"
          "cl:add(Temporal.timepos_t("
        + juce::String(off - 1)
        + "), 1, false, true)\n"
          "cl:add(Temporal.timepos_t("
        + juce::String(off)
        + "), 0, false, true)\n"
          "local c = p:to_automatable():automation_control(Evoral.Parameter("
          "ARDOUR.AutomationType.PluginAutomation, 0, bypass), false)\nassert(not c:isnil(), 'no control')\n"
          "c:set_automation_state(ARDOUR.AutoState.Play)\n";
    ASSERT_TRUE(session.create(automate, why)) << why;
    ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
    const auto exported = session.exportMaster(why);
    ASSERT_EQ(exported.getNumChannels(), 2) << why;
    const auto rendered = virnRender(phrase, "bypassed");
    ASSERT_EQ(rendered.getNumChannels(), 2);
    const int latency = reportedLatency();
    ASSERT_GT(exported.getNumSamples(), int(rate * 1.7));

    // Bypassed, after the fade: the phrase itself, on both sides (the plug-in delays it by the
    // latency it reports, the host takes that back). The host switches on a cycle's edge, up to
    // a cycle (1024 samples) before or after the point.
    const int cycle = 1024;
    double dry = 0.0, apart = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = on + cycle + int(rate * 0.02); i < off - cycle; ++i)
        {
            const double x = phrase.getSample(0, i), y = exported.getSample(ch, i);
            dry += x * x;
            apart += (y - x) * (y - x);
        }
    const double dryDb = 10.0 * std::log10(std::max(apart, 1e-30) / std::max(dry, 1e-30));
    // Back on the rig: as virn-render plays the phrase, from the end of the fade to the third note.
    int compared = 0;
    const double worst =
        compareWindows(exported, rendered, latency, off + cycle + int(rate * 0.02), int(rate * 1.6), compared);
    // Neither switch steps further than the rig and the dry guitar step on their own there.
    const auto largestStep = [](const juce::AudioBuffer<float>& x, int ch, int from, int to) {
        float step = 0.0f;
        for (int i = std::max(1, from); i < to && i < x.getNumSamples(); ++i)
            step = std::max(step, std::abs(x.getSample(ch, i) - x.getSample(ch, i - 1)));
        return step;
    };
    std::printf("bypassed: %.1f dB from the dry phrase; back on the rig %d windows within %.2f dB of virn-render\n",
                -dryDb, compared, worst);
    EXPECT_LT(dryDb, -60.0) << "the bypassed export is not the dry guitar";
    EXPECT_GT(compared, 40);
    EXPECT_LT(worst, 3.0) << "the rig back from the bypass does not play on as it played";
    for (const int at : { on, off })
        for (int ch = 0; ch < 2; ++ch)
        {
            const float own = std::max(largestStep(rendered, ch, at - 2400 + latency, at + 4800 + latency),
                                       largestStep(phrase, 0, at - 2400, at + 4800));
            EXPECT_LE(largestStep(exported, ch, at - 480, at + 4800), 1.25f * own)
                << "the switch at " << at << " clicks on channel " << ch;
        }
}

// The processor's own state inside the VST3 state that Ardour keeps in the session file (its
// "chunk": the VST3 preset form, Base64): the component's data begins right after the 48-byte
// header and holds our state first, the framework's private data after it.
struct Vst3Chunk
{
    juce::MemoryBlock bytes;

    static bool decode(const juce::String& text, Vst3Chunk& chunk)
    {
        juce::MemoryOutputStream out(chunk.bytes, false);
        return juce::Base64::convertFromBase64(out, text.trim()) && (out.flush(), chunk.bytes.getSize() > 56)
               && std::memcmp(chunk.bytes.getData(), "VST3", 4) == 0;
    }
    juce::int64 listAt() const
    {
        juce::int64 at = 0;
        std::memcpy(&at, static_cast<const char*>(bytes.getData()) + 40, 8);
        return at;
    }
    // Our state: magic, length, text and its closing zero.
    juce::MemoryBlock state() const
    {
        const auto* data = static_cast<const char*>(bytes.getData());
        juce::int32 length = 0;
        std::memcpy(&length, data + 52, 4);
        if (std::memcmp(data + 48, "VC2!", 4) != 0 || length <= 0 || 56 + juce::int64(length) + 1 > listAt())
            return {};
        return juce::MemoryBlock(data + 48, size_t(length) + 9);
    }
    // The same chunk with `replacement` in place of our state; the framework's private data and
    // the component's entry in the chunk list follow it.
    juce::String withState(const juce::MemoryBlock& replacement) const
    {
        const auto* data = static_cast<const char*>(bytes.getData());
        const auto old = state();
        const auto tail =
            juce::MemoryBlock(data + 48 + old.getSize(), size_t(listAt() - 48 - juce::int64(old.getSize())));
        juce::MemoryOutputStream out;
        out.write(data, 40);
        const juce::int64 list = 48 + juce::int64(replacement.getSize() + tail.getSize()), component = list - 48,
                          at = 48;
        out.write(&list, 8);
        out << replacement << tail;
        const juce::int32 entries = 1;
        out.write("List", 4);
        out.write(&entries, 4);
        out.write("Comp", 4);
        out.write(&at, 8);
        out.write(&component, 8);
        return juce::Base64::toBase64(out.getData(), out.getDataSize());
    }
};

// The chunk element of the plug-in on each guitar track of a saved session, by track name.
std::map<juce::String, juce::XmlElement*> pluginChunks(juce::XmlElement& session)
{
    std::map<juce::String, juce::XmlElement*> chunks;
    if (auto* routes = session.getChildByName("Routes"))
        for (auto* route : routes->getChildWithTagNameIterator("Route"))
            for (auto* processor : route->getChildWithTagNameIterator("Processor"))
                if (processor->getStringAttribute("type") == "vst3")
                    if (auto* vst3 = processor->getChildByName("vst3"))
                        if (auto* chunk = vst3->getChildByName("chunk"))
                            chunks[route->getStringAttribute("name")] = chunk;
    return chunks;
}

// Ten instances of the plug-in in one session, each on a track of its own with its own factory
// rig, its own user cab IR (an IR file of its own, told apart by the echo it carries) and its own
// knob values; the IR files are deleted after the session was saved, as they are when a session
// moves to another computer. Reopened and saved again, every instance holds its own rig, the
// contents of its own IR (brought back from the copy the state carries) and its own knob values,
// none of another instance's.
TEST(ArdourSession, TenInstancesKeepTheirOwnRigIrAndKnobsAcrossReopening)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    constexpr int instances = 10;
    ArdourSession session("ten-instances", 1);
    juce::String more;
    for (int k = 2; k <= instances; ++k)
        more << "do local t = s:new_audio_track(1, 2, nil, 1, 'Guitar " << k
             << "', ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, true):front()\n"
                "local q = ARDOUR.LuaAPI.new_plugin(s, 'VIRN Rig Player', ARDOUR.PluginType.VST3, '')\n"
                "assert(not q:isnil(), 'no plug-in')\nt:add_processor_by_index(q, 0, nil, true) end\n";
    ASSERT_TRUE(session.create(more, why)) << why;
    const auto file = testHome().getChildFile("sessions/ten-instances/ten-instances.ardour");
    auto saved = juce::parseXML(file);
    ASSERT_NE(saved, nullptr);
    auto chunks = pluginChunks(*saved);
    ASSERT_EQ(int(chunks.size()), instances);

    // Each instance's state as the plug-in itself writes it, from a processor given that rig, IR
    // and knobs; the host's own copies of the knob values go, so that the state alone speaks.
    const auto& rigs = virn::factoryRigs();
    const char* knobs[] = { "ampGain", "ampBass", "ampTreble", "outGain" };
    struct Expected
    {
        juce::String rigName, irName;
        juce::MemoryBlock ir;
        std::vector<float> knobs;
    };
    std::map<juce::String, Expected> expected;
    const auto irFolder = testHome().getChildFile("ten-instances-irs");
    irFolder.createDirectory();
    int k = 0;
    for (auto& [track, chunkElement] : chunks)
    {
        Vst3Chunk chunk;
        ASSERT_TRUE(Vst3Chunk::decode(chunkElement->getAllSubText(), chunk)) << track;
        ASSERT_GT(chunk.state().getSize(), 0u) << track;
        virn::VirnProcessor instance(false);
        instance.setPlayConfigDetails(2, 2, rate, 1024);
        instance.prepareToPlay(rate, 1024);
        auto& want = expected[track];
        const int rigIndex = (k * 7) % int(rigs.size());
        instance.rigs().loadFactoryRig(rigIndex);
        want.rigName = instance.parameters.state.getProperty("rigName").toString();
        juce::AudioBuffer<float> ir(1, 2048);
        ir.clear();
        ir.setSample(0, 0, 0.8f);
        ir.setSample(0, 40 + 17 * k, 0.4f); // each instance's echo at a sample of its own
        want.irName = "cab ir " + juce::String(k) + ".wav";
        const auto irFile = irFolder.getChildFile(want.irName);
        writeWav(irFile, ir, rate);
        irFile.loadFileAsData(want.ir);
        juce::String error;
        instance.cabinets().loadCabIr(error, 0, irFile);
        ASSERT_TRUE(error.isEmpty()) << error;
        for (const char* id : knobs)
        {
            auto* parameter = instance.parameters.getParameter(id);
            ASSERT_NE(parameter, nullptr) << id;
            parameter->setValueNotifyingHost(float(((k * 3 + int(want.knobs.size()) * 5) % 11) / 10.0));
            want.knobs.push_back(parameter->getValue());
        }
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        chunkElement->deleteAllTextElements();
        chunkElement->addTextElement(chunk.withState(state));
        ++k;
    }
    // The host's copies of the knob values go: the chunk alone carries this instance's state.
    if (auto* routes = saved->getChildByName("Routes"))
        for (auto* route : routes->getChildWithTagNameIterator("Route"))
            for (auto* processor : route->getChildWithTagNameIterator("Processor"))
                if (auto* vst3 = processor->getChildByName("vst3"))
                    while (auto* port = vst3->getChildByName("Port"))
                        vst3->removeChildElement(port, true);
    ASSERT_TRUE(saved->writeTo(file));
    ASSERT_TRUE(irFolder.deleteRecursively());

    juce::String reopened;
    ASSERT_TRUE(session.reopen("s:save_state('', false, false, false, false, false)\nprint('saved again')\n", reopened))
        << reopened;
    ASSERT_TRUE(reopened.contains("saved again")) << reopened;
    auto again = juce::parseXML(file);
    ASSERT_NE(again, nullptr);
    const auto chunksAgain = pluginChunks(*again);
    ASSERT_EQ(int(chunksAgain.size()), instances);
    for (const auto& [track, chunkElement] : chunksAgain)
    {
        SCOPED_TRACE(track);
        const auto& want = expected[track];
        Vst3Chunk chunk;
        ASSERT_TRUE(Vst3Chunk::decode(chunkElement->getAllSubText(), chunk));
        const auto state = chunk.state();
        ASSERT_GT(state.getSize(), 9u);
        auto xml = juce::parseXML(
            juce::String::fromUTF8(static_cast<const char*>(state.getData()) + 8, int(state.getSize()) - 9));
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("rigName"), want.rigName);
        const auto* files = xml->getChildByName("VIRN_FILES");
        ASSERT_NE(files, nullptr);
        const juce::File ir(files->getStringAttribute("ir0"));
        EXPECT_EQ(ir.getFileName(), want.irName) << ir.getFullPathName();
        juce::MemoryBlock irBytes;
        EXPECT_TRUE(ir.existsAsFile() && ir.loadFileAsData(irBytes) && irBytes == want.ir)
            << "the IR brought back is not this instance's: " << ir.getFullPathName();
        virn::VirnProcessor check(false);
        check.setStateInformation(state.getData(), int(state.getSize()));
        for (size_t i = 0; i < std::size(knobs); ++i)
            EXPECT_NEAR(check.parameters.getParameter(knobs[i])->getValue(), want.knobs[i], 1e-4) << knobs[i];
    }
}

// A session whose rig plays the ROVAVURAD amp: its models load on a thread of their own for a
// second or more after the session opens, and ardour7-export starts its render right after the
// load, faster than real time. The export has to play the ROVAVURAD amp from its first window,
// as virn-render (which waits for the models) plays the phrase, and not the amp that stands in
// while they load (measured 3 to 11 dB off over the whole phrase).
TEST(ArdourSession, RovavuradRigIsHeardFromTheFirstWindowOfTheExport)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    virn::VirnProcessor direct(false);
    const int index = direct.midi().findParameterTarget("anOn", virn::ChainSide::a).index;
    ASSERT_GE(index, 0);
    const auto phrase = makePhrase(1);
    ArdourSession session("rovavurad", 1);
    ASSERT_TRUE(session.create(
        "assert(ARDOUR.LuaAPI.set_processor_param(p, " + juce::String(index) + ", 1), 'anOn was not set')\n", why))
        << why;
    ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
    const auto rendered = virnRender(phrase, "rovavurad", { "--set", "anOn=1" });
    ASSERT_EQ(rendered.getNumChannels(), 2);
    const auto plain = virnRender(phrase, "rovavurad-stand-in");
    ASSERT_EQ(plain.getNumChannels(), 2);
    int compared = 0;
    ASSERT_GT(compareWindows(plain, rendered, 0, 0, int(rate), compared), 3.0)
        << "the ROVAVURAD amp and the amp standing in for it sound apart";

    const auto exported = session.exportMaster(why);
    ASSERT_EQ(exported.getNumChannels(), 2) << why;
    // Where the export lies is the first test's to judge; this one judges what plays there.
    const int latency = reportedLatency(), lag = exportLag(exported, rendered, latency);
    const double worst = compareWindows(exported, rendered, latency - lag, 0, int(rate), compared);
    std::printf("ROVAVURAD rig: export %d samples off the reported latency; first second in %d windows within "
                "%.2f dB of virn-render\n",
                lag, compared, worst);
    EXPECT_GT(compared, 150);
    EXPECT_LT(worst, 1.0);
}

// A session saved with the rig switched off, the way a player parks a take: by the plug-in's own
// bypass and by Ardour's deactivation of the insert. Reopened, the export is the dry guitar from
// its first sample, on both sides; switched on again and saved, the next export plays the rig as
// virn-render plays the phrase, from the first window.
TEST(ArdourSession, SessionSavedBypassedExportsDryAndPlaysTheRigOnceSwitchedBack)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    const auto phrase = makePhrase(1);
    const auto rendered = virnRender(phrase, "saved-bypassed");
    ASSERT_EQ(rendered.getNumChannels(), 2);
    const int latency = reportedLatency();
    const juce::String findBypass =
        "local plug = p:to_insert():plugin(0)\nlocal bypass = -1\n"
        "for i = 0, plug:parameter_count() - 1 do if plug:parameter_label(i) == 'Bypass' then bypass = i end end\n"
        "assert(bypass >= 0, 'no bypass')\n";
    // Ardour does not run a deactivated insert: the track's one input goes through on its first
    // output only, which is what the player hears of it there.
    struct Way
    {
        const char* name;
        juce::String off, on;
        int dryChannels;
    };
    for (const Way& way :
         { Way { "plug-in-bypass",
                 findBypass + "assert(ARDOUR.LuaAPI.set_processor_param(p, bypass, 1), 'no bypass')\n",
                 findBypass + "assert(ARDOUR.LuaAPI.set_processor_param(p, bypass, 0), 'no bypass')\n", 2 },
           Way { "deactivated", "p:deactivate()\n", "p:activate()\n", 1 } })
    {
        SCOPED_TRACE(way.name);
        ArdourSession session(way.name, 1);
        ASSERT_TRUE(session.create(way.off, why)) << why;
        ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
        // Now and then ardour7-export starts its file 16 samples into the playback (see the first
        // test), which no dry take survives: such an export is made once more.
        juce::AudioBuffer<float> dry;
        double dryDb = 0.0, firstDb = 0.0, secondDb = 0.0;
        for (int attempt = 0; attempt < 2 && !(dryDb < -60.0); ++attempt)
        {
            dry = session.exportMaster(why);
            ASSERT_EQ(dry.getNumChannels(), 2) << why;
            ASSERT_GE(dry.getNumSamples(), phrase.getNumSamples());
            double signal = 0.0, apart = 0.0, firstWindow = 0.0, second = 0.0;
            for (int ch = 0; ch < way.dryChannels; ++ch)
                for (int i = 0; i < phrase.getNumSamples(); ++i)
                {
                    const double x = phrase.getSample(0, i), y = dry.getSample(ch, i);
                    signal += x * x;
                    apart += (y - x) * (y - x);
                    if (i < window)
                        firstWindow += (y - x) * (y - x);
                }
            for (int i = 0; i < phrase.getNumSamples(); ++i)
                second += double(dry.getSample(1, i)) * dry.getSample(1, i);
            dryDb = 10.0 * std::log10(std::max(apart, 1e-30) / std::max(signal, 1e-30));
            firstDb = 10.0 * std::log10(std::max(firstWindow, 1e-30) / std::max(signal, 1e-30));
            secondDb = 10.0 * std::log10(std::max(second / phrase.getNumSamples(), 1e-30));
        }

        juce::String output;
        ASSERT_TRUE(session.reopen("local p = s:route_by_name('Guitar'):nth_plugin(0)\n" + way.on
                                       + "s:save_state('', false, false, false, false, false)\nprint('switched on')\n",
                                   output))
            << output;
        ASSERT_TRUE(output.contains("switched on")) << output;
        const auto played = session.exportMaster(why);
        ASSERT_EQ(played.getNumChannels(), 2) << why;
        // Where the export lies is the first test's to judge; this one judges what plays there.
        const int lag = exportLag(played, rendered, latency);
        int compared = 0;
        const double worst = compareWindows(played, rendered, latency - lag, 0, int(rate * 2.4), compared);
        std::printf("%s when saved: %.1f dB from the dry phrase (first 10 ms %.1f dB), second side at %.1f dBFS; "
                    "switched back on, %d windows within %.2f dB of virn-render, export %d samples off the reported "
                    "latency\n",
                    way.name, -dryDb, firstDb, secondDb, compared, worst, lag);
        EXPECT_LT(dryDb, -60.0) << "the session saved bypassed does not export the dry guitar";
        EXPECT_GT(compared, 300);
        EXPECT_LT(worst, 1.0) << "the rig switched back on does not play as virn-render plays it";
    }
}

// The amp's gain, bass, middle and treble and the output level automated together, all moving
// from one setting to another between 1.0 and 1.2 s: before the move the export plays as
// virn-render with the first settings, after it as virn-render with the second.
TEST(ArdourSession, SeveralKnobsAutomatedAtOnceAreHeardTogether)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    virn::VirnProcessor direct(false);
    struct Knob
    {
        const char* id;
        float first, second; // plain values
    };
    const Knob knobs[] = { { "ampGain", 2.0f, 8.0f },
                           { "ampBass", 8.0f, 2.0f },
                           { "ampMid", 3.0f, 7.0f },
                           { "ampTreble", 7.0f, 3.0f },
                           { "outGain", 0.0f, -9.0f } };
    const auto phrase = makePhrase(1);
    const int fall = int(rate * 1.0), change = int(rate * 1.2), end = phrase.getNumSamples();
    juce::String automate;
    juce::StringArray first, second;
    for (const auto& knob : knobs)
    {
        const int index = direct.midi().findParameterTarget(knob.id, virn::ChainSide::a).index;
        ASSERT_GE(index, 0) << knob.id;
        auto* parameter = direct.parameters.getParameter(knob.id);
        ASSERT_NE(parameter, nullptr) << knob.id;
        const float a = parameter->convertTo0to1(knob.first), b = parameter->convertTo0to1(knob.second);
        ASSERT_NEAR(parameter->convertFrom0to1(a), knob.first, 1e-3) << knob.id << " has no such setting";
        automate << "do local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(p, " << index
                 << ")\nassert(not al:isnil(), 'no automation list')\n";
        for (const auto& [at, value] : { std::pair { 0, a }, { fall, a }, { change, b }, { end, b } })
            automate << "cl:add(Temporal.timepos_t(" << at << "), " << juce::String(value, 6) << ", false, true)\n";
        automate << "local c = p:to_automatable():automation_control(Evoral.Parameter("
                    "ARDOUR.AutomationType.PluginAutomation, 0, "
                 << index << "), false)\nassert(not c:isnil(), 'no control')\n"
                 << "c:set_automation_state(ARDOUR.AutoState.Play) end\n";
        first.addArray({ "--set", juce::String(knob.id) + "=" + juce::String(knob.first) });
        second.addArray({ "--set", juce::String(knob.id) + "=" + juce::String(knob.second) });
    }
    ArdourSession session("automated-together", 1);
    ASSERT_TRUE(session.create(automate, why)) << why;
    ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
    const auto exported = session.exportMaster(why);
    ASSERT_EQ(exported.getNumChannels(), 2) << why;
    const auto atFirst = virnRender(phrase, "together-first", first);
    const auto atSecond = virnRender(phrase, "together-second", second);
    ASSERT_EQ(atFirst.getNumChannels(), 2);
    ASSERT_EQ(atSecond.getNumChannels(), 2);
    int apartCompared = 0;
    ASSERT_GT(compareWindows(atFirst, atSecond, 0, 0, fall, apartCompared), 3.0) << "the two settings sound apart";
    // Where the export lies is the first test's to judge; this one judges what plays there.
    const int latency = reportedLatency(), lag = exportLag(exported, atFirst, latency);
    int before = 0, after = 0;
    const double worstBefore = compareWindows(exported, atFirst, latency - lag, 0, fall, before);
    // After the move, once the rig's slapback has stopped repeating the notes as they sounded
    // during it (1.3 dB off at 0.1 s after the move with it on, within 1 dB with it off), up to
    // the end of the last note, after which the gate closes while the room rings out.
    const int lastNoteEnds = int(rate * 2.4);
    const double worstAfter =
        compareWindows(exported, atSecond, latency - lag, change + int(rate * 0.2), lastNoteEnds, after);
    std::printf("five knobs automated at once: export %d samples off the reported latency; %d windows before the "
                "move within %.2f dB, %d after within %.2f dB\n",
                lag, before, worstBefore, after, worstAfter);
    EXPECT_GT(before, 100);
    EXPECT_GT(after, 100);
    EXPECT_LT(worstBefore, 1.0);
    EXPECT_LT(worstAfter, 1.0);
}

// A range exported from the middle of the take, where a note already rings (the transport
// starts at the range, not at the session's start): the export plays from its first sample as
// virn-render plays the phrase cut at that point, at a small and a large buffer size.
TEST(ArdourSession, RangeFromTheMiddleOfTheTakeExportsFromItsFirstSample)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    const auto phrase = makePhrase(1);
    ArdourSession session("range", 1);
    ASSERT_TRUE(session.create({}, why)) << why;
    ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
    const int from = int(rate * 1.0), to = phrase.getNumSamples();
    juce::AudioBuffer<float> cut(1, to - from);
    cut.copyFrom(0, 0, phrase, 0, from, to - from);
    const auto rendered = virnRender(cut, "range");
    ASSERT_EQ(rendered.getNumChannels(), 2);
    const int latency = reportedLatency();
    for (const int blockSize : { 256, 1024 })
    {
        SCOPED_TRACE(blockSize);
        // An export off by Ardour's own 16 samples (see the first test) is made once more; a
        // plug-in that starts the range late or early is off in both.
        juce::AudioBuffer<float> exported;
        int compared = 0, lag = 0;
        double worst = 0.0;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            exported = session.exportRange(blockSize, from, to, why);
            ASSERT_EQ(exported.getNumChannels(), 2) << why;
            worst = compareWindows(exported, rendered, latency, 0, int(rate * 1.4), compared);
            lag = exportLag(exported, rendered, latency);
            if (lag == 0 && worst < 1.0)
                break;
        }
        std::printf("range from 1.0 s at %d samples a cycle: %d windows within %.2f dB, first 10 ms at %.2f dB "
                    "(virn-render %.2f dB), export %d samples off the reported latency\n",
                    blockSize, compared, worst, windowDb(exported, 0, 0), windowDb(rendered, 0, latency), lag);
        EXPECT_EQ(lag, 0);
        EXPECT_GT(compared, 200);
        EXPECT_LT(worst, 1.0);
    }
}

// The plug-in's state as a 48 kHz session saved it (its knobs turned away from the defaults), in
// a 44.1 kHz and a 96 kHz session, as when a take moves to a project at another rate: each
// exports as virn-render plays the phrase with those knobs at that rate, and at the level the
// 48 kHz session plays it.
TEST(ArdourSession, StateSavedAt48kPlaysTheSameRigAtOtherRates)
{
    VIRN_SKIP_UNDER_SANITIZER();
    ASSERT_TRUE(ardourInstalled()) << "Ardour 7 is missing: ./setup installs it";
    juce::String why;
    ASSERT_TRUE(ArdourSession::scanPlugin(why)) << why;
    virn::VirnProcessor direct(false);
    const std::pair<const char*, float> knobs[] = { { "ampGain", 0.8f }, { "ampTreble", 0.2f }, { "outGain", 0.4f } };
    juce::String turn;
    juce::StringArray options;
    for (const auto& [id, value] : knobs)
    {
        const int index = direct.midi().findParameterTarget(id, virn::ChainSide::a).index;
        ASSERT_GE(index, 0) << id;
        turn << "assert(ARDOUR.LuaAPI.set_processor_param(p, " << index << ", " << value << "), '" << id
             << " was not set')\n";
        options.addArray(
            { "--set",
              juce::String(id) + "=" + juce::String(direct.parameters.getParameter(id)->convertFrom0to1(value), 6) });
    }
    ArdourSession original("rate-48k", 1);
    ASSERT_TRUE(original.create(turn, why)) << why;
    auto saved = juce::parseXML(testHome().getChildFile("sessions/rate-48k/rate-48k.ardour"));
    ASSERT_NE(saved, nullptr);
    juce::XmlElement* savedPlugin = nullptr;
    if (auto* routes = saved->getChildByName("Routes"))
        for (auto* route : routes->getChildWithTagNameIterator("Route"))
            for (auto* processor : route->getChildWithTagNameIterator("Processor"))
                if (processor->getStringAttribute("type") == "vst3")
                    savedPlugin = processor->getChildByName("vst3");
    ASSERT_NE(savedPlugin, nullptr);

    double levelAt48k = 0.0;
    for (const double sessionRate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE(sessionRate);
        const juce::String name = "rate-" + juce::String(int(sessionRate));
        ArdourSession session(name, 1, sessionRate);
        ASSERT_TRUE(session.create({}, why)) << why;
        // The 48 kHz session's plug-in element, chunk and the host's copies of the knobs alike.
        const auto file = testHome().getChildFile("sessions/" + name + "/" + name + ".ardour");
        auto xml = juce::parseXML(file);
        ASSERT_NE(xml, nullptr);
        bool moved = false;
        if (auto* routes = xml->getChildByName("Routes"))
            for (auto* route : routes->getChildWithTagNameIterator("Route"))
                for (auto* processor : route->getChildWithTagNameIterator("Processor"))
                    if (auto* vst3 = processor->getChildByName("vst3"))
                    {
                        processor->replaceChildElement(vst3, new juce::XmlElement(*savedPlugin));
                        moved = true;
                    }
        ASSERT_TRUE(moved);
        ASSERT_TRUE(xml->writeTo(file));
        const auto phrase = makePhrase(1, sessionRate);
        ASSERT_TRUE(session.placePhrase(phrase, why)) << why;
        const auto exported = session.exportMaster(why);
        ASSERT_EQ(exported.getNumChannels(), 2) << why;
        const auto rendered = virnRender(phrase, name, options, sessionRate);
        ASSERT_EQ(rendered.getNumChannels(), 2);
        // Where the export lies at these rates is the first test's to judge; this one judges what
        // plays there.
        const int latency = reportedLatency(sessionRate), lag = exportLag(exported, rendered, latency, sessionRate);
        int compared = 0;
        const double worst =
            compareWindows(exported, rendered, latency - lag, 0, int(sessionRate * 2.4), compared, sessionRate);
        double energy = 0.0;
        const int span = std::min(exported.getNumSamples(), int(sessionRate * 2.4));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < span; ++i)
                energy += double(exported.getSample(ch, i)) * exported.getSample(ch, i);
        const double level = 10.0 * std::log10(std::max(energy / (2.0 * span), 1e-30));
        if (sessionRate == 48000.0)
            levelAt48k = level;
        std::printf("48 kHz state at %.1f kHz: %d windows within %.2f dB of virn-render, export %d samples off the "
                    "reported latency, level %.2f dBFS (%.2f dB from the 48 kHz session)\n",
                    sessionRate / 1000.0, compared, worst, lag, level, level - levelAt48k);
        EXPECT_GT(compared, 300);
        EXPECT_LT(worst, 1.0);
        EXPECT_NEAR(level, levelAt48k, 1.0) << "the same knobs play at another level at this rate";
    }
}

} // namespace
