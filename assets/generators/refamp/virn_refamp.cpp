// The reference amps from the command line: training signals, check phrases and renders, for
// the capture generator (assets/generators/captures/regenerate).
#include "ReferenceAmp.h"
#include "ReferencePedal.h"
#include "TrainingSignal.h"
#include "WavFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace virn::refamp;

namespace
{

// Returns the exit code for a bad command line, 2, which keeps it apart from the 1 of a failed
// read, write or lookup.
int usage()
{
    std::fprintf(stderr, "usage: virn_refamp list\n"
                         "       virn_refamp signal <out.wav> <seconds> <seed> [bass]\n"
                         "       virn_refamp phrase <out.wav> <seconds> <seed> [bass]\n"
                         "       virn_refamp playing <out.wav> <seconds> <seed> [bass]\n"
                         "       virn_refamp render <voicing | pedal> <gain 0..10 | -> <in.wav> <out.wav> [cab.wav]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    if (cmd == "list")
    {
        for (const auto& v : voicings())
            std::printf("%s\t%g\t%s\t%g\t%g\t%s\t%s\n", v.name.c_str(), v.gain, v.bass ? "bass" : "guitar",
                        v.inputLevelDbu, v.outputScale, v.description.c_str(), v.cabIr.c_str());
        // Pedals fill the same seven tab-separated columns as the voicings: the drive stands in
        // the gain column, the scale is a fixed 1 and the last column is empty.
        for (const auto& p : pedals())
            std::printf("%s\t%g\tpedal\t%g\t1\t%s\t\n", p.name.c_str(), p.drive, p.inputLevelDbu,
                        p.description.c_str());
        return 0;
    }
    if ((cmd == "signal" || cmd == "phrase" || cmd == "playing") && argc >= 5)
    {
        const double seconds = std::atof(argv[3]);
        const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
        const bool bass = argc >= 6 && std::string(argv[5]) == "bass";
        // Written as a negated range so that NaN is refused too. Text that is not a number reads
        // as 0 and fails here as well. The upper bound matches the longest file readWav accepts.
        if (!(seconds > 0.0 && seconds <= 1800.0))
            return usage();
        const auto x = cmd == "signal"   ? trainingSignal(seconds, seed, bass)
                       : cmd == "phrase" ? checkPhrase(seconds, seed, bass)
                                         : playingPhrase(seconds, seed, bass);
        return writeWavFloat(argv[2], x, 48000) ? 0 : 1;
    }
    if (cmd == "render" && argc >= 6)
    {
        std::vector<float> in;
        int rate = 0;
        std::string error;
        // There is no resampling, so other rates are refused. An empty error means the file was
        // read but its rate was wrong, which picks the message below.
        if (!readWav(argv[4], in, rate, error) || rate != 48000)
        {
            std::fprintf(stderr, "%s: %s\n", argv[4], error.empty() ? "not 48 kHz" : error.c_str());
            return 1;
        }
        // Pedals are looked up first, so a name found there never reaches the voicings. This path
        // does not use a cabinet argument.
        if (const PedalVoicing* pedal = findPedal(argv[2]))
        {
            // The drive is changed on a copy, leaving the entry that findPedal returned as it was;
            // "-" keeps the drive of that entry.
            PedalVoicing p = *pedal;
            if (std::string(argv[3]) != "-")
                p.drive = std::atof(argv[3]);
            ReferencePedal circuit(p);
            return writeWavFloat(argv[5], circuit.render(in), 48000) ? 0 : 1;
        }
        const Voicing* found = findVoicing(argv[2]);
        if (found == nullptr)
        {
            std::fprintf(stderr, "unknown voicing %s\n", argv[2]);
            return 1;
        }
        Voicing v = *found;
        if (std::string(argv[3]) != "-")
            v = withGain(v, std::atof(argv[3]));
        ReferenceAmp amp(v);
        if (argc >= 7)
        {
            std::vector<float> ir;
            int irRate = 0;
            // The first readWav succeeded, so error is still empty here and the same test tells a
            // wrong rate from a failed read.
            if (!readWav(argv[6], ir, irRate, error) || irRate != 48000)
            {
                std::fprintf(stderr, "%s: %s\n", argv[6], error.empty() ? "not 48 kHz" : error.c_str());
                return 1;
            }
            amp.setCabinet(std::move(ir));
        }
        return writeWavFloat(argv[5], amp.render(in), 48000) ? 0 : 1;
    }
    // Reached by an unknown command and by a known one with too few arguments, such as render
    // without an output path.
    return usage();
}
