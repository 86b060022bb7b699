// Runs a capture (.nam) or an impulse response (.wav) over an audio file and writes the result
// as a 32-bit float WAV file at the input's sample rate:
//
//     nam_run <model.nam | ir.wav> <input audio> <output.wav> [block size, default 512]
//
// A mono model takes the input's first channel; a model with more inputs than the file has
// gets the file's last channel repeated. Prints what it ran and the real-time factor.
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dsp/analysis/AudioFileRead.h"
#include "model/loader.h"
#include "storage/PlainFile.h"

namespace
{
int fail(const std::string& message)
{
    std::cerr << "nam_run: " << message << std::endl;
    return 1;
}

void usage()
{
    std::cout << "usage: nam_run <model.nam | ir.wav> <input audio> <output.wav> [block size, default 512]\n"
                 "Runs the model over the input at the input's sample rate and writes a 32-bit float WAV file.\n";
}
} // namespace

// The input and the output are held whole: an hour at a high rate asks for gigabytes, and a
// machine without them gets a message, not an abort.
int main(int argc, char** argv)
try
{
    if (argc < 4 || argc > 5)
    {
        usage();
        return argc == 1 ? 0 : 2;
    }
    const std::string model_path = argv[1];
    const juce::File input_file =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[2]));
    const juce::File output_file =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[3]));
    int block = 512;
    if (argc == 5)
    {
        char* end = nullptr;
        const long value = std::strtol(argv[4], &end, 10);
        if (end == argv[4] || *end != '\0' || value < 1 || value > 1 << 20)
            return fail("block size must be a whole number from 1 to 1048576");
        block = static_cast<int>(value);
    }

    std::unique_ptr<nam::DSP> model;
    try
    {
        model = nam::load_model_file(model_path, nam::kLoadFlagOverrideWarmUpDefault);
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }

    // The program's own reader, which checks the file's structure before the framework's
    // readers see it and reads its samples within bounds.
    virn::AudioFileLimits limits;
    limits.maxSeconds = 3600.0;
    limits.channels = 2;
    auto content = virn::readAudioFile(input_file, limits);
    if (content.fault != virn::AudioFileFault::none)
        return fail("cannot read audio file " + input_file.getFullPathName().toStdString() + ": "
                    + content.problem.toStdString());
    const double rate = content.sampleRate;
    auto& input = content.audio;
    const int frames = input.getNumSamples();
    const int file_channels = input.getNumChannels();

    const int in_channels = model->get_in_channels();
    const int out_channels = model->get_out_channels();
    juce::AudioBuffer<float> output(out_channels, frames);
    output.clear();

    try
    {
        model->reset_and_warm_up(rate, block);
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }

    std::vector<float*> in_ptrs(static_cast<size_t>(in_channels));
    std::vector<float*> out_ptrs(static_cast<size_t>(out_channels));
    const auto start = std::chrono::steady_clock::now();
    try
    {
        for (int pos = 0; pos < frames; pos += block)
        {
            const int n = std::min(block, frames - pos);
            for (int c = 0; c < in_channels; ++c)
                in_ptrs[static_cast<size_t>(c)] = input.getWritePointer(std::min(c, file_channels - 1)) + pos;
            for (int c = 0; c < out_channels; ++c)
                out_ptrs[static_cast<size_t>(c)] = output.getWritePointer(c) + pos;
            model->process(in_ptrs.data(), out_ptrs.data(), n);
        }
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Written beside the target and moved into place only once every byte is on the disk, so a
    // failure leaves an earlier file as it was and no half file; a folder, a pipe or a device
    // (/dev/null for a root user) is never replaced.
    if (output_file.isDirectory())
        return fail("cannot write " + output_file.getFullPathName().toStdString() + ": it is a folder");
    if (output_file.exists() && !virn::isPlainFile(output_file))
        return fail("cannot write " + output_file.getFullPathName().toStdString() + ": it is a pipe or a device");
    juce::TemporaryFile temp(output_file);
    juce::int64 file_bytes = 0;
    {
        std::unique_ptr<juce::OutputStream> stream(temp.getFile().createOutputStream());
        if (stream == nullptr)
            return fail("cannot write " + output_file.getFullPathName().toStdString());
        auto* const written = stream.get();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(out_channels), 32, {}, 0));
        if (writer == nullptr)
            return fail("cannot write " + output_file.getFullPathName().toStdString());
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(output, 0, frames) || !writer->flush())
            return fail("writing " + output_file.getFullPathName().toStdString() + " failed");
        file_bytes = written->getPosition();
    }
    // A full disk cuts the last buffer short without an error: only the length shows it.
    if (temp.getFile().getSize() != file_bytes || !temp.overwriteTargetFileWithTemporary())
        return fail("writing " + output_file.getFullPathName().toStdString() + " failed");

    const double audio_seconds = frames / rate;
    std::printf("model: %s (%d in, %d out, trained at %g Hz)\n", model_path.c_str(), in_channels, out_channels,
                model->get_expected_sample_rate());
    std::printf("input: %d frames at %g Hz, block %d\n", frames, rate, block);
    std::printf("processing: %.6f s for %.6f s of audio, real-time factor %.4f (%.1fx faster than real time)\n",
                seconds, audio_seconds, audio_seconds > 0 ? seconds / audio_seconds : 0.0,
                seconds > 0 ? audio_seconds / seconds : 0.0);
    return 0;
}
catch (const std::bad_alloc&)
{
    return fail("not enough memory for this input: make it shorter");
}
