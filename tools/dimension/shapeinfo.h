#pragma once

#include <QString>

class TopoDS_Shape;
class gp_Pnt;
class gp_Dir;

// Rich-text descriptions of picked sub-shapes for the 3D measuring panel:
// a vertex's position, an edge's length and curve, a face's area and surface.
// Wires, shells, solids and compounds give "", a null shape "None".
QString shapeInfoText(const TopoDS_Shape& shape);
QString formatPnt(const gp_Pnt& p);
QString formatDir(const gp_Dir& d);
