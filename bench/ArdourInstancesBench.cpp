// What ten instances of the plug-in cost a real host: Ardour 7 itself, headless (its Lua
// interpreter on the dummy audio backend, at the backend's own block of 1024), builds a session of
// ten guitar tracks, each with the VST3 plug-in on the default rig, reads its own resident set
// after each instance, then lets the session run for a few seconds. The host's figure, not the
// processor's alone: it counts the framework's VST3 wrapper, what Ardour keeps for every plug-in
// and parameter, and what the C library holds on to for the threads that loaded.
//
// Counters:
//   MB_first     resident growth for the first instance (with what instances share)
//   MB_instance  resident growth for each further instance, the mean of the other nine
//   of_budget    MB_instance over the budget of that rate (130 MB at 48 kHz, 200 MB at 96 kHz)
//   MB_ten       resident growth for all ten
//   dsp_pct      Ardour's DSP load for the ten once it has settled (its last reading)
//   dsp_seconds  how many seconds of play that took
// The time column is the wall time of Ardour's whole run, for reference only.
#include <benchmark/benchmark.h>

#include "bench/BlockBenchSupport.h"
#include "tests/support/ArdourHost.h"

namespace
{
using namespace virn::test;

constexpr int instances = 10;
constexpr int maxRunSeconds = 40;

juce::File home() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

juce::String script(int rate)
{
    const auto session = home().getChildFile("sessions").getChildFile("ten-" + juce::String(rate));
    return "io.stdout:setvbuf('no')\n"
           "local function rss()\n"
           "  local f = io.open('/proc/self/status'); local t = f:read('*a'); f:close()\n"
           "  return tonumber(t:match('VmRSS:%s*(%d+)'))\n"
           "end\n"
           "AudioEngine:set_backend('None (Dummy)', '', '')\n"
           "local s = create_session('"
           + session.getFullPathName() + "', 'ten', " + juce::String(rate)
           + ")\n"
             "assert(s, 'no session')\n"
             "print('rss 0', rss())\n"
             "for i = 1, "
           + juce::String(instances)
           + " do\n"
             "  local t = s:new_audio_track(1, 2, nil, 1, 'Guitar ' .. i, ARDOUR.PresentationInfo.max_order,\n"
             "    ARDOUR.TrackMode.Normal, true, true):front()\n"
             "  local p = ARDOUR.LuaAPI.new_plugin(s, 'VIRN Rig Player', ARDOUR.PluginType.VST3, '')\n"
             "  assert(not p:isnil(), 'the plug-in is not known to Ardour')\n"
             "  t:add_processor_by_index(p, 0, nil, true)\n"
             "  print('rss ' .. i, rss())\n"
             "end\n"
             // The session then plays, Ardour's load read once a second. Ardour smooths that
             // reading and it starts high from the loads, falling by about a sixth a second at
             // 48 kHz: it is read until it stops falling.
             "local last = 1000\n"
             "for k = 1, "
           + juce::String(maxRunSeconds)
           + " do\n"
             "  ARDOUR.LuaAPI.usleep(1000000)\n"
             "  local d = AudioEngine:get_dsp_load()\n"
             "  print('dsp', d)\n"
             "  if math.abs(last - d) < 0.25 then break end\n"
             "  last = d\n"
             "end\n"
             "close_session()\n";
}

void tenInstances(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    juce::String why;
    if (!juce::File("/usr/bin/ardour7-lua").existsAsFile())
        return state.SkipWithError("ardour7-lua is missing (./setup installs Ardour)");
    if (!scanForArdour(home(), juce::File(VIRN_VST3_BUNDLE), why))
        return state.SkipWithError(("the scanner failed: " + why).toRawUTF8());
    for (auto _ : state)
    {
        const auto lua = home().getChildFile("ten.lua");
        lua.replaceWithText(script(rate));
        const auto log = home().getChildFile("ten-" + juce::String(rate) + ".log");
        log.deleteFile();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (!runToEnd({ "/usr/bin/ardour7-lua", lua.getFullPathName() }, log, 600000))
            return state.SkipWithError(
                ("Ardour failed: " + log.loadFileAsString().getLastCharacters(2000)).toRawUTF8());
        double rss[instances + 1] {};
        double dsp = 0.0;
        int dspReadings = 0;
        for (const auto& line : juce::StringArray::fromLines(log.loadFileAsString()))
        {
            const auto words = juce::StringArray::fromTokens(line, " \t", "");
            if (words.size() == 3 && words[0] == "rss" && words[1].containsOnly("0123456789"))
            {
                const int i = words[1].getIntValue();
                if (i >= 0 && i <= instances)
                    rss[i] = words[2].getDoubleValue() / 1024.0;
            }
            else if (words.size() == 2 && words[0] == "dsp")
            {
                dsp = words[1].getDoubleValue();
                ++dspReadings;
            }
        }
        if (rss[0] <= 0.0 || rss[instances] <= 0.0)
            return state.SkipWithError("Ardour gave no resident figures");
        // The whole run, for reference; the figures are the resident sizes Ardour read.
        state.SetIterationTime((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        const double perInstance = (rss[instances] - rss[1]) / (instances - 1);
        state.counters["MB_first"] = rss[1] - rss[0];
        state.counters["MB_instance"] = perInstance;
        state.counters["of_budget"] = perInstance / virn::bench::instanceBudgetMb(rate);
        state.counters["MB_ten"] = rss[instances] - rss[0];
        state.counters["dsp_pct"] = dsp;
        state.counters["dsp_seconds"] = dspReadings;
    }
}
} // namespace

BENCHMARK(tenInstances)->Arg(48000)->Arg(96000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksOnScratchHome(argc, argv, "virn-ardour-bench"); }
