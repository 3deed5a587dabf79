// The source-text dump: the current patch as one initialiser of the factory table, so a
// sound made in the editor can be pasted into the presets. Lines 1 and 2 stand for the
// header; the comments name the fields, the Japanese ones in Shift-JIS (code page 932)
// bytes as the table's source file carries them.
#include <cstdio>

#include "patch/patch.h"
#include "patch/patch_file.h"

namespace {

void write_envelope(std::FILE* f, const EnvShape& s, int k) {
  // Comment tails of the three envelope lines: "：音量" (volume), "：音程" (pitch),
  // "：モジュレーション／フィルタ" (modulation, filter).
  static constexpr const char* kTails[3] = {
      "\x81\x46\x89\xb9\x97\xca" "\t\t\t\t\t\t*/\n",
      "\x81\x46\x89\xb9\x92\xf6" "\t\t\t\t\t\t*/\n",
      "\x81\x46\x83\x82\x83\x57\x83\x85\x83\x8c\x81\x5b\x83\x56\x83\x87\x83\x93\x81\x5e\x83\x74\x83\x42\x83\x8b"
      "\x83\x5e" "\t*/\n",
  };
  std::fprintf(f, "\t%2d,%+4d, %+4d,%+4d,%+4d,%+4d,%+4d,%4d,%4d,%4d,%5d,%4d,/* env[%d].lx/tx%s", s.lx[0], s.lx[1],
               s.lx[2], s.lx[3], s.lx[4], s.lx[5], s.lx[6], static_cast<int>(s.tx[0]), static_cast<int>(s.tx[1]),
               static_cast<int>(s.tx[2]), static_cast<int>(s.tx[3]), static_cast<int>(s.tx[4]), k, kTails[k]);
}

double wide(float x) { return static_cast<double>(x); }

}  // namespace

bool patch_source_write(const Patch& p, const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  char name[kNameLen];
  patch_name_copy(p, name, sizeof name);
  std::fputs("\t/*--- 000 ----------------------------------------------------------------------------------------------*/\n", f);
  // "チャンク識別用データ": chunk identification data.
  std::fputs("\t0, \"\", 0, 0,\t\t\t\t\t\t\t\t\t\t\t\t/* "
             "\x83\x60\x83\x83\x83\x93\x83\x4e\x8e\xaf\x95\xca\x97\x70\x83\x66\x81\x5b\x83\x5e"
             "\t\t\t\t\t\t*/\n", f);
  std::fprintf(f, "\t\"%s\",\t\t\t\t\t\t\t\t\t\t\t/* name\t\t\t\t\t\t\t\t\t\t*/\n", name);
  std::fprintf(f, "\t%3d, %3d, %+4d, %+6.1f, %+4d,\t\t\t\t\t\t\t\t/* gain, anti, sub_mix, sub_tune, reso\t\t*/\n",
               p.gain, p.anti, p.sub_mix, wide(p.sub_tune), p.reso);
  std::fprintf(f, "\t%3d, %2d, %1.2f, %1.2f,\t\t\t\t\t\t\t\t\t\t/* mod_amp, mod_time, mod_x, mod_y\t\t\t*/\n",
               p.mod_amp, p.mod_time, wide(p.mod_x), wide(p.mod_y));
  std::fprintf(f,
               "\t%3.0f, %5.0f, %2.2f, %4.2f, %5.1f, %5.1f,\t\t\t\t\t\t/* flt_hp/lp,chr_freq/depth,echo_level/time\t*/\n",
               wide(p.flt_hp), wide(p.flt_lp), wide(p.chr_freq), wide(p.chr_depth), wide(p.echo_level),
               wide(p.echo_time));
  std::fprintf(f, "\t%+4d, %+4d,\t\t\t\t\t\t\t\t\t\t\t\t\t/* env_key, env_vel\t\t\t\t\t\t\t*/\n", p.env_key, p.env_vel);
  std::fprintf(f, "\t%1d, %5.2f, %+4d, %+4d, %+4d, %+4d,\t\t\t\t\t\t\t/* lfo_form/freq/amp/mod/pch/lpf\t\t\t*/\n",
               p.lfo_form, wide(p.lfo_freq), p.lfo_amp, p.lfo_mod, p.lfo_pch, p.lfo_lpf);
  // The 1 stands where form.vol goes: every patch of this synth has a volume of 1.
  std::fprintf(f,
               "\t%d, %2d, 1, %5.2f, %5.2f, %5.2f, %5.2f, %5.2f, %5.2f, %5.2f,\t/* form.type/num/vol/prm[]\t\t\t\t\t*/\n",
               p.form.type, p.form.num, wide(p.form.prm[0]), wide(p.form.prm[1]), wide(p.form.prm[2]),
               wide(p.form.prm[3]), wide(p.form.prm[4]), wide(p.form.prm[5]), wide(p.form.prm[6]));
  for (int k = 0; k < 3; ++k) write_envelope(f, p.env[k], k);
  // "オーバーサンプリング": oversampling.
  std::fprintf(f,
               "\t%d, \"\",\t\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x49\x81\x5b\x83\x6f\x81\x5b\x83\x54\x83\x93\x83\x76\x83\x8a\x83\x93\x83\x4f"
               "\t\t\t\t\t\t*/\n",
               p.oversampling);
  return std::fclose(f) == 0;
}
