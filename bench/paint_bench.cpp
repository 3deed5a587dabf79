// The editor's paint over the real synth's panel: a full redraw of all 97 entries and an
// incremental paint of one knob being dragged, into the cairo back end the Linux window
// and the snapshot use.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/headless_panel.h"
#include "synth/plugin_core.h"
#include "editor/interaction.h"
#include "editor/paint.h"
#include "engine/synth_engine.h"
#include "platform/cairo/cairo_surface.h"

namespace {

struct PaintBench {
  PaintBench() : hp(std::make_unique<HeadlessPanel>()) { ok = headless_panel_open(*hp); }
  ~PaintBench() { headless_panel_close(*hp); }
  std::unique_ptr<HeadlessPanel> hp;
  bool ok = false;
};

void BM_FullRedraw(benchmark::State& state) {
  PaintBench b;
  if (!b.ok) return state.SkipWithError("no synth");
  CairoSurface surface(664, 410);
  for (auto _ : state) {
    b.hp->model->link.redraw_all = 1;
    paint(b.hp->ed, surface);
  }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_KnobDragStep(benchmark::State& state) {
  PaintBench b;
  if (!b.ok) return state.SkipWithError("no synth");
  CairoSurface surface(664, 410);
  paint(b.hp->ed, surface);
  paint(b.hp->ed, surface);
  handle_mouse(b.hp->ed, MouseEvent{MouseKind::press, MouseButton::left, 92, 52, false, nullptr});
  int32_t y = 52;
  int32_t dir = -1;
  for (auto _ : state) {
    y += dir;
    if (y < 0 || y > 104) dir = -dir;
    handle_mouse(b.hp->ed, MouseEvent{MouseKind::move, MouseButton::left, 92, y, false, nullptr});
    paint(b.hp->ed, surface);
  }
}
BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
