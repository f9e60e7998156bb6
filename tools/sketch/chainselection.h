#pragma once

class CanvasWidget;

// Selecting connected drawing entities from one click. Only strokes (lines,
// arcs, circles, splines, ellipses) on visible levels join a chain: points
// and dimensions sit on the origin and would pull everything through it, and
// hidden entities would later be deleted unseen. Neither takes an undo
// snapshot; the caller announces the selection change.

// Grows a chain both ways from the entity at `index`, ends meeting within
// 0.1 mm, turning lines and arcs so that the chain runs one way.
void runChainingSelection(CanvasWidget* canvas, int index);

// Selects the shortest connected path (ends within 0.5 mm) from the first
// selected entity to the one at `index`; nothing when there is none.
void runPartialChainingSelection(CanvasWidget* canvas, int index);
