#pragma once

// Registers the edit and transform tools with the tool registry. The
// program's main and test fixtures call it beside registerSketchTools().
void registerEditTools();
