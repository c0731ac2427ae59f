#pragma once

class QQuickWindow;

// Measures, inside a program being started by bench_Startup, the moments a
// user meets: the first frame its window swaps, and the frame that first
// shows a key typed into the composer at that first frame. Each moment is
// printed on stdout as "<name> <steady clock ns>", the clock bench_Startup
// reads at launch. Just before the idle sample, each live web view is printed
// as "web-view <its item and named ancestors>".
namespace StartupProbe {

// Watches every window the program shows from now on; call after the
// application object exists and before the window is shown.
void install();

} // namespace StartupProbe
