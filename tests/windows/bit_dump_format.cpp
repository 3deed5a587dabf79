/*
 * Writes named sections of 32-bit values to a binary file, and compares two such files pair by
 * pair. The typed writers funnel into one routine that stops writing after the first failure,
 * which is reported when the file is closed. The comparison loads both files whole, matches
 * sections by position and judges them by raw bits. Arithmetic differences are worked out only for
 * the report and never decide the result.
 */
#include "bit_dump_format.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr char kMagic[8] = {'H', 'V', 'B', 'I', 'T', 'S', '1', '\n'};
constexpr uint32_t kFloat = 0;
constexpr uint32_t kText = 2;

// Values stay as raw bits whatever their kind, so NaNs compare equal when their patterns match,
// and 0.0 differs from -0.0.
struct Section {
  std::string name;
  uint32_t kind = 0;
  std::vector<uint32_t> bits;
};

bool read_u32(std::FILE* f, uint32_t& v) { return std::fread(&v, 4, 1, f) == 1; }

// Reads a whole dump; false for a missing, foreign or cut file.
bool read_dump(const char* path, std::vector<Section>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char magic[8];
  bool ok = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, kMagic, 8) == 0;
  uint32_t len = 0;
  // The normal way out is failing to read another name length at the end of the file, which leaves
  // ok true.
  while (ok && read_u32(f, len)) {
    Section s;
    uint32_t count = 0;
    // Lengths are bounded before anything is resized, so a corrupt header cannot ask for huge
    // memory. The count limit below, 2^28 values, is 1 GiB.
    if (len > 4096) { ok = false; break; }
    s.name.resize(len);
    ok = std::fread(s.name.data(), 1, len, f) == len && read_u32(f, s.kind) && read_u32(f, count) &&
         count <= (1u << 28);
    if (!ok) break;
    s.bits.resize(count);
    ok = std::fread(s.bits.data(), 4, count, f) == count;
    if (ok) out.push_back(std::move(s));
  }
  std::fclose(f);
  return ok;
}

float as_float(uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

}  // namespace

bool BitDumpWriter::open(const char* path) {
  // Binary mode matters on Windows, where text mode would expand each 0x0A byte, even inside a
  // float, to two bytes.
  file_ = std::fopen(path, "wb");
  ok_ = file_ && std::fwrite(kMagic, 1, 8, file_) == 8;
  return ok_;
}

void BitDumpWriter::section(const std::string& name, uint32_t kind, const void* v, int32_t count) {
  if (!file_ || count < 0) return;
  uint32_t head[1] = {static_cast<uint32_t>(name.size())};
  uint32_t tail[2] = {kind, static_cast<uint32_t>(count)};
  // Once ok_ is false the chain short-circuits, so nothing is appended after a failed write.
  ok_ = ok_ && std::fwrite(head, 4, 1, file_) == 1 && std::fwrite(name.data(), 1, name.size(), file_) == name.size() &&
        std::fwrite(tail, 4, 2, file_) == 2 &&
        std::fwrite(v, 4, static_cast<size_t>(count), file_) == static_cast<size_t>(count);
}

void BitDumpWriter::floats(const std::string& name, const float* v, int32_t count) { section(name, kFloat, v, count); }

void BitDumpWriter::ints(const std::string& name, const int32_t* v, int32_t count) { section(name, 1, v, count); }

// The size is rounded up to whole values: 5 bytes take (5 + 3) / 4 = 2 values, the last 3 bytes
// zero. The exact byte length is not stored.
void BitDumpWriter::text(const std::string& name, const std::string& t) {
  std::vector<uint32_t> packed((t.size() + 3) / 4, 0);
  if (!t.empty()) std::memcpy(packed.data(), t.data(), t.size());
  section(name, kText, packed.data(), static_cast<int32_t>(packed.size()));
}

// Buffered data may reach the disk only in fclose, so its result counts too. Without an open file,
// as on a second call, the answer is false.
bool BitDumpWriter::close() {
  if (!file_) return false;
  bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok_ && closed;
}

// Returns 2 when either file cannot be read, and 1 when sections differ or every sound section is
// silent.
int bit_dump_compare(const char* a, const char* b) {
  std::vector<Section> sa, sb;
  if (!read_dump(a, sa)) {
    std::printf("cannot read %s\n", a);
    return 2;
  }
  if (!read_dump(b, sb)) {
    std::printf("cannot read %s\n", b);
    return 2;
  }
  size_t values = 0, differing_sections = 0;
  if (sa.size() != sb.size()) {
    std::printf("section counts differ: %zu and %zu\n", sa.size(), sb.size());
    ++differing_sections;
  }
  for (size_t i = 0; i < sa.size() && i < sb.size(); ++i) {
    const Section& x = sa[i];
    const Section& y = sb[i];
    values += x.bits.size();
    // Pairing is by index alone, so a section present on one side only puts all later pairs out of
    // step.
    if (x.name != y.name || x.kind != y.kind || x.bits.size() != y.bits.size()) {
      std::printf("section %zu: \"%s\" (%zu values) against \"%s\" (%zu values)\n", i, x.name.c_str(),
                  x.bits.size(), y.name.c_str(), y.bits.size());
      ++differing_sections;
      continue;
    }
    size_t first = x.bits.size(), count = 0;
    double largest = 0.0;
    for (size_t k = 0; k < x.bits.size(); ++k) {
      if (x.bits[k] == y.bits[k]) continue;
      if (first == x.bits.size()) first = k;
      ++count;
      // Widening to double keeps an integer difference from overflowing: INT32_MIN against
      // INT32_MAX gives 4294967295.
      double d = x.kind == kFloat ? std::fabs(static_cast<double>(as_float(x.bits[k])) - as_float(y.bits[k]))
                                  : std::fabs(static_cast<double>(static_cast<int32_t>(x.bits[k])) -
                                              static_cast<int32_t>(y.bits[k]));
      // A NaN fails every > test, so it is let in explicitly; after that no ordinary difference
      // can replace it.
      if (d > largest || std::isnan(d)) largest = d;
    }
    if (count == 0) continue;
    ++differing_sections;
    if (x.kind == kText) {
      // The line around the first differing byte, from each side.
      auto line_at = [](const Section& sec, size_t word) {
        // Zero padding copied here does not show, because %s stops at the first zero byte.
        std::string t(sec.bits.size() * 4, '\0');
        std::memcpy(t.data(), sec.bits.data(), t.size());
        size_t at = word * 4, from = t.rfind('\n', at), to = t.find('\n', at);
        from = from == std::string::npos ? 0 : from + 1;
        return t.substr(from, to == std::string::npos ? std::string::npos : to - from);
      };
      std::printf("%s: differs, first in \"%s\" against \"%s\"\n", x.name.c_str(), line_at(x, first).c_str(),
                  line_at(y, first).c_str());
    } else if (x.kind == kFloat) {
      std::printf("%s: %zu of %zu differ, first [%zu] %.9g (0x%08x) against %.9g (0x%08x), largest difference %.3g\n",
                  x.name.c_str(), count, x.bits.size(), first, as_float(x.bits[first]), x.bits[first],
                  as_float(y.bits[first]), y.bits[first], largest);
    } else {
      std::printf("%s: %zu of %zu differ, first [%zu] %d against %d\n", x.name.c_str(), count, x.bits.size(), first,
                  static_cast<int32_t>(x.bits[first]), static_cast<int32_t>(y.bits[first]));
    }
  }
  // Equal silence proves nothing about the sound path: say how much of it actually sounded.
  size_t sound = 0, silent = 0;
  for (const Section& x : sa) {
    if (x.kind != kFloat || x.name.size() < 5 || x.name.compare(x.name.size() - 5, 5, "sound") != 0) continue;
    ++sound;
    bool quiet = true;
    // The mask drops the sign bit, so -0.0 (0x80000000) counts as silence as well.
    for (uint32_t v : x.bits) quiet = quiet && (v & 0x7fffffffu) == 0;
    if (quiet) ++silent;
  }
  std::printf("%zu sections, %zu values compared, %zu sections differ; %zu of %zu sound sections silent\n", sa.size(),
              values, differing_sections, silent, sound);
  // Identical files fail here too if all their sound is silent. A dump with no sound sections is
  // judged by its differences alone.
  if (sound > 0 && silent == sound) {
    std::printf("every sound section is silent: the sound path was not compared\n");
    return 1;
  }
  return differing_sections == 0 ? 0 : 1;
}
