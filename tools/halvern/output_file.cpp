/*
 * Writes either straight into an existing stream or into a temporary file that takes the target's
 * name only at commit, so a failed write leaves the old file as it was. output_file_open picks the
 * route; the temporary file has no name at all where the system allows that, and a hidden one
 * beside the target otherwise. The order is open, any number of writes, then commit; discard,
 * which the destructor also runs, removes a hidden file that was not committed. Hidden names are
 * also entered in a process-wide table, which the signal handler reads.
 */
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Hidden names in use, removed if the user interrupts the process. Plain buffers, because
// the signal handler may use nothing else; a batch of renders holds one per worker.
constexpr int kPendingSlots = 256;
constexpr size_t kPendingLen = 4096;
char g_pending[kPendingSlots][kPendingLen];
// Two flags per slot: claimed reserves the buffer for one thread, and used tells the handler that
// the path in it is complete.
std::atomic<bool> g_pending_used[kPendingSlots];
std::atomic<bool> g_pending_claimed[kPendingSlots];
std::atomic<bool> g_handler_set{false};

extern "C" void remove_pending_and_exit(int sig) {
  for (int i = 0; i < kPendingSlots; ++i)
    if (g_pending_used[i].load()) unlink(g_pending[i]);
  // _exit runs no destructors and flushes no streams. The status follows the shell's convention:
  // SIGINT, signal 2, gives 130.
  _exit(128 + sig);
}

// Returns the slot, or -1 when the path is too long or the table is full. The callers carry on
// with -1, and an interrupt then leaves that hidden file behind.
int watch_pending(const std::string& path) {
  if (path.size() >= kPendingLen) return -1;
  // The exchange lets one thread alone install the handlers, at the first hidden name; a process
  // that never needs one keeps its signal handling unchanged.
  if (!g_handler_set.exchange(true)) {
    struct sigaction sa{};
    sa.sa_handler = remove_pending_and_exit;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  }
  for (int i = 0; i < kPendingSlots; ++i) {
    if (g_pending_claimed[i].exchange(true)) continue;
    std::memcpy(g_pending[i], path.c_str(), path.size() + 1);
    // Set only after the copy, or the handler could unlink a half-written path.
    g_pending_used[i].store(true);
    return i;
  }
  return -1;
}

void forget_pending(int& slot) {
  if (slot < 0) return;
  // Cleared while the slot is still claimed. In the other order a new owner could be filling the
  // buffer while the handler still took it as complete.
  g_pending_used[slot].store(false);
  g_pending_claimed[slot].store(false);
  slot = -1;
}

// "out.wav" gives ".", "/out.wav" gives "/" and "a/b/out.wav" gives "a/b".
std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links on the last part of the name, as open() would; a dangling link
// gives the path the new file will have.
bool follow_links(const std::string& path, std::string& target, int& err) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    // A failed lstat also ends the search with success, since a name that does not exist yet is
    // the one to create; any other trouble shows when the file is opened.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buf[4096];
    ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      err = errno;
      return false;
    }
    std::string next(buf, static_cast<size_t>(n));
    // A relative link counts from the folder that holds it: /a/x pointing to b/y leads to /a/b/y.
    target = next.front() == '/' ? next : folder_of(target) + "/" + next;
  }
  err = ELOOP;
  return false;
}

// Whether the name leads, link by link, to an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N): that is a stream the caller has opened, to be written as it is.
bool names_descriptor(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    // Tested before the link is read, because following a descriptor's own link would lead on to
    // the file behind it and lose the match.
    if (at.rfind("/dev/fd/", 0) == 0 || (at.rfind("/proc/", 0) == 0 && at.find("/fd/") != std::string::npos)) return true;
    char buf[4096];
    ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    std::string next(buf, static_cast<size_t>(n));
    at = next.front() == '/' ? next : folder_of(at) + "/" + next;
  }
  return false;
}

// A short name beside the target that nothing uses yet, so a long target name still fits.
std::string hidden_name(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  // Process id, clock and counter are mixed to make clashes between processes and threads
  // unlikely. They are not ruled out, so the callers create the name exclusively and try another
  // if it is taken.
  unsigned long long seed = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ull ^
                            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            (static_cast<unsigned long long>(counter.fetch_add(1)) << 40);
  char name[32];
  std::snprintf(name, sizeof name, ".halvern-%012llx", seed & 0xFFFFFFFFFFFFull);
  return folder + "/" + name;
}

int connect_socket(const std::string& path) {
  sockaddr_un addr{};
  // The equal case is refused too, since the terminator needs a byte in sun_path.
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // close may change errno, so the reason connect failed is kept for the caller's message.
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool open_direct(OutputFile& out, const struct stat& st, std::string& error) {
  out.direct = true;
  out.fd = S_ISSOCK(st.st_mode) ? connect_socket(out.target) : open(out.target.c_str(), O_WRONLY | O_CLOEXEC);
  if (out.fd < 0) {
    error = output_error(out.path, errno);
    return false;
  }
  // lseek fails on pipes and sockets, which tells whether the writer may go back in the output.
  out.seekable = lseek(out.fd, 0, SEEK_CUR) >= 0;
  return true;
}

bool open_replacement(OutputFile& out, std::string& error) {
  const std::string folder = folder_of(out.target);
  const mode_t mode = out.keep_mode ? out.mode : 0666;
  out.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // name_unnamed reaches the file through /proc/self/fd, so without that folder the unnamed route
  // is given up even though the open succeeded.
  if (out.fd >= 0 && access("/proc/self/fd", X_OK) == 0) {
    out.unnamed = true;
  } else {
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
      out.temp_path = hidden_name(folder);
      out.fd = open(out.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      // O_EXCL reports a taken name as EEXIST, the one error that another name can cure.
      if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
      // Saved first, because the stat below may overwrite errno.
      int e = errno;
      out.temp_path.clear();
      struct stat st{};
      error = stat(folder.c_str(), &st) != 0 ? "cannot write " + out.path + ": the folder " + folder + " does not exist"
                                             : output_error(out.path, e);
      return false;
    }
    out.pending_slot = watch_pending(out.temp_path);
  }
  if (out.keep_mode) {
    // The umask has cut the bits at creation; the old file's own bits are what it had.
    if (fchmod(out.fd, out.mode) != 0) {}
    // Giving a file to another user needs privilege, so a refusal is let pass and the output is
    // still written.
    if (fchown(out.fd, out.uid, out.gid) != 0) {}
  }
  return true;
}

// Names the unnamed file: a new target directly (nothing else ever appears), an existing
// one through a hidden name beside it that is then renamed over it. `placed` tells which.
bool name_unnamed(OutputFile& out, bool& placed, int& err) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out.fd);
  // linkat does not replace an existing name. If another process has created the target meanwhile,
  // this fails and the hidden name below is used instead.
  placed = !out.keep_mode && linkat(AT_FDCWD, proc, AT_FDCWD, out.target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (placed) return true;
  const std::string folder = folder_of(out.target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = hidden_name(folder);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      out.temp_path = name;
      out.pending_slot = watch_pending(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  err = errno;
  return false;
}

}  // namespace

std::string plain_reason(int err) {
  const char* why = nullptr;
  switch (err) {
    case ENOSPC: why = "no space is left on the device (the disk is full)"; break;
    case EDQUOT: why = "the disk quota is used up"; break;
    case EACCES:
    case EPERM: why = "permission denied"; break;
    case EROFS: why = "the file system is read-only"; break;
    case ENOENT: why = "the folder does not exist"; break;
    case ENOTDIR: why = "a part of the path is not a folder"; break;
    case EISDIR: why = "it is a folder"; break;
    case ENAMETOOLONG: why = "the name is too long"; break;
    case ELOOP: why = "too many symbolic links"; break;
    case ENXIO: why = "nothing is reading from it"; break;
    case ECONNREFUSED: why = "nothing is listening on the socket"; break;
    case EPIPE: why = "the reader has gone away"; break;
    case EIO: why = "an input/output error"; break;
    default: break;
  }
  return why ? why : std::strerror(err);
}

// Makes the same choice as output_file_open without opening anything, so the two tests must stay
// in step. A missing path is no stream, as it will become a regular file.
bool output_is_stream(const std::string& path) {
  struct stat st{};
  if (path == "-") return true;
  if (stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || names_descriptor(path));
}

std::string output_error(const std::string& path, int err) { return "cannot write " + path + ": " + plain_reason(err); }

OutputFile::~OutputFile() { output_file_discard(*this); }

bool output_file_open(OutputFile& out, const std::string& path, std::string& error) {
  // Drops what an earlier use left, so one object can serve several outputs in turn.
  output_file_discard(out);
  out.direct = out.unnamed = out.keep_mode = false;
  out.seekable = true;
  out.path = path;
  if (path == "-") {
    out.target = path;
    out.direct = true;
    // Commit closes this duplicate, and the process's own stdout stays open.
    out.fd = dup(STDOUT_FILENO);
    if (out.fd < 0) {
      error = output_error("stdout", errno);
      return false;
    }
    out.seekable = lseek(out.fd, 0, SEEK_CUR) >= 0;
    return true;
  }
  if (path.empty()) {
    error = "cannot write a file without a name";
    return false;
  }
  // Devices, FIFOs and sockets are opened by the name given, which the kernel resolves
  // (also /dev/stdout and other links whose target is no path).
  struct stat st{};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = "cannot write " + path + ": it is a folder";
    return false;
  }
  if (exists && (!S_ISREG(st.st_mode) || names_descriptor(path))) {
    out.target = path;
    return open_direct(out, st, error);
  }
  int err = 0;
  if (!follow_links(path, out.target, err)) {
    error = output_error(path, err);
    return false;
  }
  if (exists) {
    // A file without write permission is one its owner protects; even the superuser, whom
    // the permission bits do not stop, leaves it alone.
    if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, out.target.c_str(), W_OK, AT_EACCESS) != 0) {
      error = (st.st_mode & 0222) == 0 || errno == EACCES ? "cannot write " + path + ": the file is read-only"
                                                         : output_error(path, errno);
      return false;
    }
    // Also records that the target existed, which makes name_unnamed go through a hidden name and
    // a rename.
    out.keep_mode = true;
    out.mode = st.st_mode & 0777;
    out.uid = st.st_uid;
    out.gid = st.st_gid;
  }
  return open_replacement(out, error);
}

bool output_file_write(OutputFile& out, const void* data, size_t size, std::string& error) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(out.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as an input/output error; otherwise this loop could run
    // forever.
    if (n <= 0) {
      error = output_error(out.path, n < 0 ? errno : EIO);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool output_file_commit(OutputFile& out, std::string& error) {
  if (out.fd < 0) {
    error = "cannot write " + out.path + ": it was not opened";
    return false;
  }
  if (out.direct) {
    int rc = close(out.fd);
    out.fd = -1;
    // On Linux the descriptor is gone even when close is interrupted, so EINTR counts as done.
    if (rc != 0 && errno != EINTR) {
      error = output_error(out.path, errno);
      return false;
    }
    return true;
  }
  int err = 0;
  bool placed = false;
  // The data goes to the disk before the name changes, so a crash after the rename should not
  // leave the target empty.
  bool ok = fsync(out.fd) == 0 || (err = errno, false);
  if (ok && out.unnamed) ok = name_unnamed(out, placed, err);
  if (ok && close(out.fd) != 0) ok = (err = errno, false);
  out.fd = -1;
  // rename swaps the name in one step: a reader finds the whole old file or the whole new one. A
  // file that name_unnamed placed directly needs no swap.
  if (ok && !placed && rename(out.temp_path.c_str(), out.target.c_str()) != 0) ok = (err = errno, false);
  if (!ok) {
    error = output_error(out.path, err);
    output_file_discard(out);
    return false;
  }
  forget_pending(out.pending_slot);
  out.temp_path.clear();
  return true;
}

// May be called repeatedly, since the descriptor and the path are reset. An unnamed file needs no
// unlink; the system frees it once its descriptor is closed.
void output_file_discard(OutputFile& out) {
  if (out.fd >= 0) close(out.fd);
  out.fd = -1;
  if (!out.temp_path.empty()) {
    // Removed before its slot is given up, so an interrupt in between still finds the name in the
    // table.
    unlink(out.temp_path.c_str());
    forget_pending(out.pending_slot);
    out.temp_path.clear();
  }
}
