// Runs the built halvern tool as a user would, and reads what it wrote.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int status;         // exit status, or 128 + signal
  std::string out;    // what it printed on stdout
  std::string err;    // what it printed on stderr
};

// Runs HALVERN_TOOL with the arguments, stdin empty, stdout and stderr captured.
ToolRun run_halvern(const std::vector<std::string>& args);

struct Audio {
  int rate = 0;
  int channels = 0;
  int format = 0;              // libsndfile's format word
  std::vector<float> samples;  // interleaved
  long long frames() const { return channels ? static_cast<long long>(samples.size()) / channels : 0; }
};

// Reads a sound file; false when libsndfile cannot open it.
bool read_audio(const std::string& path, Audio& audio);

// A fresh empty folder for one test, removed by the fixture that owns it.
std::string make_temp_folder();
void remove_folder(const std::string& path);

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> read_bytes(const std::string& path);
// Names of the entries in a folder.
std::vector<std::string> folder_entries(const std::string& path);
