/*
 * Loads a song or a patch wholly into memory under a byte limit, then checks and converts it. Both
 * loaders ask read_file_bytes for one byte more than they accept, so an oversize file betrays
 * itself by its length without being read to the end. A failure returns false and leaves a message
 * in error.
 */
#include "input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool read_file_bytes(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error) {
  errno = 0;
  const bool from_stdin = path == "-";
  // The duplicate gives FileCloser a descriptor of its own to close, so the process's stdin stays
  // open.
  File f(from_stdin ? fdopen(dup(STDIN_FILENO), "rb") : std::fopen(path.c_str(), "rb"));
  const std::string name = from_stdin ? "stdin" : path;
  if (!f) {
    error = "cannot read " + name + ": " + (errno == ENOENT ? std::string("there is no such file") : std::strerror(errno));
    return false;
  }
  // In pieces, so that memory follows the file's real size and never passes the limit.
  constexpr size_t kPiece = 64 * 1024;
  out.clear();
  while (out.size() < limit) {
    size_t want = std::min(kPiece, limit - out.size());
    size_t had = out.size();
    out.resize(had + want);
    size_t got = std::fread(out.data() + had, 1, want, f.get());
    out.resize(had + got);
    // A short count means end of file or a read error; ferror below tells the two apart.
    if (got < want) break;
  }
  if (std::ferror(f.get())) {
    error = "cannot read " + name + ": " + (errno == EISDIR ? std::string("it is a folder") : std::strerror(errno ? errno : EIO));
    return false;
  }
  return true;
}

bool read_song_file(const std::string& path, SmfSong& song, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!read_file_bytes(path, kMaxSongFileBytes + 1, bytes, error)) return false;
  if (bytes.size() > static_cast<size_t>(kMaxSongFileBytes)) {
    error = path + ": the file is larger than 64 MiB; that is no MIDI song";
    return false;
  }
  SmfResult r = smf_parse(bytes.data(), bytes.size(), song);
  if (r.status == SmfStatus::ok) return true;
  error = (path == "-" ? std::string("stdin") : path) + ": " + smf_status_text(r.status);
  if (r.status != SmfStatus::not_smf && r.status != SmfStatus::format2)
    error += " (at byte " + std::to_string(r.offset) + ")";
  return false;
}

bool read_patch_file(const std::string& path, Patch& patch, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!read_file_bytes(path, kPatchSize + 1, bytes, error)) return false;
  if (bytes.size() != static_cast<size_t>(kPatchSize)) {
    error = path + ": not a Halvern patch file (a patch file is exactly 312 bytes)";
    return false;
  }
  // The length check must come before this copy, which takes sizeof patch bytes unconditionally.
  // The caller's patch is overwritten even if its header is then refused, so it counts only when
  // true is returned.
  std::memcpy(&patch, bytes.data(), sizeof patch);
  if (!patch_header_ok(patch, PatchSource::patch_file)) {
    error = path + ": not a Halvern patch file (its header does not match)";
    return false;
  }
  patch.version = kPatchVersion;
  return true;
}
