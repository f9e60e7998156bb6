#pragma once

// Registers the machining tools with the canvas's tool registry; the
// program calls it beside registerSketchTools() before the main window.
void registerCamTools();
