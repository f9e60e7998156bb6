/*
 * Builds cutter solids from JSON tool definitions and measures them from outside, by enclosed
 * volume, exact Z range and point classification, since the solid itself offers no radii to read.
 * The expected volumes are sums of stacked cylinders written out by hand, so each term matches one
 * section of the tool. Definitions that cannot be built are checked through the text of the
 * exception they raise.
 */
#include "simulation/cutterdisplayshape.h"

#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>

#include <cmath>
#include <stdexcept>
#include <string>

#include "cam/model/tool.h"

namespace {

// Runs once before the first test of the suite. Removing the stream printers from the shared
// messenger keeps kernel messages out of the test output, and it lasts for the whole process.
class CutterDisplayShape : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    }
};

// The properties object applies unit density, so the mass it reports is the volume in mm³.
double volume(const TopoDS_Shape& s)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(s, props);
    return props.Mass();
}

// Exact extent, without the tolerance gap a plain BRepBndLib::Add adds.
void zRange(const TopoDS_Shape& s, double& zMin, double& zMax)
{
    Bnd_Box b;
    BRepBndLib::AddOptimal(s, b, Standard_False, Standard_False);
    double x0, y0, x1, y1;
    b.Get(x0, y0, zMin, x1, y1, zMax);
}

// The point lies in the plane Y 0, so x is the distance from the tool axis. A point within 1e-7 of
// the surface classifies as ON and gives false.
bool inside(const TopoDS_Shape& s, double x, double z)
{
    BRepClass3d_SolidClassifier c(s, gp_Pnt(x, 0, z), 1e-7);
    return c.State() == TopAbs_IN;
}

// Returns the message of the refusal, or a marker that equals none of the expected messages when
// the build succeeds.
std::string failureOf(const QJsonObject& def)
{
    try {
        cam::buildCutterDisplayShape(def);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(built)";
}

QJsonObject slotMill()
{
    // Disc of radius 10 up to Z 3, neck of radius 3 up to Z 23, shank of radius 5 for the 37 mm
    // left up to Z 60.
    return QJsonObject{{"type", 9},          {"diameter", 20.0},   {"fluteLength", 3.0},
                       {"overallLength", 60.0}, {"cutterWidth", 3.0}, {"neckDiameter", 6.0},
                       {"neckLength", 20.0},  {"shankDiameter", 10.0}};
}

} // namespace

TEST_F(CutterDisplayShape, EndMillBodyAndShank)
{
    cam::EndMill mill;
    mill.diameter = 10.0;
    mill.fluteLength = 30.0;
    mill.overallLength = 75.0;
    mill.shankDiameter = 10.0;
    const TopoDS_Shape s = cam::buildCutterDisplayShape(mill.toJson());
    ASSERT_FALSE(s.IsNull());
    double z0, z1;
    zRange(s, z0, z1);
    EXPECT_NEAR(z0, 0.0, 1e-7);
    EXPECT_NEAR(z1, 75.0, 1e-7);
    EXPECT_NEAR(volume(s), M_PI * 25.0 * 75.0, 0.5); // 5,890.5 mm³

    // A narrower shank above the flutes.
    mill.shankDiameter = 6.0;
    EXPECT_NEAR(volume(cam::buildCutterDisplayShape(mill.toJson())), M_PI * (25.0 * 30.0 + 9.0 * 45.0), 0.5);

    // Flutes the whole length: no shank, but its diameter is still read.
    mill.fluteLength = 75.0;
    EXPECT_NEAR(volume(cam::buildCutterDisplayShape(mill.toJson())), M_PI * 25.0 * 75.0, 0.5);
}

TEST_F(CutterDisplayShape, BallEndIsAHemisphereOfChords)
{
    cam::BallMill ball;
    ball.diameter = 10.0;
    ball.fluteLength = 20.0;
    ball.overallLength = 50.0;
    ball.shankDiameter = 10.0;
    const TopoDS_Shape s = cam::buildCutterDisplayShape(ball.toJson());
    double z0, z1;
    zRange(s, z0, z1);
    EXPECT_NEAR(z0, 0.0, 1e-7);
    EXPECT_NEAR(z1, 50.0, 1e-7);
    // Hemisphere of radius 5 plus a 45 mm cylinder, about 3,796 mm³; the relative tolerance allows
    // the chords about 3.8 mm³.
    const double exact = 2.0 / 3.0 * M_PI * 125.0 + M_PI * 25.0 * 45.0;
    EXPECT_NEAR(volume(s), exact, exact * 1e-3);
    EXPECT_LT(volume(s), exact); // chords lie inside the arc
}

TEST_F(CutterDisplayShape, SlotMillDiscNeckAndShank)
{
    const TopoDS_Shape s = cam::buildCutterDisplayShape(slotMill());
    EXPECT_NEAR(volume(s), M_PI * (100.0 * 3.0 + 9.0 * 20.0 + 25.0 * 37.0), 0.5);
    // Probes 0.1 mm either side of a radius: Z 1.5 is in the disc, Z 13 in the neck and Z 40 in
    // the shank.
    EXPECT_TRUE(inside(s, 9.9, 1.5));
    EXPECT_TRUE(inside(s, 2.9, 13.0));
    EXPECT_FALSE(inside(s, 3.1, 13.0));
    EXPECT_TRUE(inside(s, 4.9, 40.0));
    EXPECT_FALSE(inside(s, 5.1, 40.0));

    // A neck longer than the room left ends at the overall length.
    QJsonObject longNeck = slotMill();
    longNeck["neckLength"] = 100.0;
    // The neck is cut to 60 - 3 = 57 mm, which leaves no height for the shank.
    EXPECT_NEAR(volume(cam::buildCutterDisplayShape(longNeck)), M_PI * (100.0 * 3.0 + 9.0 * 57.0), 0.5);
    // No neck, only the shank.
    QJsonObject noNeck = slotMill();
    noNeck["neckLength"] = 0.0;
    EXPECT_NEAR(volume(cam::buildCutterDisplayShape(noNeck)), M_PI * (100.0 * 3.0 + 25.0 * 57.0), 0.5);
}

TEST_F(CutterDisplayShape, Refusals)
{
    cam::EndMill mill;
    QJsonObject noShank = mill.toJson();
    noShank.remove("shankDiameter");
    EXPECT_EQ(failureOf(noShank), "Invalid tool shank diameter");

    QJsonObject noNeck = slotMill();
    // The neck length of 20 stays, so a neck is asked for without a diameter.
    noNeck.remove("neckDiameter");
    EXPECT_EQ(failureOf(noNeck), "Invalid slot cutter neck geometry");
    QJsonObject negativeNeck = slotMill();
    negativeNeck["neckLength"] = -1.0;
    EXPECT_EQ(failureOf(negativeNeck), "Invalid slot cutter neck geometry");

    QJsonObject unknown = mill.toJson();
    unknown["type"] = 11;
    EXPECT_EQ(failureOf(unknown),
              "Unknown cutter type: define an explicit cuttingProfile; no flat-mill substitution is allowed.");

    // An outline the kernel cannot build (its polygon throws): an ordinary
    // error, never a kernel exception.
    QJsonObject huge = mill.toJson();
    // Flute and overall length are equal and all values are finite, so the size checks let them
    // through. Squaring 1e200 overflows a double, whose limit is about 1.8e308.
    huge["diameter"] = 2e200;
    huge["fluteLength"] = 1e200;
    huge["overallLength"] = 1e200;
    huge["shankDiameter"] = 2e200;
    EXPECT_EQ(failureOf(huge), "Cannot build cutter solid");
}
