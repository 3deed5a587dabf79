// Where a file that halvern writes goes, so that writing it never harms what it replaces:
//   - a name that is a symbolic link is followed (link after link) and its target replaced;
//   - an existing device, FIFO or socket is written directly, as other audio tools do, so
//     `-o /dev/null` is a sink and a FIFO's reader gets the stream; so is a name for an
//     open descriptor (/dev/stdout, /dev/fd/N), whatever it leads to;
//   - anything else is written into a new file with no name in the target's folder
//     (O_TMPFILE) that gets a name only when everything has been written: the target's
//     own when there is no file yet, else a short hidden one that is renamed over the
//     target. A killed process leaves nothing behind, and
//     an interrupted or failed write leaves the old file as it was. Where the file system
//     has no unnamed files, a short hidden name is used from the start and removed again
//     if the process is interrupted (SIGINT, SIGTERM, SIGHUP);
//   - a replaced file keeps its permission bits (and its owner and group where the user
//     may set them); a new file gets 0666 less the umask;
//   - a read-only file, a folder or a missing folder is refused with a message that names
//     the file and the reason in plain words.
// Not thread-safe for one OutputFile; separate ones may be used on separate threads.
#pragma once

#include <string>

#include <sys/types.h>

struct OutputFile {
  std::string path;       // as the user named it, for messages
  std::string target;     // the file that is written or replaced (symbolic links followed)
  int fd = -1;
  bool direct = false;    // written in place: a device, FIFO, socket or stdout
  bool seekable = true;   // false for pipes, FIFOs and sockets
  bool unnamed = false;   // an O_TMPFILE file, named only at commit
  std::string temp_path;  // the hidden name while it exists
  int pending_slot = -1;  // its place in the list the interrupt handler removes
  bool keep_mode = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // discards what was not committed
};

// Opens `path` for writing as described above; "-" is stdout. On failure returns false with
// `error` = "cannot write PATH: REASON".
bool output_file_open(OutputFile& out, const std::string& path, std::string& error);
// Whether output_file_open would write `path` directly, as a stream: "-", an existing
// device, FIFO or socket, or a name for an open descriptor.
bool output_is_stream(const std::string& path);
// Writes all of `size` bytes (short writes and interruptions are resumed).
bool output_file_write(OutputFile& out, const void* data, size_t size, std::string& error);
// Puts the written file in place of the target (a direct output is only flushed).
bool output_file_commit(OutputFile& out, std::string& error);
// Closes and removes what was written (a direct output is only closed).
void output_file_discard(OutputFile& out);
// The reason for errno `err` in plain words ("the disk is full").
std::string plain_reason(int err);
// "cannot write PATH: REASON".
std::string output_error(const std::string& path, int err);
