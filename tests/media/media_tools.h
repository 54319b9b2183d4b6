#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::testing {

// Runs a command-line tool (ffmpeg, assimp) with an argument vector, no shell, its standard
// output discarded; true when it exited with status 0.
bool runTool(const std::vector<std::string>& arguments);

// Runs the ffmpeg command quietly with these arguments, overwriting its output.
bool runFfmpeg(const std::vector<std::string>& arguments);

// A media file made by the ffmpeg command with `arguments` (its output file left out), kept
// under the build folder (a temporary folder without one) so that the test processes of a run
// make it once. Empty when ffmpeg failed.
std::filesystem::path madeWithFfmpeg(const std::string& name,
                                     const std::vector<std::string>& arguments);

std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

// Frequency of a mono tone, counted from its rising zero crossings.
double zeroCrossingFrequency(const std::vector<float>& mono, int sampleRate);

}  // namespace korvel::testing
