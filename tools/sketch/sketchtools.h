#pragma once

// Registers the tools of this library with the tool registry. The program's
// main and test fixtures call it before any canvas installs a tool.
void registerSketchTools();
