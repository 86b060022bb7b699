// virn-render: runs a WAV file through the real rig processor offline, at a fixed block size,
// exactly as a host would, and writes the result. The same command always writes the same file.
#include "processor/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{

void printUsage()
{
    std::fputs("usage: virn-render in.wav out.wav [options]\n"
               "  --block N          block size the processor is driven with (default 512)\n"
               "  --rate R           processing rate in Hz (default: the input's rate; the input is resampled)\n"
               "  --tail S           seconds of silence rendered after the input (default 0)\n"
               "  --bits 16|24|32    output bit depth; 32 writes float samples (default 32)\n"
               "  --set id=value     set a parameter to a plain value before preparing (repeatable)\n"
               "  --set-b id=value   the same for chain B of the dual rig (repeatable)\n"
               "  --prop name=value  set a rig-state property (harmWarmth, rigTrimDb, lrTrim ...) (repeatable)\n"
               "  --ir [b]N=file     load a cab IR into mic N (1 or 2) of cab A, or of cab B with b (repeatable)\n"
               "  --ir-at T:[b]N=file  load a cab IR while the audio plays, at T seconds (repeatable)\n"
               "  --capture file.nam load an amp capture and play it as the CAPTURE amp\n"
               "  --rig file.virnrig play through a rig file (applied before the options above)\n"
               "  --factory NAME     play through the factory rig of that name (\"BLUES CRUNCH\")\n"
               "  in.wav may be @guitar or @bass: the generated 16 s test phrase at 48 kHz\n",
               stderr);
}

// A character filter runs first, so an empty value and words such as nan or inf fail before any
// conversion. The finite test then refuses a number whose exponent overflows a double. out may
// already have been written when false comes back, so callers use it only after true.
bool readNumber(const juce::String& text, double& out)
{
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return false;
    out = text.getDoubleValue();
    return std::isfinite(out);
}

} // namespace

// The whole command line is read before the framework starts, so a mistake in it returns without
// starting a render. Exit code 1 stands for a bad command line and 2 for a render that failed.
int main(int argc, char** argv)
{
    juce::StringArray args;
    // Index 0 is the program's own name, so after this loop args[0] is the input and args[1] the
    // output.
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.size() < 2 || args.contains("--help") || args.contains("-h"))
    {
        printUsage();
        return args.size() < 2 ? 1 : 0;
    }

    virn::OfflineRenderer::Settings settings;
    int bits = 32;
    // Options come in pairs from index 2 on, and the body steps i once more to take the value.
    // With in.wav out.wav --block 256, the option is args[2], the value args[3], and the loop ends
    // at 4.
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& option = args[i];
        // Each option takes a value, so this test comes before the name is looked at; an unknown
        // word in last place is also reported as needing one.
        if (i + 1 >= args.size())
        {
            std::fprintf(stderr, "virn-render: %s needs a value\n", option.toRawUTF8());
            return 1;
        }
        const auto value = args[++i];
        double number = 0.0;
        // A value that readNumber refuses makes the condition false, so the chain runs on to the
        // last else, which reports it. The cast drops a fraction: 256.9 becomes 256.
        if (option == "--block" && readNumber(value, number))
            settings.blockSize = int(number);
        else if (option == "--rate" && readNumber(value, number))
            settings.sampleRate = number;
        else if (option == "--tail" && readNumber(value, number))
            settings.tailSeconds = number;
        else if (option == "--bits" && readNumber(value, number))
            bits = int(number);
        else if (option == "--set")
        {
            juce::String id;
            float plain = 0.0f;
            if (!virn::OfflineRenderer::parseAssignment(value, id, plain))
            {
                std::fprintf(stderr, "virn-render: --set wants id=value, not \"%s\"\n", value.toRawUTF8());
                return 1;
            }
            // Repeated options are appended in command-line order; an id given twice is in the
            // list twice.
            settings.parameterValues.emplace_back(id, plain);
        }
        else if (option == "--set-b")
        {
            juce::String id;
            float plain = 0.0f;
            if (!virn::OfflineRenderer::parseAssignment(value, id, plain))
            {
                std::fprintf(stderr, "virn-render: --set-b wants id=value, not \"%s\"\n", value.toRawUTF8());
                return 1;
            }
            settings.chainBParameterValues.emplace_back(id, plain);
        }
        else if (option == "--prop")
        {
            juce::String name;
            float plain = 0.0f;
            // Unlike the ids of --set, the name must also pass JUCE's identifier test, which
            // refuses names with spaces.
            if (!virn::OfflineRenderer::parseAssignment(value, name, plain)
                || !juce::Identifier::isValidIdentifier(name))
            {
                std::fprintf(stderr, "virn-render: --prop wants name=value, not \"%s\"\n", value.toRawUTF8());
                return 1;
            }
            settings.rigProperties.emplace_back(name, plain);
        }
        else if (option == "--rig")
            settings.rigFile = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (option == "--factory")
            settings.factoryRig = value;
        else if (option == "--capture")
            settings.capture = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (option == "--ir" || option == "--ir-at")
        {
            virn::OfflineRenderer::Settings::CabIr ir;
            // One parser serves both options; the flag tells it whether a time and a colon lead
            // the value, as in 2.5:b1=room.wav. Both kinds land in the same list.
            if (!virn::OfflineRenderer::parseCabIr(value, option == "--ir-at", ir))
            {
                std::fprintf(stderr, "virn-render: %s wants %s[b]N=file, not \"%s\"\n", option.toRawUTF8(),
                             option == "--ir-at" ? "T:" : "", value.toRawUTF8());
                return 1;
            }
            settings.cabIrs.push_back(ir);
        }
        else
        {
            std::fprintf(stderr, "virn-render: unknown option or bad value: %s %s\n", option.toRawUTF8(),
                         value.toRawUTF8());
            printUsage();
            return 1;
        }
    }

    // The processor's timers and asynchronous updates need the framework's message manager.
    const juce::ScopedJuceInitialiser_GUI framework;
    // Relative paths start from the folder the command runs in; getChildFile returns an absolute
    // path as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Notes leave the exit code alone; the error string returned below decides it.
    settings.notice = [](const juce::String& text) {
        std::fprintf(stderr, "virn-render: note: %s\n", text.toRawUTF8());
    };
    juce::AudioBuffer<float> phrase;
    double phraseRate = 0.0;
    // The raw first argument is tried as a generated phrase before it is treated as a path. The
    // condition is evaluated ahead of either branch, so phrase and phraseRate are filled by the
    // time renderToFile reads them.
    const auto error =
        virn::OfflineRenderer::generatedInput(args[0], phrase, phraseRate)
            ? virn::OfflineRenderer::renderToFile(phrase, phraseRate, cwd.getChildFile(args[1]), settings, bits)
            : virn::OfflineRenderer::renderFile(cwd.getChildFile(args[0]), cwd.getChildFile(args[1]), settings, bits);
    if (error.isNotEmpty())
    {
        std::fprintf(stderr, "virn-render: %s\n", error.toRawUTF8());
        return 2;
    }
    return 0;
}
