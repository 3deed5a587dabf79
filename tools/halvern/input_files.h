// The files a render reads: the MIDI song and an optional patch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi_file/smf_reader.h"
#include "patch/patch.h"

// MIDI files larger than this are refused before they are read; real songs are far smaller.
inline constexpr long kMaxSongFileBytes = 64L << 20;

// Reads at most `limit` bytes of a file ("-" is stdin); `out` holds what arrived.
bool read_file_bytes(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error);

// Reads and parses a Standard MIDI File ("-" is stdin). On failure `error` says what is wrong with it.
bool read_song_file(const std::string& path, SmfSong& song, std::string& error);

// Reads a patch file the way the plug-in's own loader does: at most 313 bytes, taken only
// when exactly 312 arrived and the header passes the patch-file rule. A version-1 record is
// handed on with version 2, because host state takes only version 2 and the two versions
// share one layout.
bool read_patch_file(const std::string& path, Patch& patch, std::string& error);
