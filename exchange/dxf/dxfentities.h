#pragma once

// Conversion of one ENTITIES record into drawing entities, with the object
// coordinate system of the DXF format.

#include <QString>

#include <cstdint>

#include "exchange/dxf/drawingexchange.h"
#include "exchange/dxf/dxfrecord.h"

namespace geom::dxf {

Point cross(const Point& a, const Point& b);
// The record's unit extrusion direction (groups 210, 220, 230).
Point direction(const Record& record);
// The X axis of the object coordinate system of the unit direction n.
Point axisX(const Point& n);
// The world position of p given in the object coordinate system of n.
Point ocs(const Point& p, const Point& n);

// The import being built: the add step with its limits, counts and notes.
class ImportBuilder {
public:
    explicit ImportBuilder(DxfImport& out) : out_(out) {}

    // Forgets the layer of the previous record.
    void beginRecord(const Record& record);
    // Adds the entity selected, on plane "3D" and level 1, with the layer
    // of the current record.
    void add(Entity entity);
    // Remembers that the entity just added is a polyline segment read as an
    // arc over the chord start..end.
    void markBulgeArc(const Point& start, const Point& end);
    void note(const QString& text);
    void countNotImported(const QString& key);
    // Counts the current record's own type as not imported; the reader keeps
    // that count with the type.
    void countTypeNotImported() { ++typeNotImported_; }

    bool textLabelAdded() const { return textLabelAdded_; }
    void setTextLabelAdded() { textLabelAdded_ = true; }
    std::int64_t takeTypeNotImported();

private:
    DxfImport& out_;
    const Record* record_ = nullptr;
    QString layer_;
    bool layerKnown_ = false;
    bool textLabelAdded_ = false;
    std::int64_t typeNotImported_ = 0;
};

// Converts one record; throws the user message on invalid data.
void convertRecord(const Record& record, ImportBuilder& builder);

} // namespace geom::dxf
