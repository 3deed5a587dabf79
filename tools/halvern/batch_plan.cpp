/*
 * Turns song arguments into a flat list of paths, replacing each folder by the song files directly
 * inside it, and builds output names by putting a song's stem into a pattern.
 */
#include "batch_plan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli_words.h"

namespace fs = std::filesystem;

namespace {

bool is_song_name(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mid" || ext == ".midi" || ext == ".smf";
}

std::string song_stem(const std::string& song) { return song == "-" ? "stdin" : fs::path(song).stem().string(); }

}  // namespace

std::vector<std::string> expand_songs(const std::vector<std::string>& args) {
  std::vector<std::string> songs;
  for (const std::string& a : args) {
    std::error_code ec;
    if (a == "-" || !fs::is_directory(a, ec)) {
      songs.push_back(a);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(a, ec))
      if (is_song_name(e.path()) && !fs::is_directory(e.path(), ec)) found.push_back(e.path().string());
    if (found.empty()) fail("the folder " + a + " holds no MIDI files (.mid, .midi or .smf)");
    // Directory iteration has no defined order. Sorting each folder by itself leaves the order of
    // the arguments intact.
    std::sort(found.begin(), found.end());
    songs.insert(songs.end(), found.begin(), found.end());
  }
  return songs;
}

// With "{name}-{name}.wav" the song "a/take.mid" gives "take-take.wav". The search resumes behind
// the inserted stem, so a stem that itself contains "{name}" cannot make the loop run forever.
std::string apply_pattern(const std::string& pattern, const std::string& song) {
  std::string out = pattern;
  for (size_t at = out.find("{name}"); at != std::string::npos; at = out.find("{name}", at))
    out.replace(at, 6, song_stem(song)), at += song_stem(song).size();
  return out;
}
