// A private X server for the window tests: Xvfb on a display number it picks itself.
#pragma once

#include <string>

// Starts Xvfb (-displayfd) with a 1024x768x24 screen and points DISPLAY at it. False, with
// why in reason, when Xvfb is missing or does not come up.
bool xvfb_start(std::string& reason);
void xvfb_stop();

struct _XDisplay;

// For a whole test program: Xvfb started and one connection opened before the first test,
// both closed after the last. The connection is null when either failed, and the reason
// then says why (tests skip with it).
_XDisplay* xvfb_display();
const std::string& xvfb_skip_reason();
// A mapped top-level window of 700 × 450 to stand for a host's window (an X window id).
unsigned long xvfb_host_window();
