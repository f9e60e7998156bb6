/*
 * Pins down the text and height of dimension labels as plain values, with no canvas or view. A
 * small builder makes a dimension of a given kind, value and precision, and the tests change
 * single fields to reach the other forms. The kind picks the prefix, suffix and number of lines,
 * while a label set by hand replaces the computed text.
 */
#include "canvas/dimensionlabels.h"

#include <gtest/gtest.h>

namespace {

geom::Dimension make(geom::DimensionType kind, double value, int decimals)
{
    // The first point has three different coordinates, so the absolute point case shows which one
    // lands on which line.
    geom::Dimension d(kind, geom::Point(1.5, -2, 3), geom::Point(0, 0, 0), geom::Point(0, 0, 0), value, "");
    d.decimalPlaces = decimals;
    return d;
}

TEST(DimensionLabels, TextByKind)
{
    struct Case {
        const char* name;
        geom::Dimension dim;
        QString text;
    };
    std::vector<Case> cases;
    cases.push_back({"linear", make(geom::Horizontal, 12.345, 2), "12.35"});
    cases.push_back({"unknown kind", make(static_cast<geom::DimensionType>(42), 3, 1), "3.0"});
    cases.push_back({"radius", make(geom::Circular, 12.5, 2), "R12.50"});
    geom::Dimension diameter = make(geom::Circular, 12.5, 2);
    // The value is a radius, so the diameter form doubles it: 12.5 becomes 25.00. A symmetric
    // diameter further down already holds the diameter and prints 30 unchanged.
    diameter.displayAsDiameter = true;
    cases.push_back({"diameter", diameter, QString::fromUtf8("Ø25.00")});
    cases.push_back({"angle", make(geom::Angular, 90, 1), QString::fromUtf8("90.0°")});
    cases.push_back({"absolute point", make(geom::PointCoordinates, 0, 2), "X:1.50\nY:-2.00\nZ:3.00"});
    geom::Dimension relative = make(geom::PointCoordinates, 4, 1);
    // With a nonzero value the label shows the two stored values, 4 and 5, instead of the point's
    // own coordinates.
    relative.secondaryValue = 5;
    cases.push_back({"point values", relative, "X 4.0\nY 5.0"});
    cases.push_back({"x ordinate", make(geom::OrdinateX, 7, 1), "X 7.0"});
    cases.push_back({"y ordinate", make(geom::OrdinateY, 7, 1), "Y 7.0"});
    cases.push_back({"symmetric", make(geom::SymmetricDiameter, 30, 1), QString::fromUtf8("Ø30.0")});
    geom::Dimension chamfer = make(geom::ChamferCallout, 9, 2);
    // A set chamfer distance wins over the value, so 1.5 is printed and not 9.
    chamfer.chamferDistance = 1.5;
    cases.push_back({"chamfer 45", chamfer, "C1.50"});
    // The earlier case keeps its own copy, so changing the angle here affects only the next one;
    // an angle other than 45 degrees switches to the long form.
    chamfer.chamferAngle = 30;
    cases.push_back({"chamfer 30", chamfer, QString::fromUtf8("1.50 x 30.0°")});
    // No chamfer distance is set here, so the value 2 takes its place.
    geom::Dimension byValue = make(geom::ChamferCallout, 2, 2);
    cases.push_back({"chamfer by value", byValue, "C2.00"});
    cases.push_back({"radius callout", make(geom::RadiusCallout, 12.4, 0), "R12"});
    geom::Dimension turning = make(geom::TurningOrdinate, 40, 1);
    turning.secondaryValue = -12;
    cases.push_back({"turning", turning, QString::fromUtf8("Ø40.0\nZ -12.0")});
    geom::Dimension note = make(geom::Circular, 12.5, 2);
    note.label = "SEE NOTE";
    cases.push_back({"label", note, "SEE NOTE"});

    for (const Case& c : cases)
        EXPECT_EQ(canvas::dimensionLabelText(c.dim).toStdString(), c.text.toStdString()) << c.name;
}

TEST(DimensionLabels, PreviewAlwaysShowsPointValues)
{
    // The same dimension prints its coordinates in the table above; the preview flag makes it
    // print the values even when they are zero.
    EXPECT_EQ(canvas::dimensionLabelText(make(geom::PointCoordinates, 0, 2), true), "X 0.00\nY 0.00");
}

TEST(DimensionLabels, HeightFallsBackToTenPixels)
{
    geom::Dimension d = make(geom::Horizontal, 1, 2);
    // An untouched dimension has a height of 16; zero and negative heights are replaced by 10.
    EXPECT_DOUBLE_EQ(canvas::dimensionLabelHeight(d), 16.0);
    for (double h : {0.0, -3.0}) {
        d.textHeight = h;
        EXPECT_DOUBLE_EQ(canvas::dimensionLabelHeight(d), 10.0);
    }
}

} // namespace
