#pragma once
// Strict RIFF/WAVE reader for impulse responses loaded as models: mono or stereo, 16/24/32-bit
// integer PCM or 32-bit IEEE float, plain or extensible; everything else is refused with the
// reason. Off the audio thread.

#include <filesystem>
#include <vector>

namespace nam
{
// Samples channel-major (all of channel 0, then channel 1); integers scaled to [-1, 1). The rate
// and channel count are written only on success. Throws std::runtime_error
// "Could not load WAV impulse response [<path>]: <reason>".
std::vector<float> read_wav_impulse_response(const std::filesystem::path& path, double& sample_rate_out,
                                             int& channels_out);

[[noreturn]] void raise_wav_error(const std::filesystem::path& path, const char* reason);
} // namespace nam
