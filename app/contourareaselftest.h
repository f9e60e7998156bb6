#pragma once

// The built-in contour-area benchmark and dialog self-test, run instead of
// the GUI by their command-line switches. Both return the process exit code.
int runContourAreaProjectBenchmark();
int runContourAreaDialogSmoke();
