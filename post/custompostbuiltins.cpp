/*
 * Fills the manager's list of built-in definitions and writes the JSON template a user can start
 * from. Each definition is made by one local helper from a few texts, and settings that differ
 * from the defaults are changed on the result before it is appended. The template is built
 * separately, key by key, and shares only the Fanuc footer with the built-ins.
 */
#include "post/custompost.h"

#include <QJsonDocument>

namespace cam {

namespace {

// In these texts "\\n" is the two characters backslash and n: the stored
// texts hold no line break, and the post manager shows the pairs as typed.
CustomPost builtIn(const char* id, const char* name, const char* dialect, const char* extension,
                   const char* description, const char* header, const char* footer)
{
    // Whatever is not passed in keeps the default of CustomPost, such as line numbers from 10 in
    // steps of 10 and a safe height of 50. A definition that needs another value sets it after the
    // call, as the GRBL one does.
    CustomPost post;
    post.id = QLatin1String(id);
    post.name = QLatin1String(name);
    post.dialect = QLatin1String(dialect);
    post.extension = QLatin1String(extension);
    post.description = QLatin1String(description);
    post.isBuiltIn = true;
    post.headerGCode = QLatin1String(header);
    post.footerGCode = QLatin1String(footer);
    return post;
}

// Used by the Fanuc and Haas definitions and by the template, so an edit reaches all three. Z goes
// home before Y, and G90 ends the incremental mode that G91 started.
const char* const kFanucFooter = "M09\\nM05\\nG91 G28 Z0.0\\nG28 Y0.0\\nG90\\nM30\\n%\\n";

} // namespace

void CustomPostManager::initBuiltIns()
{
    // Clearing first keeps a repeated call from listing every definition twice.
    builtIns.clear();
    // getPost falls back to this id, so it has to stay in the list.
    builtIns.append(builtIn("builtin_fanuc", "Fanuc 0i / 31i (ISO Standard)", "Fanuc", ".nc",
                            "Industry standard ISO G-Code for Fanuc 0i-MF, 31i-B, 0i-MD CNC machines",
                            "%\\nO1000 (VORTAK FANUC PROGRAM)\\nG21 G17 G40 G49 G80 G90\\n", kFanucFooter));
    builtIns.append(builtIn("builtin_siemens", "Siemens Sinumerik 828D / 840D", "Siemens840D", ".mpf",
                            "Siemens Sinumerik ShopMill / ISO standard format for 828D and 840D SL/PPU controllers",
                            ";%_N_VORTAK_PART_MPF\\n;$PATH=/_N_WKS_DIR/_N_PARTS_WPD\\nG71 G90 G40 G64\\n",
                            "M9\\nM5\\nSUPA G0 Z0 D0\\nM30\\n"));
    builtIns.append(builtIn("builtin_haas", "Haas CNC (VF / VM Series)", "Haas", ".nc",
                            "Haas Automation CNC Mill controller format with pre-positioning and DNC support",
                            "%\\nO1000 (VORTAK HAAS PROGRAM)\\nG21 G17 G40 G49 G80 G90\\n", kFanucFooter));
    builtIns.append(builtIn("builtin_heidenhain", "Heidenhain (ISO / TNC)", "Heidenhain", ".h",
                            "Heidenhain TNC 620 / 640 ISO format for high-speed contouring", "", ""));
    CustomPost grbl = builtIn("builtin_grbl", "GRBL / LinuxCNC / OpenBuilds", "Grbl", ".gcode",
                              "Standard compact G-code for GRBL 1.1, LinuxCNC, Mach3/4, and CNC routers",
                              "G21 G90 G17\\n", "M5\\nM9\\nG90 G0 Z20.0\\nM2\\n");
    grbl.outputLineNumbers = false;
    grbl.enableToolChanges = false;
    // The footer text above retracts to the same height as a literal Z20.0; changing one does not
    // change the other.
    grbl.fixtureSafeZ = 20.0;
    builtIns.append(grbl);
}

QString CustomPostManager::exportTemplateJson()
{
    // Neither an id nor the built-in mark is written. From the dialect on, the settings up to
    // fixtureSafeZ repeat the defaults of CustomPost as literals, so a changed default has to be
    // changed here as well.
    QJsonObject object;
    object.insert(QStringLiteral("name"), QStringLiteral("Custom Machine Post"));
    object.insert(QStringLiteral("dialect"), QStringLiteral("Fanuc"));
    object.insert(QStringLiteral("extension"), QStringLiteral(".nc"));
    object.insert(QStringLiteral("description"), QStringLiteral("Custom machine post processor configuration"));
    object.insert(QStringLiteral("outputLineNumbers"), true);
    object.insert(QStringLiteral("lineNumberStart"), 10);
    object.insert(QStringLiteral("lineNumberIncrement"), 10);
    object.insert(QStringLiteral("arcFormat"), QStringLiteral("CenterIJ"));
    object.insert(QStringLiteral("enableCoolant"), true);
    object.insert(QStringLiteral("enableToolChanges"), true);
    object.insert(QStringLiteral("enableSpindleDwell"), false);
    object.insert(QStringLiteral("dwellSeconds"), 1.0);
    object.insert(QStringLiteral("maxFeedRate"), 10000.0);
    object.insert(QStringLiteral("workCoordinate"), QStringLiteral("G54"));
    object.insert(QStringLiteral("fixtureSafeZ"), 50.0);
    object.insert(QStringLiteral("headerGCode"),
                  QStringLiteral("%\\nO1000 (CUSTOM PROGRAM)\\nG21 G17 G40 G49 G80 G90\\n"));
    object.insert(QStringLiteral("footerGCode"), QLatin1String(kFanucFooter));
    // QJsonObject sorts its keys, so the order of the inserts does not show in the text. The
    // writer escapes backslashes: a stored pair appears as two backslashes and n, and parses back
    // to the pair.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace cam
