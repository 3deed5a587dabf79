// Every float argument below the reduction's limit (2^19), both signs, through the sine and
// cosine runs of every path this CPU runs, against one call per value. Run by hand after a
// change to the lanes' shorter evaluation (several minutes on four threads; not part of the
// suites): `exact_math_sweep [threads]`. Prints the differences per path and function and
// exits non-zero when there is any.
//
// Each argument fills a whole block of its own (16 copies: one AVX2 block, two SSE2 blocks),
// so that its lane is settled or left open by its own interval alone: among other
// arguments, a block the exact lanes evaluate would hide a lane whose shorter result is
// wrong, and the same argument among others in a table could still show it.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tone/exact_math.h"
#include "tone/exact_math_array.h"

namespace {

constexpr int kCopies = 16;
constexpr uint32_t kLimitBits = 0x49000000u;  // 2^19
constexpr uint32_t kChunk = 1u << 16;         // arguments per piece of work

float from_bits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

struct Tally {
  std::atomic<uint64_t> wrong[2][2] = {};  // [path avx2][cosine]
  std::atomic<uint32_t> first[2][2] = {};  // bits of the first argument found wrong, 0 if none
};

// Arguments with bits [from, from + kChunk) and their negatives.
void sweep(uint32_t from, Tally& tally, std::vector<float>& x, std::vector<float>& out) {
  const uint32_t to = from + kChunk < kLimitBits ? from + kChunk : kLimitBits;
  for (uint32_t sign : {0u, 0x80000000u}) {
    const auto n = static_cast<int32_t>((to - from) * kCopies);
    for (uint32_t b = from; b < to; ++b)
      for (int c = 0; c < kCopies; ++c) x[(b - from) * kCopies + c] = from_bits(b | sign);
    for (int p = 0; p < 2; ++p) {
      const SimdPath path = p == 0 ? SimdPath::sse2 : SimdPath::avx2;
      if (!simd_path_available(path)) continue;
      for (int q = 0; q < 2; ++q) {
        (q == 0 ? exact_sinf_array_on : exact_cosf_array_on)(path, x.data(), out.data(), n);
        for (uint32_t b = from; b < to; ++b) {
          const float v = from_bits(b | sign);
          const float want = q == 0 ? exact_sinf(v) : exact_cosf(v);
          for (int c = 0; c < kCopies; ++c) {
            if (same(out[(b - from) * kCopies + c], want)) continue;
            if (tally.wrong[p][q]++ == 0) tally.first[p][q] = b | sign;
            break;
          }
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
  Tally tally;
  std::atomic<uint32_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < (threads > 0 ? threads : 1); ++t) {
    pool.emplace_back([&] {
      std::vector<float> x(kChunk * kCopies), out(kChunk * kCopies);
      for (uint32_t from; (from = next.fetch_add(kChunk)) < kLimitBits;) sweep(from, tally, x, out);
    });
  }
  for (std::thread& t : pool) t.join();
  uint64_t all = 0;
  for (int p = 0; p < 2; ++p) {
    if (!simd_path_available(p == 0 ? SimdPath::sse2 : SimdPath::avx2)) {
      std::printf("%s: not on this CPU\n", p == 0 ? "sse2" : "avx2");
      continue;
    }
    for (int q = 0; q < 2; ++q) {
      const uint64_t w = tally.wrong[p][q];
      all += w;
      std::printf("%s %s: %llu of %u arguments differ", p == 0 ? "sse2" : "avx2", q == 0 ? "sine" : "cosine",
                  static_cast<unsigned long long>(w), 2 * kLimitBits);
      if (w != 0) std::printf(" (first %a)", static_cast<double>(from_bits(tally.first[p][q])));
      std::printf("\n");
    }
  }
  return all == 0 ? 0 : 1;
}
