#pragma once

// DXF import without the GUI: reading an ASCII DXF file into drawing
// entities, scaling entities uniformly, and planning the levels an import
// creates. Every failure is a std::runtime_error whose text is the message
// for the user; nothing partial is ever returned.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

#include "geometry/geometry.h"

namespace geom {

// The chord of a polyline segment read as an arc: when scaling gives such an
// arc a radius no model can hold, the segment is taken as its straight chord.
struct DxfBulgeChord {
    std::size_t entity = 0; // index into DxfImport::entities
    Point start;
    Point end;
};

struct DxfImport {
    std::vector<Entity> entities;
    // Source layer of each entity, at the same index.
    QList<QString> sourceLayers;
    // Every record of the ENTITIES section, counted by type.
    QMap<QString, int> foundByType;
    // The records that gave at least one entity, counted by type.
    QMap<QString, int> importedByType;
    // What was left out, by record type or reason.
    QMap<QString, int> notImported;
    // No text twice; the source-layer note is always the last one.
    QList<QString> notes;
    // $INSUNITS, 0 when absent.
    int declaredUnits = 0;
    // 0 when the units are absent or unknown: no unit is ever guessed.
    double millimetresPerUnit = 0.0;
    // Polyline segments read as arcs, in entity order.
    std::vector<DxfBulgeChord> bulgeChords;
};

// Reads the whole content of one ASCII DXF file. The entities are in drawing
// units, selected, on plane "3D" and level 1.
DxfImport readDxf(const QByteArray& bytes);

// Reads the file at `path` (a regular file of at most 64 MiB) and hands its
// bytes to readDxf; they are released when it returns.
DxfImport readDxfFile(const QString& path);

// A copy of the entity scaled by `factor` (1e-9 .. 1e9) about `centre`.
Entity scaledEntity(const Entity& entity, const Point& centre, double factor);

// A copy of the list with every selected entity scaled.
std::vector<Entity> scaledSelection(const std::vector<Entity>& entities, const Point& centre,
                                    double factor);

// The import's entities scaled by `multiplier` about the origin, in order;
// refuses geometry that would lie beyond 1e9 mm.
std::vector<Entity> scaledImport(const DxfImport& import, double multiplier);

struct DxfLevelPlan {
    // The level of each entity, at the same index as the source layers.
    std::vector<int> entityLevels;
    // The levels to add, (id, name), in ascending order of layer name.
    std::vector<std::pair<int, QString>> newLevels;
};

// One new level per distinct source layer, with ids above every existing
// one, named "<file's complete base name> / <layer>".
DxfLevelPlan planDxfLevels(const QList<QString>& sourceLayers,
                           const std::vector<int>& existingLevelIds, const QString& filePath);

// The box the review measures: every point, line end and control point,
// 129 points per circle and arc, 128 ellipse segments and only the insertion
// point of a text, in drawing units. Empty (lower above upper) without
// entities.
struct DxfExtents {
    Point lower = Point(1e100, 1e100, 1e100);
    Point upper = Point(-1e100, -1e100, -1e100);
    bool empty() const { return lower.x > upper.x; }
};

DxfExtents dxfImportExtents(const DxfImport& import);

// The review's text: file name, entity count, records by type, what was
// left out and the reader's notes.
QString dxfReviewSummary(const DxfImport& import, const QString& fileName);

// The review's line on the coordinate multiplier and the spans it gives;
// a multiplier of 0 (no units chosen) reads 0 throughout.
QString dxfPreviewLine(const DxfExtents& extents, double multiplier);

} // namespace geom
