#include "snapshot.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "editor/headless_panel.h"
#include "editor/paint.h"
#include "synth/synth_api.h"
#include "patch/patch.h"
#include "platform/cairo/cairo_surface.h"

namespace {

// A slot number, else the first program whose name matches exactly, else ignoring case;
// -1 when nothing matches.
int32_t find_program(PluginCore& core, const std::string& program) {
  int32_t n = -1;
  const char* end = program.data() + program.size();
  const auto [ptr, ec] = std::from_chars(program.data(), end, n);
  if (ec == std::errc() && ptr == end) return n >= 0 && n < core.id.program_count ? n : -1;
  const Patch* bank = synth_bank(core);
  if (bank == nullptr) return -1;
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < core.id.program_count; ++i) {
      char name[kNameLen];
      patch_name_copy(bank[i], name, sizeof name);
      if (pass == 0 ? program == name : strcasecmp(program.c_str(), name) == 0) return i;
    }
  }
  return -1;
}

}  // namespace

int snapshot_panel(const std::string& out_path, const std::string& program) {
  auto hp = std::make_unique<HeadlessPanel>();
  if (!headless_panel_open(*hp)) {
    fprintf(stderr, "halvern snapshot: the synth could not be set up\n");
    headless_panel_close(*hp);
    return 1;
  }
  if (!program.empty()) {
    const int32_t index = find_program(hp->core, program);
    if (index < 0) {
      fprintf(stderr, "halvern snapshot: no program \"%s\" (give 0 to %d or a program name)\n",
              program.c_str(), static_cast<int>(hp->core.id.program_count - 1));
      headless_panel_close(*hp);
      return 1;
    }
    headless_panel_select(*hp, index);
  }
  const PluginCore& core = hp->core;
  CairoSurface surface(static_cast<int32_t>(static_cast<float>(core.id.gui_width) * core.id.gui_scale),
                       static_cast<int32_t>(static_cast<float>(core.id.gui_height) * core.id.gui_scale));
  paint(hp->ed, surface);
  const bool written = surface.write_png(out_path.c_str());
  headless_panel_close(*hp);
  if (!written) {
    fprintf(stderr, "halvern snapshot: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

void add_snapshot_command(CLI::App& app) {
  CLI::App* sub = app.add_subcommand("snapshot", "Draw the editor panel of a program into a PNG");
  auto out = std::make_shared<std::string>();
  auto program = std::make_shared<std::string>();
  sub->add_option("-o,--output", *out, "PNG file to write (664 x 410 pixels)")->required();
  sub->add_option("--program", *program, "program slot 0-32 or program name");
  sub->callback([out, program] {
    const int rc = snapshot_panel(*out, *program);
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}
