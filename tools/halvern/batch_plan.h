// Which songs a render takes and where each one goes: folders stand for the song files in
// them (.mid, .midi, .smf, in name order), "-" for stdin, and an output folder with a
// naming pattern gives each song its file.
#pragma once

#include <string>
#include <vector>

// One song and the file it goes to.
struct Job {
  std::string song, output;
};

// The songs named by the arguments; a folder without songs is an error (status 1).
std::vector<std::string> expand_songs(const std::vector<std::string>& args);

// The pattern with "{name}" replaced by the song's file name without its extension
// ("stdin" for "-").
std::string apply_pattern(const std::string& pattern, const std::string& song);
