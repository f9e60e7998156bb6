#pragma once

#include <QString>
#include <QStringList>

// Which build this is: start-up, the window title, the splash and the About
// box all read it from here.
namespace release {

// The program's version, "0.11.8".
inline QString version()
{
    return QStringLiteral("0.11.8");
}

// The release line shown in the title, splash and About box.
inline QString displayVersion()
{
    return QStringLiteral("Beta V0.11.8 - Contour Area Test");
}

// What is new in this build, listed in the About box in this order.
inline QStringList highlights()
{
    return {
        QStringLiteral("Distinct blue machining / white finished surfaces with simulation depth cues"),
        QStringLiteral("Moved Part and automatic stock stay synchronized with machining geometry"),
        QStringLiteral("Cavity narrow-region linear ramp fallback and angle-limited helix entry"),
        QStringLiteral("Seam-free machining surface highlighting and detailed Flowline clearance messages"),
        QStringLiteral("Wheel-safe parameter scrolling and responsive Contour Area generation"),
        QStringLiteral("Checked keep-down links and ramp entries reduce unnecessary retracts"),
        QStringLiteral("Contour Area: shallow Follow Periphery, steep Z-level and combined finishing"),
        QStringLiteral("Existing Geometry / Tool / Cut / Depth workflow with surface selection controls"),
        QStringLiteral("Explicit tool selection and optional measured holder checking"),
        QStringLiteral("Engraving toolpath with multiple stroke and window selection"),
        QStringLiteral("Draw Text with single-line fonts and horizontal, vertical, chain and arc layouts"),
        QStringLiteral("2D drawing Print / PDF preview with paper layout controls"),
        QStringLiteral("Safer project opening and automatic backup when upgrading legacy project files"),
        QStringLiteral("Corrected Force Tool Change boundary after the selected operation"),
    };
}

} // namespace release
