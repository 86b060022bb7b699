#include "fuzz/FuzzHarness.h"

#include "storage/BoundedXml.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VIRN_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRN_FUZZ_SANITIZED 1
#endif
#endif
#ifdef VIRN_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace virn::fuzz
{
namespace
{

std::string sandboxPath;

void removeSandbox()
{
    if (!sandboxPath.empty())
        juce::File(sandboxPath).deleteRecursively();
    sandboxPath.clear();
}

// Before the framework starts: it reads HOME and the XDG folders once.
void makeSandbox()
{
    std::string root = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
    root += "/virn-fuzz-XXXXXX";
    if (mkdtemp(root.data()) == nullptr)
    {
        std::perror("virn-fuzz: no sandbox folder");
        std::exit(2);
    }
    sandboxPath = root;
    std::atexit(removeSandbox);
    const auto set = [&](const char* name, const char* sub) {
        const auto path = root + sub;
        juce::File(path).createDirectory();
        setenv(name, path.c_str(), 1);
    };
    set("HOME", "");
    set("TMPDIR", "/tmp");
    set("XDG_CONFIG_HOME", "/.config");
    set("XDG_CACHE_HOME", "/.cache");
    set("XDG_DATA_HOME", "/.local/share");
    set("VIRN_USER_DIR", "/user");
    setenv("VIRN_NO_CABLOG", "1", 1);
    juce::File(root + "/scratch").createDirectory();
}

void setUpOnce()
{
    static const bool done = [] {
        makeSandbox();
        // Never destroyed: targets keep processors in statics that outlive any exit order.
        new juce::ScopedJuceInitialiser_GUI();
        return true;
    }();
    juce::ignoreUnused(done);
}

} // namespace

void require(bool holds, const juce::String& what)
{
    if (!holds)
        throw BrokenPromise(what.toStdString());
}

void note(const juce::String& outcome)
{
    static const bool verbose = std::getenv("VIRN_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "  %s\n", outcome.toRawUTF8());
}

juce::File sandbox() { return juce::File(sandboxPath); }

juce::File scratch() { return sandbox().getChildFile("scratch"); }

juce::File writeFile(const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    require(file.replaceWithData(data, size), "the harness could not write " + file.getFullPathName());
    return file;
}

juce::File writeInput(const uint8_t* data, size_t size, const juce::String& fileName)
{
    return writeFile(scratch().getChildFile(fileName), data, size);
}

juce::String textOf(const uint8_t* data, size_t size)
{
    // As the program holds a text it read: UTF-16 by its byte-order mark, UTF-8 when strictly
    // valid, otherwise byte by byte. The framework also takes overlong forms for UTF-8 and keeps
    // their bytes as they are, and its later copies of such a string write past their buffer;
    // the program's readers refuse such text before they work on it, so no loader meets one.
    size = std::min<size_t>(size, 1u << 28);
    const auto* text = reinterpret_cast<const char*>(data);
    const bool utf16 = size >= 2
                       && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data)
                           || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data));
    if (utf16 || virn::isStrictUtf8(text, size))
    {
        juce::MemoryBlock bytes(data, size);
        return virn::textOfFileBytes(bytes);
    }
    std::vector<juce::juce_wchar> wide;
    wide.reserve(size + 1);
    for (size_t i = 0; i < size && data[i] != 0; ++i)
        wide.push_back(juce::juce_wchar(data[i]));
    wide.push_back(0);
    return juce::String(juce::CharPointer_UTF32(wide.data()));
}

juce::String audioExtensionFor(const uint8_t* data, size_t size)
{
    const auto starts = [&](const char* magic) {
        const auto n = std::strlen(magic);
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (starts("FORM"))
        return ".aiff";
    if (starts("fLaC"))
        return ".flac";
    return ".wav";
}

double framesTheBytesCanHold(const uint8_t* data, size_t size, double fileRate, double rate)
{
    // The loaders tell the container by its first bytes, as here: only WAV and AIFF are
    // uncompressed. FLAC, Ogg Vorbis and MP3 (behind an ID3 tag, or from any other first bytes
    // where a frame header may sit) have no such bound.
    const auto at = [&](size_t offset, const char* magic) {
        return size >= offset + 4 && std::memcmp(data + offset, magic, 4) == 0;
    };
    const bool wav = (at(0, "RIFF") || at(0, "RF64")) && at(8, "WAVE");
    const bool aiff = at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"));
    if (!wav && !aiff)
        return std::numeric_limits<double>::infinity();
    // A resampler's few frames of slack on top.
    return double(size) * rate / fileRate + 64.0;
}

FileSnapshot snapshot(const juce::File& root)
{
    FileSnapshot files;
    for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFiles))
        files[entry.getFile().getFullPathName()] = { entry.getFileSize(),
                                                     entry.getModificationTime().toMilliseconds() };
    return files;
}

void requireWrittenOnlyIn(const FileSnapshot& before, const juce::File& root, const juce::Array<juce::File>& allowed,
                          const juce::StringArray& extensions)
{
    // The harness's own folders, and the temporary and cache folders the built-in content goes to.
    const juce::Array<juce::File> ignored { scratch(), sandbox().getChildFile("tmp"),
                                            sandbox().getChildFile(".cache") };
    for (const auto& [path, stamp] : snapshot(root))
    {
        const juce::File written(path);
        if (std::any_of(ignored.begin(), ignored.end(), [&](const juce::File& f) { return written.isAChildOf(f); }))
            continue;
        const auto was = before.find(path);
        if (was != before.end() && was->second == stamp)
            continue;
        const juce::File file(path);
        const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                        [&](const juce::File& folder) { return file.isAChildOf(folder); });
        require(inside, "wrote outside its folder: " + path);
        require(extensions.contains(file.getFileExtension().toLowerCase()), "wrote a file no loader reads: " + path);
    }
}

void requireParametersInRange(juce::AudioProcessor& processor, const juce::String& where)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        require(std::isfinite(value) && value >= 0.0f && value <= 1.0f,
                where + ": parameter " + parameter->getName(64) + " holds " + juce::String(value));
    }
}

void requireFinite(const juce::AudioBuffer<float>& buffer, const juce::String& what)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer(c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            require(std::isfinite(samples[i]), what + " holds a sample that is not finite");
    }
}

juce::StringArray loadableExtensions() { return { ".nam", ".wav", ".aif", ".aiff", ".flac" }; }

// One input: the scratch folder emptied, the target run. Returns "" when the promise held.
void removeSandboxNow() { removeSandbox(); }

juce::String runOne(const uint8_t* data, size_t size)
{
    setUpOnce();
    scratch().deleteRecursively();
    scratch().createDirectory();
    try
    {
        virnFuzzOne(data, size);
        return {};
    }
    catch (const BrokenPromise& broken)
    {
        return juce::String::fromUTF8(broken.what());
    }
    catch (const std::exception& e)
    {
        return "an exception left the loader: " + juce::String::fromUTF8(e.what());
    }
    catch (...)
    {
        return "an exception left the loader";
    }
}

} // namespace virn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto broken = virn::fuzz::runOne(data, size);
    if (broken.isNotEmpty())
    {
        std::fprintf(stderr, "virn-fuzz-%s: broken promise: %s\n", virnFuzzName, broken.toRawUTF8());
        std::abort();
    }
    return 0;
}

#ifndef VIRN_FUZZ_LIBFUZZER
// The file runner: every file named (a folder stands for its files), one at a time, each with a
// time bound. A broken promise names the file and the run goes on; a crash or a hang names the
// file and ends the run.
namespace
{

// Written before each input, read by the signal and death handlers (which must not allocate).
char currentFile[4096] = "";
unsigned timeBound = 10;

void say(const char* text) { [[maybe_unused]] auto written = write(2, text, std::strlen(text)); }

void nameTheFile(const char* why)
{
    say("virn-fuzz-");
    say(virnFuzzName);
    say(": ");
    say(currentFile);
    say(why);
}

void onAlarm(int)
{
    nameTheFile(": no answer within the time bound\n");
    _exit(3);
}

#ifdef VIRN_FUZZ_SANITIZED
void onSanitizerDeath() { nameTheFile(": the sanitizer stopped the run on this file\n"); }
#else
void onCrash(int sig)
{
    nameTheFile(": crashed\n");
    std::raise(sig);
}
#endif

void collect(const juce::File& item, std::vector<juce::File>& files)
{
    if (item.isDirectory())
    {
        juce::Array<juce::File> found;
        for (const auto& entry : juce::RangedDirectoryIterator(item, true, "*", juce::File::findFiles))
            found.add(entry.getFile());
        found.sort();
        for (const auto& f : found)
            files.push_back(f);
    }
    else
        files.push_back(item);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr,
                     "usage: virn-fuzz-%s FILE|FOLDER...\n"
                     "  runs each file through the loader; VIRN_FUZZ_SECONDS bounds each (default 10)\n",
                     virnFuzzName);
        return 2;
    }
    if (const char* bound = std::getenv("VIRN_FUZZ_SECONDS"); bound != nullptr && std::atoi(bound) > 0)
        timeBound = unsigned(std::atoi(bound));
    std::signal(SIGALRM, onAlarm);
#ifdef VIRN_FUZZ_SANITIZED
    __sanitizer_set_death_callback(onSanitizerDeath);
#else
    // A stack overflow leaves no stack for the handler: it runs on one of its own.
    static char handlerStack[1 << 16];
    stack_t alternate {};
    alternate.ss_sp = handlerStack;
    alternate.ss_size = sizeof(handlerStack);
    sigaltstack(&alternate, nullptr);
    for (int sig : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
    {
        struct sigaction action
        {
        };
        action.sa_handler = onCrash;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigaction(sig, &action, nullptr);
    }
#endif

    // Paths are taken before the sandbox moves the working folders; relative ones stay valid
    // because the working directory does not change.
    std::vector<juce::File> files;
    for (int i = 1; i < argc; ++i)
        collect(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[i])), files);

    int broken = 0;
    for (const auto& file : files)
    {
        const auto path = file.getFullPathName().toStdString();
        std::snprintf(currentFile, sizeof(currentFile), "%s", path.c_str());
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
        {
            std::fprintf(stderr, "virn-fuzz-%s: %s: could not be read\n", virnFuzzName, path.c_str());
            ++broken;
            continue;
        }
        virn::fuzz::note(juce::String(path));
        alarm(timeBound);
        const auto why = virn::fuzz::runOne(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize());
        alarm(0);
        if (why.isNotEmpty())
        {
            std::fprintf(stderr, "virn-fuzz-%s: %s: broken promise: %s\n", virnFuzzName, path.c_str(), why.toRawUTF8());
            ++broken;
        }
    }
    std::fprintf(stderr, "virn-fuzz-%s: %d of %d files kept the promise\n", virnFuzzName, int(files.size()) - broken,
                 int(files.size()));
    std::fflush(stderr);
    // The framework and the targets' processors stay up to the end; the process ends without
    // tearing them down.
    virn::fuzz::removeSandboxNow();
    _exit(broken == 0 ? 0 : 1);
}
#endif
