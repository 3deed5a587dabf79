/*
 * Runs an external file chooser as a child process and hands back the one path it prints.
 * dialog_choose_path looks for a program on PATH, builds its argument vector and passes both to
 * run_for_line, which blocks the calling thread until the child's output has ended and the child
 * has exited. The caller's buffer is also the read buffer, so it holds partial data until the
 * result has been checked.
 */
#include "platform/x11/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/editor_window.h"

extern char** environ;

namespace {

// Room for a program's full path and for the start folder.
constexpr size_t kDialogPathLen = 4096;
constexpr const char* kSaveTitle = "Save Patch file";
constexpr const char* kLoadTitle = "Load Patch file";

// Adds ".bin" to a save name whose last component has no extension, as the Windows dialog's
// default extension does; a name that would not fit stays as chosen.
void add_default_extension(char* path, size_t capacity) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  // Only the last component counts: "a.b/lead" becomes "a.b/lead.bin", "lead.v2" stays as it is,
  // and a path ending in '/' is left alone.
  if (*base == 0 || std::strchr(base, '.') != nullptr) return;
  const size_t n = std::strlen(path);
  // The 5 bytes are the four characters of ".bin" and the terminator.
  if (n + 5 <= capacity) std::memcpy(path + n, ".bin", 5);
}

}  // namespace

bool find_on_path(const char* name, char* out, size_t capacity) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name == nullptr || *name == 0) return false;
  while (*path != 0) {
    const char* end = std::strchr(path, ':');
    const size_t dir_len = end != nullptr ? static_cast<size_t>(end - path) : std::strlen(path);
    // Empty PATH entries, which by convention mean the current folder, are skipped.
    if (dir_len > 0) {
      const int n = std::snprintf(out, capacity, "%.*s/%s", static_cast<int>(dir_len), path, name);
      // snprintf returns the length it wanted to write, so n ≥ capacity means a cut path, which
      // must not be tested.
      if (n > 0 && static_cast<size_t>(n) < capacity && access(out, X_OK) == 0) return true;
    }
    if (end == nullptr) break;
    path = end + 1;
  }
  if (capacity > 0) out[0] = 0;
  return false;
}

bool run_for_line(const char* program, char* const argv[], char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = 0;
  int fds[2];
  // O_CLOEXEC closes both pipe ends in the child when the program starts; the duplicate made as
  // descriptor 1 does not carry the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop would never see end of file.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  // Read everything, so the dialog never blocks on a full pipe; past the buffer the rest is
  // only counted, and a path that does not fit is refused rather than cut.
  size_t used = 0;
  bool overflow = false;
  char scrap[512];
  for (;;) {
    // capacity bytes may hold the path and its line end; the terminator replaces the latter.
    char* dst = used < capacity ? out + used : scrap;
    const size_t room = used < capacity ? capacity - used : sizeof scrap;
    const ssize_t got = read(fds[0], dst, room);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (dst == scrap) overflow = true;
    else used += static_cast<size_t>(got);
  }
  close(fds[0]);
  int status = 0;
  pid_t waited;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  // ECHILD means the child was already reaped elsewhere in the process or SIGCHLD is ignored; its
  // status is lost, so the output alone decides.
  const bool exited_ok = waited == pid ? (WIFEXITED(status) && WEXITSTATUS(status) == 0) : errno == ECHILD;
  if (used > 0 && out[used - 1] == '\n') --used;
  // With capacity 8, a 7-character path and its line end fill the buffer and pass, while 8
  // characters without a line end leave no room for the terminator.
  if (used >= capacity) overflow = true;
  out[overflow ? 0 : used] = 0;
  if (!exited_ok || overflow || used == 0 || std::memchr(out, '\n', used) != nullptr) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool dialog_choose_path(bool save, const char* folder, char* path, size_t capacity) {
  char program[kDialogPathLen];
  const char* dir = folder != nullptr ? folder : "";
  if (find_on_path("zenity", program, sizeof program)) {
    char start[kDialogPathLen + 16];
    std::snprintf(start, sizeof start, "--filename=%s", dir);
    char title[64];
    std::snprintf(title, sizeof title, "--title=%s", save ? kSaveTitle : kLoadTitle);
    char a0[] = "zenity", a1[] = "--file-selection", a3[] = "--save", a4[] = "--confirm-overwrite";
    char filter[] = "--file-filter=Patch file(*.bin) | *.bin";
    char* save_argv[] = {a0, a1, title, a3, a4, filter, start, nullptr};
    char* load_argv[] = {a0, a1, title, filter, start, nullptr};
    // A cancelled or failed zenity ends the request here; kdialog is tried only when zenity is not
    // found.
    if (!run_for_line(program, save ? save_argv : load_argv, path, capacity)) return false;
  } else if (find_on_path("kdialog", program, sizeof program)) {
    char start[kDialogPathLen];
    std::snprintf(start, sizeof start, "%s", *dir != 0 ? dir : ".");
    char a0[] = "kdialog", a1[] = "--title", a3[] = "--getsavefilename", a4[] = "--getopenfilename";
    char title[32];
    std::snprintf(title, sizeof title, "%s", save ? kSaveTitle : kLoadTitle);
    char filter[] = "*.bin|Patch file(*.bin)";
    char* argv[] = {a0, a1, title, save ? a3 : a4, start, filter, nullptr};
    if (!run_for_line(program, argv, path, capacity)) return false;
  } else {
    return false;
  }
  if (save) add_default_extension(path, capacity);
  return true;
}

bool editor_window_choose_path(void*, const char* start_folder, bool save, char* path, size_t capacity) {
  return dialog_choose_path(save, start_folder, path, capacity);
}
