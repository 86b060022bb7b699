// What starting the standalone program costs the player, under an Xvfb of the benchmark's own
// and without an audio device (so that only the program's own start and its interface count):
// the time from launch to its window on the screen, and to the editor drawn in it, all on one
// core of ours (`taskset`), as on a busy or a small machine; then what the program takes of a
// core while it idles with the editor open, its interface (the message thread) apart from the
// whole process.
//
// Times are Google Benchmark's columns (manual time: launch to the window drawn). Counters:
//   window_ms     launch to the program's main window mapped
//   drawn_ms      launch to the editor's AMP page drawn in it
//   of_budget     window_ms over the 1.5 s a start may take
//   settle_ms     drawn to the start's background work done (the process under a tenth of a core
//                 for a second)
//   idle_ui_pct   the message thread's share of one core over idleSeconds with the editor open,
//                 once settled
//   idle_all_pct  the whole process's share of one core over the same time
//   fma_gmacs     the core's FMA peak measured in the same run (multiply-adds per ns)
#include <benchmark/benchmark.h>

#include "bench/FmaPeak.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/X11Screenshot.h"
#include "tests/support/XvfbDisplay.h"

#include <cstdlib>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace virn::test;

constexpr double budgetSeconds = 1.5;
constexpr double idleSeconds = 5.0;
double peak = 0.0;

int oneOfOurCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    int core = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            core = c;
    return core;
}

// User and system clock ticks a process (or one of its threads) has used so far.
double ticksOf(const juce::String& statFile)
{
    const auto stat = juce::File(statFile).loadFileAsString();
    // The command name may hold spaces: the fields are counted after its closing parenthesis.
    const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
    if (fields.size() < 13)
        return 0.0;
    return fields[11].getDoubleValue() + fields[12].getDoubleValue(); // utime, stime
}

bool isDrawn(X11Screen& screen, juce::Rectangle<int> window)
{
    const auto shot = screen.capture(window);
    if (!shot.isValid())
        return false;
    const auto c = shot.getPixelAt(window.getWidth() / 2, window.getHeight() / 2);
    auto near = [&c](juce::uint32 argb, int tolerance) {
        const juce::Colour r(argb);
        return std::abs(c.getRed() - r.getRed()) <= tolerance && std::abs(c.getGreen() - r.getGreen()) <= tolerance
               && std::abs(c.getBlue() - r.getBlue()) <= tolerance;
    };
    // Neither Xvfb's black of a window not drawn yet nor the framework's grey of an empty one.
    return !near(0xff000000, 3) && !near(0xff323e44, 6);
}

void launchToWindowOnOneCore(benchmark::State& state)
{
    XvfbDisplay xvfb;
    if (!xvfb.ok())
    {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    X11Screen screen(xvfb.name);
    double window = 0.0, drawn = 0.0, settle = 0.0, ui = 0.0, all = 0.0;
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    int run = 0;
    for (auto _ : state)
    {
        // Each start is a first start of its own user: nothing of an earlier one is kept.
        const auto home = juce::File(std::getenv("HOME")).getChildFile("start" + juce::String(run++));
        home.getChildFile("user").createDirectory();
        const auto runtime = home.getChildFile("run");
        runtime.createDirectory();
        chmod(runtime.getFullPathName().toRawUTF8(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile("config").getFullPathName().toRawUTF8(), 1);
        setenv("VIRN_USER_DIR", home.getChildFile("user").getFullPathName().toRawUTF8(), 1);
        // A returning player's start: the audio set-up was made before (no first-run settings
        // dialog over the editor), with no device to open here.
        const auto settings = home.getChildFile("config").getChildFile("VIRN").getChildFile("VIRN Rig Player.settings");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\" "
            "val=\"&lt;DEVICESETUP/&gt;\"/>\n</PROPERTIES>\n");

        const auto start = juce::Time::getMillisecondCounterHiRes();
        SpawnedProcess program({ "/usr/bin/taskset", "-c", juce::String(oneOfOurCores()), VIRN_STANDALONE },
                               home.getChildFile("log.txt"));
        juce::Rectangle<int> area;
        const bool up = waitUntil(
            [&] {
                area = screen.findLargestWindow(600, 400);
                return !area.isEmpty() || !program.isRunning();
            },
            60000);
        const auto mapped = juce::Time::getMillisecondCounterHiRes();
        if (!up || area.isEmpty())
        {
            state.SkipWithError("the program showed no window");
            return;
        }
        waitUntil([&] { return isDrawn(screen, area) || !program.isRunning(); }, 60000);
        const auto shown = juce::Time::getMillisecondCounterHiRes();
        window += (mapped - start) / 1000.0;
        drawn += (shown - start) / 1000.0;
        state.SetIterationTime((shown - start) / 1000.0);

        // Idle: once the start's background work (the models loading behind the editor) is done,
        // that is once the whole process has used under a tenth of a core for a second, then the
        // clock.
        const auto proc = "/proc/" + juce::String(int(program.pid));
        const auto settleFrom = juce::Time::getMillisecondCounterHiRes();
        for (int quiet = 0; quiet < 4 && juce::Time::getMillisecondCounterHiRes() - settleFrom < 60000;)
        {
            const double before = ticksOf(proc + "/stat");
            juce::Thread::sleep(250);
            quiet = (ticksOf(proc + "/stat") - before) / ticksPerSecond < 0.025 ? quiet + 1 : 0;
        }
        settle += (juce::Time::getMillisecondCounterHiRes() - settleFrom) / 1000.0;
        const double uiBefore = ticksOf(proc + "/task/" + juce::String(int(program.pid)) + "/stat");
        const double allBefore = ticksOf(proc + "/stat");
        const auto from = juce::Time::getMillisecondCounterHiRes();
        juce::Thread::sleep(int(idleSeconds * 1000));
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - from) / 1000.0;
        ui +=
            (ticksOf(proc + "/task/" + juce::String(int(program.pid)) + "/stat") - uiBefore) / ticksPerSecond / seconds;
        all += (ticksOf(proc + "/stat") - allBefore) / ticksPerSecond / seconds;
        program.stop();
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = 1e3 * window / n;
    state.counters["drawn_ms"] = 1e3 * drawn / n;
    state.counters["of_budget"] = window / n / budgetSeconds;
    state.counters["settle_ms"] = 1e3 * settle / n;
    state.counters["idle_ui_pct"] = 100.0 * ui / n;
    state.counters["idle_all_pct"] = 100.0 * all / n;
    state.counters["fma_gmacs"] = peak * 1e-9;
}

} // namespace

BENCHMARK(launchToWindowOnOneCore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The program must not follow the machine's own user settings: it runs on a scratch home.
    const auto run = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-standalone-launch-bench")
                         .getChildFile(juce::Uuid().toString());
    run.createDirectory();
    setenv("HOME", run.getFullPathName().toRawUTF8(), 1);
    setenv("VIRN_NO_UPDATE_CHECK", "1", 1);
    const int result = virn::bench::runBenchmarksWithFmaPeak(argc, argv, peak);
    run.deleteRecursively();
    return result;
}
