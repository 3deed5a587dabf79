/*
 * Runs a private X server as a child process for the whole test program and shares one client
 * connection to it. A global gtest environment starts the server and opens the display before the
 * tests, then closes the connection before stopping the server. The server's pid, the connection
 * and the skip reason are file-level state. A test has to find the display non-null before it asks
 * for a host window, since that call uses the connection directly.
 */
#include "xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

pid_t g_server = 0;
Display* g_display = nullptr;
std::string g_skip;

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!xvfb_start(g_skip)) return;
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) g_skip = "cannot connect to Xvfb";
  }
  void TearDown() override {
    if (g_display != nullptr) XCloseDisplay(g_display);
    g_display = nullptr;
    xvfb_stop();
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

_XDisplay* xvfb_display() { return g_display; }
const std::string& xvfb_skip_reason() { return g_skip; }

unsigned long xvfb_host_window() {
  const int screen = DefaultScreen(g_display);
  const Window root = RootWindow(g_display, screen);
  const unsigned long black = BlackPixel(g_display, screen);
  Window w = XCreateSimpleWindow(g_display, root, 0, 0, 700, 450, 0, black, black);
  XMapWindow(g_display, w);
  // Waits until the server has handled the create and map requests, so the returned id already
  // names a window for other connections.
  XSync(g_display, False);
  return w;
}

bool xvfb_start(std::string& reason) {
  int fds[2];
  if (pipe(fds) != 0) {
    reason = "no pipe";
    return false;
  }
  const std::string fd_text = std::to_string(fds[1]);
  char a0[] = "Xvfb", a1[] = "-displayfd", a3[] = "-screen", a4[] = "0", a5[] = "1024x768x24", a6[] = "-nolisten",
       a7[] = "tcp";
  std::string fd_arg = fd_text;
  char* argv[] = {a0, a1, fd_arg.data(), a3, a4, a5, a6, a7, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&g_server, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child now holds the write end. If the parent kept its copy open, a server that exits early
  // would give no end of file and the poll below would run to its 20-second limit.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    g_server = 0;
    reason = "Xvfb is not installed";
    return false;
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    xvfb_stop();
    reason = "Xvfb did not start";
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

void xvfb_stop() {
  if (g_server <= 0) return;
  kill(g_server, SIGTERM);
  // Reaps the child so that no zombie stays behind; the zeroed pid then makes a second stop return
  // at once.
  waitpid(g_server, nullptr, 0);
  g_server = 0;
}
