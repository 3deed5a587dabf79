// Runs the built halvern tool as a user would, and reads what it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int status;         // exit status, or 128 + signal
  std::string out;    // what it printed on stdout
  std::string err;    // what it printed on stderr
};

// How the tool is started: its stdin (a file, empty when none), its working folder, extra
// environment variables ("NAME=value"), and a signal sent to it after `kill_after_ms`.
struct RunSetting {
  std::string stdin_path;
  std::string cwd;
  std::vector<std::string> env;
  int kill_after_ms = -1;
  int kill_signal = 9;
};

inline RunSetting with_env(std::vector<std::string> env) {
  RunSetting s;
  s.env = std::move(env);
  return s;
}
inline RunSetting with_stdin(std::string path) {
  RunSetting s;
  s.stdin_path = std::move(path);
  return s;
}
inline RunSetting with_cwd(std::string cwd) {
  RunSetting s;
  s.cwd = std::move(cwd);
  return s;
}
inline RunSetting killed_after(int ms, int sig) {
  RunSetting s;
  s.kill_after_ms = ms;
  s.kill_signal = sig;
  return s;
}

// Runs HALVERN_TOOL with the arguments, stdout and stderr captured.
ToolRun run_halvern(const std::vector<std::string>& args, const RunSetting& setting = {});
// Runs any program the same way (argv[0] is its path).
ToolRun run_program(const std::vector<std::string>& argv, const RunSetting& setting = {});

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
