/*
 * Starts a program in a child process with a chosen environment, stdin and working folder, and
 * hands back its exit status and what it printed. The tool's own runs only put its path in front
 * and then take the general route: output goes to files in a temporary folder, which are read
 * after the child ends and then removed. Files, unlike pipes, cannot fill up and stall the child
 * while the parent waits. The remaining helpers decode audio and handle files for the tests.
 */
#include "tool_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

extern char** environ;

namespace {

// A file that cannot be opened reads as an empty string, so a child that failed to start yields
// empty output.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ToolRun run_halvern(const std::vector<std::string>& args, const RunSetting& setting) {
  std::vector<std::string> argv = {HALVERN_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, setting);
}

ToolRun run_program(const std::vector<std::string>& args, const RunSetting& setting) {
  std::string dir = make_temp_folder();
  std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
  std::vector<std::string> argv_s = args;
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  // The comparison runs through the equals sign: an override "LV2_PATH=/x" matches 9 characters
  // and drops the inherited LV2_PATH, but not a longer name that starts alike. Leaving both
  // entries in would make the value found depend on the lookup.
  auto overridden = [&](const std::string& entry) {
    for (const std::string& e : setting.env)
      if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env_s.push_back(*e);
  env_s.insert(env_s.end(), setting.env.begin(), setting.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = setting.stdin_path.empty() ? "/dev/null" : setting.stdin_path;
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added, so a relative stdin path is resolved before the folder
  // changes.
  if (!setting.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setting.cwd.c_str());
  pid_t pid = 0;
  ToolRun run{-1, "", ""};
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    // A child that has already ended stays a zombie until waitpid, so its pid cannot have passed
    // to another process when the signal goes out.
    if (setting.kill_after_ms >= 0) {
      usleep(static_cast<useconds_t>(setting.kill_after_ms) * 1000);
      kill(pid, setting.kill_signal);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by signal 9 gives 137, as a shell would report it.
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  remove_folder(dir);
  return run;
}

bool read_audio(const std::string& path, Audio& audio) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.format = info.format;
  // In pieces: a stream's header may not know its length.
  audio.samples.clear();
  std::vector<float> piece(4096 * static_cast<size_t>(info.channels));
  // The count is in frames, so 4096 stereo frames add 8192 floats.
  for (sf_count_t got; (got = sf_readf_float(f, piece.data(), 4096)) > 0;)
    audio.samples.insert(audio.samples.end(), piece.begin(), piece.begin() + got * info.channels);
  sf_close(f);
  return true;
}

std::string make_temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "halvern-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

void remove_folder(const std::string& path) {
  // Errors land in ec instead of being thrown, which matters because the fixture calls this from
  // its destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> read_bytes(const std::string& path) {
  std::string s = slurp(path);
  return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
  return names;
}
