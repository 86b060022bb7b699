#pragma once

#include <string>
#include <vector>

namespace virn::refamp
{

// Mono WAV files for the generators: 32-bit float written; 16-, 24-bit PCM and 32-bit float
// read (the first channel of a multi-channel file). Reading refuses files whose chunk sizes
// run past the end or that claim more than 30 minutes of audio.
bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sampleRate);
bool readWav(const std::string& path, std::vector<float>& samples, int& sampleRate, std::string& error);

} // namespace virn::refamp
