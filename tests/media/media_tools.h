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

// A 64x48 H.264 MP4 at a nominal 30 fps over 2.7 s with every tenth picture dropped (a variable
// frame rate): 73 pictures over 81 frame times, the last one at 80/30 s. Empty when ffmpeg failed.
std::filesystem::path droppedFramesVideo();

std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

// Frequency of a mono tone, counted from its rising zero crossings.
double zeroCrossingFrequency(const std::vector<float>& mono, int sampleRate);

}  // namespace korvel::testing
