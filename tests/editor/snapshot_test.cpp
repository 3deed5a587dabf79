// The panel of every factory preset drawn with the cairo back end, as `halvern snapshot`
// draws it: a 664 × 410 picture that shows the program's own name and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editor/paint.h"
#include "panel_fixture.h"
#include "platform/cairo/cairo_surface.h"

namespace {

using SnapshotTest = PanelTest;

// FNV-1a over the pixels of the name field and the knob rows.
uint64_t picture_hash(CairoSurface& s) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.height(); y += 2)
    for (int x = 0; x < s.width(); x += 2) h = (h ^ s.pixel(x, y)) * 1099511628211ull;
  return h;
}

TEST_F(SnapshotTest, EveryFactoryPresetRenders) {
  uint64_t previous = 0;
  for (int32_t program = 0; program < core().id.program_count; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    ASSERT_TRUE(headless_panel_select(*hp, program));
    CairoSurface surface(core().id.gui_width, core().id.gui_height);
    paint(hp->ed, surface);
    ASSERT_EQ(surface.width(), 664);
    ASSERT_EQ(surface.height(), 410);
    EXPECT_EQ(surface.pixel(2, 200), 0x888888u) << "panel background";
    EXPECT_EQ(surface.pixel(430, 312), 0xEEEEEEu) << "name field";
    const uint64_t h = picture_hash(surface);
    EXPECT_NE(h, previous) << "each program looks different";
    previous = h;
    const std::string path = ::testing::TempDir() + "halvern_panel.png";
    EXPECT_TRUE(surface.write_png(path.c_str()));
    std::remove(path.c_str());
  }
}

}  // namespace
