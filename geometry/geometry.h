#pragma once

#include <string>
#include <variant>
#include <vector>

class gp_Trsf;

namespace geom {

// Drawing entities: plain values with public members. Coordinates are
// millimetres, angles radians. Per-kind behaviour elsewhere is written as
// visitors over geom::Entity.

// A position; also used as the vector type for normals, directions and
// offsets (whose selection flag, plane and level then mean nothing).
struct Point {
    double x;
    double y;
    double z;
    bool selected = false;
    std::string plane = "top";
    int level = 1;

    // The origin; lets a default Entity and chain element hold a point.
    Point();
    Point(double x, double y, double z);

    // Distance in X and Y only.
    double distanceTo(const Point& o) const;
    double distanceTo3D(const Point& o) const;
    Point clone() const;
    void translate(double dx, double dy, double dz);
    // Rotation in the XY plane about c; z stays.
    void rotate(const Point& c, double angle);
    // Reflection in XY across the line through a and b; z stays.
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    void applyTransform(const gp_Trsf& t);
    // Treats the point as a direction; the result is a unit vector.
    void transformAsVector(const gp_Trsf& t);
};

struct Line {
    Point start;
    Point end;
    bool selected = false;
    std::string plane = "top";
    int level = 1;

    // Both ends at the origin and an empty plane name; callers assign before use.
    Line();
    Line(const Point& start, const Point& end);

    // Length in X and Y only.
    double length() const;
    double angle() const;
    // XY midpoint at z = 0.
    Point middlePoint() const;
    Point pointAt(double t) const;
    void reverse();
    Line clone() const;
    void translate(double dx, double dy, double dz);
    void rotate(const Point& c, double angle);
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    void applyTransform(const gp_Trsf& t);
};

// A full circle. Angle a names center + radius * (cos a * xDir + sin a * (normal x xDir)).
struct Circle {
    Point center;
    double radius;
    Point normal;
    Point xDir;
    bool selected = false;
    std::string plane = "top";
    int level = 1;

    Circle(const Point& center, double radius, const Point& normal, const Point& xDir);

    // center + (radius, 0, 0), whatever the frame.
    Point startPoint() const;
    Point endPoint() const;
    Circle clone() const;
    void translate(double dx, double dy, double dz);
    void rotate(const Point& c, double angle);
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    void applyTransform(const gp_Trsf& t);
};

// Angles are never normalised; ccw false runs from start to end with
// decreasing angle.
struct Arc {
    Point center;
    double radius;
    double startAngle;
    double endAngle;
    bool ccw;
    Point normal;
    Point xDir;
    bool selected = false;
    std::string plane = "top";
    int level = 1;

    Arc(const Point& center, double radius, double startAngle, double endAngle, bool ccw,
        const Point& normal, const Point& xDir);

    // Point at fraction t of the sweep, evaluated in the arc's own frame.
    Point pointAt(double t) const;
    Point startPoint() const;
    Point endPoint() const;
    Point middlePoint() const;
    void reverse();
    Point tangentAtAngle(double a) const;
    bool containsAngle(double a) const;
    Arc clone() const;
    void translate(double dx, double dy, double dz);
    // Rotates the centre and adds angle to both angles.
    void rotate(const Point& c, double angle);
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    void applyTransform(const gp_Trsf& t);
};

enum DimensionType : int {
    Smart = 0,
    Horizontal = 1,
    Vertical = 2,
    Parallel = 3,
    Circular = 4,
    Angular = 5,
    PointCoordinates = 6,
    True3DDistance = 7,
    ImportedText = 8,
    OrdinateX = 9,
    OrdinateY = 10,
    SymmetricDiameter = 11,
    ChamferCallout = 12,
    RadiusCallout = 13,
    TurningOrdinate = 14,
};

// A dimension, a callout or an imported text label.
struct Dimension {
    DimensionType dimType;
    Point p1;
    Point p2;
    Point textPosition;
    // A length in mm; degrees for Angular; text rotation in radians for ImportedText.
    double value;
    std::string label;
    bool selected = false;
    std::string plane = "top";
    int level = 1;
    Point datumPoint = Point(0.0, 0.0, 0.0);
    Point leaderDogleg;
    bool hasRelativeCoordinates = false;
    double secondaryValue = 0.0;
    double chamferDistance = 0.0;
    double chamferAngle = 45.0;
    bool isDiameterSymmetric = false;
    bool symmetryAxisVertical = false;
    double textHeight = 16.0;
    double arrowSize = 2.5;
    double lineThickness = 1.2;
    bool displayAsDiameter = false;
    int decimalPlaces = 2;
    int importedTextHAlign = 0;
    int importedTextVAlign = 0;

    Dimension(DimensionType dimType, const Point& p1, const Point& p2,
              const Point& textPosition, double value, const std::string& label);

    Dimension clone() const;
    void translate(double dx, double dy, double dz);
    void rotate(const Point& c, double angle);
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    void applyTransform(const gp_Trsf& t);
};

// A B-spline in pole, knot and multiplicity form; rational only when it holds
// exactly one weight per pole.
struct Spline {
    std::vector<Point> controlPoints;
    std::vector<double> knots;
    std::vector<int> multiplicities;
    std::vector<double> weights;
    int degree = 3;
    bool periodic = false;
    Point normal = Point(0.0, 0.0, 1.0);
    Point xDir = Point(1.0, 0.0, 0.0);
    bool selected = false;
    std::string plane = "top";
    int level = 1;

    Spline();

    // n + 1 points end to end; n < 1 picks about one segment per 0.5 mm.
    std::vector<Point> samplePoints(int n) const;
    void reverse();
    Spline clone() const;
    void translate(double dx, double dy, double dz);
    void rotate(const Point& c, double angle);
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    void applyTransform(const gp_Trsf& t);
};

// Always a whole ellipse; majorRadius lies along xDir.
struct Ellipse {
    Point center;
    double majorRadius;
    double minorRadius;
    Point normal;
    Point xDir;
    bool selected = false;
    std::string plane = "top";
    int level = 1;

    Ellipse(const Point& center, double majorRadius, double minorRadius, const Point& normal,
            const Point& xDir);

    // At least 16 segments; the last point repeats the first.
    std::vector<Point> samplePoints(int n) const;
    Ellipse clone() const;
    void translate(double dx, double dy, double dz);
    void rotate(const Point& c, double angle);
    void mirror(const Point& a, const Point& b);
    void offset(const Point& side, double d);
    // Radii stay, also under scaling: drawing scaling scales them itself.
    void applyTransform(const gp_Trsf& t);
};

using Entity = std::variant<Point, Line, Circle, Arc, Dimension, Spline, Ellipse>;

} // namespace geom

// Plane mapping belongs with the entities for every user of the drawing.
#include "geometry/planemapping.h"
