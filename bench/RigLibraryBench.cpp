// What a large rig library costs the message thread: a user folder of N rig files (copies of one
// rig as the editor saves it, about 19 kB each), and the three things a player does with it
// that read the whole folder. Each is timed on the message thread, as the player waits for it.
//
//   listNames      the shown names of the folder (the rig menus' and the arrows' list)
//   openMenu       a click on the rig bar's name field: the rig menu built and opened
//   stepNext       the rig bar's next arrow: the list read and the next rig's file loaded
//   openEditor     the editor built and painted once, with a setlist stored: the rig bar's
//                  setlist badge checks its entries against the folder's names
//   readEditedSetlist  the setlist read (each arrow press and each change of it reads it) when
//                  a settings file edited by hand holds 20000 lines naming rigs there are not,
//                  half of them user rigs and half factory rigs, and two that are there
//
// The argument is N. The first action after the files were written (nothing of them read yet)
// is the `first_ms` counter; the time column is the mean of the five that follow it.
#include <benchmark/benchmark.h>

#include "bench/FmaPeak.h"
#include "processor/VirnProcessor.h"
#include "rig/Setlist.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "ui/editor/VirnEditor.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/PresetMenu.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
double secondsOf(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A user folder of its own with `count` rigs, for as long as it lives.
struct Library
{
    explicit Library(int count)
        : dir(juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("virn-bench-library-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
        setenv("VIRN_USER_DIR", dir.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<virn::VirnProcessor>(false);
        virn::savePresetTree(virn::rigsDir(), "Seed", ".virnrig", processor->rigs().makeRigTree("Seed"), true);
        const auto seed = virn::rigsDir().getChildFile("Seed.virnrig");
        const auto text = seed.loadFileAsString();
        seed.deleteFile();
        for (int i = 0; i < count; ++i)
        {
            const auto name = "Rig " + juce::String(i).paddedLeft('0', 5);
            virn::rigsDir()
                .getChildFile(name + ".virnrig")
                .replaceWithText(text.replace("name=\"Seed\"", "name=\"" + name + "\""));
        }
    }
    ~Library()
    {
        editor.reset();
        processor.reset();
        unsetenv("VIRN_USER_DIR");
        dir.deleteRecursively();
    }
    virn::VirnEditor& openEditor()
    {
        editor = std::make_unique<virn::VirnEditor>(*processor);
        editor->rigBar->stopTimer();
        return *editor;
    }
    void settle()
    {
        while (processor->rigs().rigFilesPending())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    const juce::File dir;
    std::unique_ptr<virn::VirnProcessor> processor;
    std::unique_ptr<virn::VirnEditor> editor;
};

void listNames(benchmark::State& state)
{
    Library library(int(state.range(0)));
    state.counters["first_ms"] =
        1000.0 * secondsOf([] { benchmark::DoNotOptimize(virn::listPresetNames(virn::rigsDir(), ".virnrig")); });
    for (auto _ : state)
        state.SetIterationTime(
            secondsOf([] { benchmark::DoNotOptimize(virn::listPresetNames(virn::rigsDir(), ".virnrig")); }));
}

void openMenu(benchmark::State& state)
{
    Library library(int(state.range(0)));
    auto& editor = library.openEditor();
    state.counters["first_ms"] = 1000.0 * secondsOf([&] { editor.togglePresetMenu(); });
    editor.presetMenu->close();
    for (auto _ : state)
    {
        state.SetIterationTime(secondsOf([&] { editor.togglePresetMenu(); }));
        editor.presetMenu->close();
    }
    for (const auto& item : editor.presetMenu->root.children)
        if (item.label == "USER")
            state.counters["user_rows"] = double(item.children.size());
}

void stepNext(benchmark::State& state)
{
    Library library(int(state.range(0)));
    auto& editor = library.openEditor();
    editor.rigBar->loadUser("Rig 00000");
    library.settle();
    state.counters["first_ms"] = 1000.0 * secondsOf([&] { editor.rigBar->stepRig(+1); });
    library.settle();
    for (auto _ : state)
    {
        state.SetIterationTime(secondsOf([&] { editor.rigBar->stepRig(+1); }));
        library.settle();
    }
    state.SetLabel(editor.rigBar->name.toStdString());
}

void openEditor(benchmark::State& state)
{
    Library library(int(state.range(0)));
    virn::storeSetlist({ { virn::RigKind::user, -1, "Rig 00001" }, { virn::RigKind::user, -1, "Rig 00002" } });
    auto openOnce = [&] {
        return secondsOf([&] {
            auto& editor = library.openEditor();
            const auto shot = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
            benchmark::DoNotOptimize(shot.getPixelAt(0, 0));
        });
    };
    state.counters["first_ms"] = 1000.0 * openOnce();
    for (auto _ : state)
        state.SetIterationTime(openOnce());
}

void readEditedSetlist(benchmark::State& state)
{
    Library library(int(state.range(0)));
    juce::String text;
    for (int i = 0; i < 10000; ++i)
        text << "2|Gone " << i << "\n1|NO RIG " << i << "\n";
    text << "2|Rig 00001\n2|Rig 00002";
    virn::writeUiSetting("setlist", text);
    state.counters["first_ms"] = 1000.0 * secondsOf([] { benchmark::DoNotOptimize(virn::readSetlist()); });
    for (auto _ : state)
        state.SetIterationTime(secondsOf([] { benchmark::DoNotOptimize(virn::readSetlist()); }));
    state.counters["entries"] = double(virn::readSetlist().size());
}
} // namespace

BENCHMARK(listNames)->Arg(300)->Arg(3000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(openMenu)->Arg(300)->Arg(3000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(stepNext)->Arg(300)->Arg(3000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(openEditor)->Arg(0)->Arg(3000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(readEditedSetlist)->Arg(30)->Arg(300)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    double peak = 0.0;
    return virn::bench::runBenchmarksWithFmaPeak(argc, argv, peak);
}
