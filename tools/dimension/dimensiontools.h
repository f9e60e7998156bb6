#pragma once

// Registers the dimension and measuring tools with the tool registry. The
// program's main and test fixtures call it beside registerSketchTools().
void registerDimensionTools();
