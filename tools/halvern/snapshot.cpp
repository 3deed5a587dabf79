/*
 * Draws the editor panel into a PNG without a plug-in host: the synth and its editor run in this
 * process, and cairo supplies the drawing surface. The command's callback checks the words typed
 * and calls snapshot_panel, which opens a headless panel, selects a program if one was asked for,
 * paints, and hands the surface to write_png. The program has to be selected before painting, and
 * the panel is closed on each path out. Failures travel up as one error text and end as exit
 * status 1.
 */
#include "snapshot.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "cli_words.h"
#include "editor/headless_panel.h"
#include "editor/paint.h"
#include "synth/synth_api.h"
#include "patch/patch.h"
#include "output_file.h"
#include "platform/cairo/cairo_surface.h"
#include "program_choice.h"

namespace {

std::vector<std::string> bank_names(PluginCore& core) {
  std::vector<std::string> names;
  const Patch* bank = core_bank(core);
  // A name's place in the list is its slot number, so the index choose_program returns can be
  // selected directly. A null bank gives an empty list, in which no choice can match.
  for (int32_t i = 0; bank != nullptr && i < core.id.program_count; ++i) {
    char name[kNameLen];
    patch_name_copy(bank[i], name, sizeof name);
    names.emplace_back(name);
  }
  return names;
}

// Cairo calls this for successive pieces of the encoded PNG. The closure carries the file and the
// error text, because a cairo status alone could not tell why a write failed.
cairo_status_t write_png_piece(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<std::pair<OutputFile*, std::string*>*>(closure);
  return output_file_write(*sink->first, data, length, *sink->second) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The PNG goes through OutputFile like every file halvern writes: the old file stays until
// the new one is complete.
bool write_png(CairoSurface& surface, const std::string& path, std::string& error) {
  // Each return before the commit leaves the discarding to this object's destructor.
  OutputFile out;
  if (!output_file_open(out, path, error)) return false;
  cairo_surface_flush(surface.image());
  std::pair<OutputFile*, std::string*> sink{&out, &error};
  if (cairo_surface_status(surface.image()) != CAIRO_STATUS_SUCCESS) {
    error = "cannot draw the panel: " + std::string(cairo_status_to_string(cairo_surface_status(surface.image())));
    return false;
  }
  if (cairo_surface_write_to_png_stream(surface.image(), write_png_piece, &sink) != CAIRO_STATUS_SUCCESS) {
    // A failed write has already put its reason in the error text; only a failure inside cairo
    // leaves it empty.
    if (error.empty()) error = "cannot write " + path + ": the picture could not be encoded";
    return false;
  }
  return output_file_commit(out, error);
}

}  // namespace

int snapshot_panel(const std::string& out_path, const std::string* program) {
  auto hp = std::make_unique<HeadlessPanel>();
  if (!headless_panel_open(*hp)) {
    fprintf(stderr, "halvern: the synth could not be set up for the snapshot\n");
    headless_panel_close(*hp);
    return 1;
  }
  if (program != nullptr) {
    std::string error;
    const int32_t index = choose_program(bank_names((*hp->model)), *program, error);
    if (index < 0) {
      fprintf(stderr, "halvern: %s\n", error.c_str());
      headless_panel_close(*hp);
      return 1;
    }
    headless_panel_select(*hp, index);
  }
  const PluginCore& core = (*hp->model);
  // The casts cut fractions off: a width of 333 at scale 1.5 gives 499 pixels, not 500.
  CairoSurface surface(static_cast<int32_t>(static_cast<float>(core.id.gui_width) * core.id.gui_scale),
                       static_cast<int32_t>(static_cast<float>(core.id.gui_height) * core.id.gui_scale));
  paint(hp->ed, surface);
  std::string error;
  const bool written = write_png(surface, out_path, error);
  headless_panel_close(*hp);
  if (!written) {
    fprintf(stderr, "halvern: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

void add_snapshot_command(CLI::App& app) {
  CLI::App* sub = app.add_subcommand("snapshot", "Draw the editor panel of a program into a PNG");
  // Shared ownership keeps both strings alive for the callback, which runs during parsing, after
  // this function has returned.
  auto out = std::make_shared<std::string>();
  auto program = std::make_shared<std::string>();
  sub->allow_extras();
  sub->add_option("-o,--output", *out, "PNG file to write (664 x 410 pixels)")->type_name("FILE.png");
  CLI::Option* program_option = sub->add_option("--program", *program, "program slot 0-32 or program name")->type_name("N|NAME");
  last_value_wins(*sub);
  sub->callback([sub, out, program, program_option] {
    reject_extras(*sub);
    if (out->empty()) usage_error("snapshot needs -o FILE.png");
    // Counting the option tells an absent --program, which keeps the starting program, from an
    // empty one, which is passed on and refused.
    const int rc = snapshot_panel(*out, program_option->count() > 0 ? program.get() : nullptr);
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}
