/*
 * Tests how cam::readToolCsv reads tool CSV text, and what follows when library cutters change.
 * Rows are passed as bytes, without a file, and come back in three lists: tools that were built,
 * skipped rows whose type is not known, and refused rows whose size makes no sense. Other numbers
 * out of range are pulled to the nearest limit, and text that is no number takes a default, so
 * neither loses the row. The last two tests compare cutter geometry and work on the shared
 * ToolLibrary, where registered copies hide library tools with the same id.
 */
#include "cam/model/toolcsvlibrary.h"

#include <QUuid>

#include <gtest/gtest.h>

#include "cam/model/chainoperations.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"

namespace {

using cam::ToolType;

// Reads CSV text that should hold exactly one cutter. No header is needed, because a first line
// that is a cutter is read as one. EXPECT is used since ASSERT macros need a void function, so
// callers check the pointer themselves before they use it.
std::shared_ptr<cam::Tool> only(const QByteArray& csv)
{
    const cam::ToolCsvResult result = cam::readToolCsv(csv);
    EXPECT_EQ(result.tools.size(), 1) << csv.constData();
    return result.tools.isEmpty() ? nullptr : result.tools.first();
}

TEST(ToolCsvLibrary, TemplateIsFourLinesAndReadsBackAsItsThreeSamples)
{
    const QByteArray text = cam::toolCsvTemplate();
    // Pins the exact length, so a template text that grows or shrinks has to be matched here. The
    // four line ends are those of the header and three samples, the last one closed as well.
    EXPECT_EQ(text.size(), 601);
    EXPECT_EQ(text.count('\n'), 4);
    EXPECT_TRUE(text.endsWith('\n'));
    EXPECT_FALSE(text.contains('\r'));

    const cam::ToolCsvResult result = cam::readToolCsv(text);
    EXPECT_TRUE(result.skipped.isEmpty());
    ASSERT_EQ(result.tools.size(), 3);
    const auto end = std::dynamic_pointer_cast<cam::EndMill>(result.tools[0]);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->name, "Sample End Mill");
    EXPECT_DOUBLE_EQ(end->diameter, 10);
    EXPECT_DOUBLE_EQ(end->overallLength, 75);
    EXPECT_EQ(end->flutes, 4);
    EXPECT_DOUBLE_EQ(end->spindleSpeed, 3000);
    EXPECT_DOUBLE_EQ(end->plungeRate, 400);
    const auto face = std::dynamic_pointer_cast<cam::FaceMill>(result.tools[1]);
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->shankDiameter, 22);
    EXPECT_DOUBLE_EQ(face->fluteLength, 0);
    EXPECT_DOUBLE_EQ(face->bodyDiameter, 50);
    EXPECT_DOUBLE_EQ(face->maxCuttingDepth, 5);
    EXPECT_DOUBLE_EQ(face->arborHoleDiameter, 22);
    EXPECT_DOUBLE_EQ(face->leadAngle, 45);
    const auto spot = std::dynamic_pointer_cast<cam::SpotDrill>(result.tools[2]);
    ASSERT_TRUE(spot);
    EXPECT_DOUBLE_EQ(spot->diameter, 12);
    EXPECT_DOUBLE_EQ(spot->tipAngle, 90);
    for (const auto& tool : result.tools) {
        EXPECT_FALSE(QUuid::fromString(tool->id).isNull());
        EXPECT_FALSE(tool->id.contains('{'));
        // Every tool gets number 1 and offsets 1, whatever its place in the file, whereas
        // importFromCsv leaves these fields at 0.
        EXPECT_EQ(tool->number, 1);
        EXPECT_EQ(tool->lengthOffset, 1);
        EXPECT_EQ(tool->diameterOffset, 1);
    }
    EXPECT_NE(result.tools[0]->id, result.tools[1]->id);
}

// Case and spaces do not matter, but which word wins does. "Slot Drill" is a slot mill and not a
// drill, "Thread Forming Tap" is a tap and not a thread mill, and "Tapered Thread Mill" must not
// turn into a tap because of its first three letters. Text that names no class, such as "Roughing
// Mill", is reported as unknown and not made an end mill.
TEST(ToolCsvLibrary, TypeTextsNameTheirClassOrAreSkipped)
{
    struct Case {
        const char* text;
        bool known;
        ToolType type;
    };
    const Case cases[] = {
        {"Slot Drill", true, ToolType::SlotMill},
        {"Tapered Thread Mill", true, ToolType::ThreadMill},
        {"Thread Forming Tap", true, ToolType::Tap},
        {"Ball Nose", true, ToolType::BallMill},
        {"Flat End Mill", true, ToolType::EndMill},
        {" end MILL ", true, ToolType::EndMill},
        {"Bull Mill", true, ToolType::BullNoseMill},
        {"Spot Drill", true, ToolType::SpotDrill},
        {"Jobber Drill", true, ToolType::Drill},
        {"V Engraver", true, ToolType::EngravingTool},
        {"Engraving Tool", true, ToolType::EngravingTool},
        {"Thread Mill", true, ToolType::ThreadMill},
        {"Single Thread Cutter", true, ToolType::ThreadMill},
        {"Chamfer Mill", true, ToolType::ChamferMill},
        {"Face Mill", true, ToolType::FaceMill},
        {"Tap", true, ToolType::Tap},
        {"Tapered End Mill", false, ToolType::EndMill},
        {"Roughing Mill", false, ToolType::EndMill},
        {"", false, ToolType::EndMill},
    };
    for (const Case& c : cases) {
        // Starts from a value that is wrong for every known row except "Face Mill", so a call that
        // returns true without setting the type is noticed.
        ToolType type = ToolType::FaceMill;
        const bool known = cam::toolTypeFromCsvText(QString::fromUtf8(c.text), &type);
        EXPECT_EQ(known, c.known) << c.text;
        if (c.known && known) {
            EXPECT_EQ(type, c.type) << c.text;
        }
    }

    // An unknown type costs only its own row: Y is still read. The skipped entry pairs the name as
    // written with the type in lower case and without spaces.
    const cam::ToolCsvResult result = cam::readToolCsv("X,Tapered End Mill\nY,Slot Drill\n");
    ASSERT_EQ(result.tools.size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<cam::SlotMill>(result.tools[0]));
    EXPECT_EQ(result.skipped, QStringList{"X: taperedendmill"});
}

// A number outside the range is moved to the nearest limit: diameter 0.05 becomes 0.1 and 5000
// becomes 1000. Text that is not a number, such as "6 mm", gives the default 10, and so does
// 1e-999, which is too small for a double. An empty shank takes the diameter after it was held to
// the range, which is why the first row expects 0.1 twice.
TEST(ToolCsvLibrary, NumbersAreHeldToTheFormRangesAndBadOnesTakeDefaults)
{
    struct Case {
        const char* row;
        double diameter;
        double shank;
        int flutes;
    };
    // Flutes run from 1 to 20 and lose their fraction: 3.9 gives 3, 0.5 gives 1 and 99 gives 20.
    // Left out, they are 2.
    const Case cases[] = {
        {"a,End Mill,0.05", 0.1, 0.1, 2},
        {"a,End Mill,1e-999,4", 10, 4, 2},
        {"a,End Mill,6 mm", 10, 10, 2},
        {"a,End Mill,5000,,,,,3.9", 1000, 1000, 3},
        {"a,End Mill,6,,,,,0", 6, 6, 1},
        {"a,End Mill,6,,,,,-3", 6, 6, 1},
        {"a,End Mill,6,,,,,99", 6, 6, 20},
        {"a,End Mill,6,1e9,,,,0.5", 6, 1000, 1},
    };
    for (const Case& c : cases) {
        const auto tool = only(c.row);
        ASSERT_TRUE(tool);
        EXPECT_DOUBLE_EQ(tool->diameter, c.diameter) << c.row;
        EXPECT_DOUBLE_EQ(tool->shankDiameter, c.shank) << c.row;
        EXPECT_EQ(tool->flutes, c.flutes) << c.row;
    }

    // A name and a type only: every other column takes its default.
    const auto plain = only("Just A Mill,End Mill");
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->diameter, 10);
    EXPECT_DOUBLE_EQ(plain->shankDiameter, 10);
    EXPECT_EQ(plain->material, "Solid Carbide");
    EXPECT_DOUBLE_EQ(plain->fluteLength, 25);
    EXPECT_DOUBLE_EQ(plain->overallLength, 50);
    EXPECT_EQ(plain->flutes, 2);
    EXPECT_DOUBLE_EQ(plain->spindleSpeed, 1000);
    EXPECT_DOUBLE_EQ(plain->feedRate, 500);
    EXPECT_DOUBLE_EQ(plain->plungeRate, 200);

    // Field by field: the empty name becomes "Imported Tool", Flute Length 0 stays, Overall Length
    // 0.01 rises to 0.1, Spindle Speed 1e7 falls to 100000 and Feed Rate -5 rises to 0. A negative
    // feed is not a size, so it does not refuse the row.
    const auto speeds = only(",End Mill,6,,,0,0.01,,1e7,-5,12");
    ASSERT_TRUE(speeds);
    EXPECT_EQ(speeds->name, "Imported Tool");
    EXPECT_DOUBLE_EQ(speeds->fluteLength, 0);
    EXPECT_DOUBLE_EQ(speeds->overallLength, 0.1);
    EXPECT_DOUBLE_EQ(speeds->spindleSpeed, 100000);
    EXPECT_DOUBLE_EQ(speeds->feedRate, 0);
    EXPECT_DOUBLE_EQ(speeds->plungeRate, 12);

    // A decimal comma splits the number and shifts the later columns.
    const auto shifted = only("s,End Mill,6,35,HSS");
    ASSERT_TRUE(shifted);
    EXPECT_DOUBLE_EQ(shifted->diameter, 6);
    EXPECT_DOUBLE_EQ(shifted->shankDiameter, 35);
    EXPECT_EQ(shifted->material, "HSS");
}

// Columns past Plunge Rate are read only for the classes that use them. An empty angle gives the
// same default as a missing one here, unlike importFromCsv, where it turns into 0.
TEST(ToolCsvLibrary, ClassColumnsAreReadForTheirClassWithHeldDefaults)
{
    // Columns:  0 1 2 3 4 5 6 7 8 9 10 | 11 corner 12 tip 13 incl 14 tipD 15 pitch 16 size 17 width 18 neck
    //           19 neckL 20 body 21 depth 22 arbor 23 lead
    const QByteArray tail = ",,,,,,,,,";
    const auto chamfer = std::dynamic_pointer_cast<cam::ChamferMill>(
        only("c,Chamfer Mill,10,10,,,,,,,,,,60,0.5"));
    ASSERT_TRUE(chamfer);
    EXPECT_DOUBLE_EQ(chamfer->includedAngle, 60);
    EXPECT_DOUBLE_EQ(chamfer->tipDiameter, 0.5);
    const auto plainChamfer = std::dynamic_pointer_cast<cam::ChamferMill>(only("c,Chamfer Mill,10,10,,,,,,,,,,,"));
    ASSERT_TRUE(plainChamfer);
    EXPECT_DOUBLE_EQ(plainChamfer->includedAngle, 90);
    EXPECT_DOUBLE_EQ(plainChamfer->tipDiameter, 0);

    const auto engraver = std::dynamic_pointer_cast<cam::EngravingTool>(only("e,V Engraver,6" + tail));
    ASSERT_TRUE(engraver);
    EXPECT_DOUBLE_EQ(engraver->includedAngle, 45);
    EXPECT_DOUBLE_EQ(engraver->tipDiameter, 0.1);
    const auto wideEngraver =
        std::dynamic_pointer_cast<cam::EngravingTool>(only("e,Engraving Tool,6,,,,,,,,,,,500,250"));
    ASSERT_TRUE(wideEngraver);
    EXPECT_DOUBLE_EQ(wideEngraver->includedAngle, 180);
    EXPECT_DOUBLE_EQ(wideEngraver->tipDiameter, 100);

    const auto mill = std::dynamic_pointer_cast<cam::ThreadMill>(only("t,Thread Mill,6,,,,,,,,,,,,,1.25"));
    ASSERT_TRUE(mill);
    EXPECT_DOUBLE_EQ(mill->pitch, 1.25);
    // A thread mill with no Flutes value gets 1 tooth, although an end mill without one gets 2
    // flutes.
    EXPECT_EQ(mill->numberOfTeeth, 1);
    const auto defaultMill = std::dynamic_pointer_cast<cam::ThreadMill>(only("t,Thread Mill,6"));
    ASSERT_TRUE(defaultMill);
    EXPECT_DOUBLE_EQ(defaultMill->pitch, cam::ThreadMill().pitch);

    const auto tap = std::dynamic_pointer_cast<cam::Tap>(only("t,Tap,6"));
    ASSERT_TRUE(tap);
    EXPECT_DOUBLE_EQ(tap->pitch, 1);
    EXPECT_EQ(tap->threadSize, "M6");
    // Thread Size is present but empty here and stays empty, whereas the row above has no such
    // field and gets M6. The trailing comma makes the difference.
    const auto sizedTap = std::dynamic_pointer_cast<cam::Tap>(only("t,Tap,6,,,,,,,,,,,,,0.8,"));
    ASSERT_TRUE(sizedTap);
    EXPECT_DOUBLE_EQ(sizedTap->pitch, 0.8);
    EXPECT_EQ(sizedTap->threadSize, "");

    // The neck diameter defaults to 0.8 of the shank: 0.8 * 10 = 8.
    const auto slot = std::dynamic_pointer_cast<cam::SlotMill>(only("s,Slot Mill,16,10"));
    ASSERT_TRUE(slot);
    EXPECT_DOUBLE_EQ(slot->cutterWidth, 3);
    EXPECT_DOUBLE_EQ(slot->neckDiameter, 8);
    EXPECT_DOUBLE_EQ(slot->neckLength, 10);
    // The neck default uses the shank as held, not as written.
    const auto heldSlot = std::dynamic_pointer_cast<cam::SlotMill>(only("s,Slot Mill,16,0.02"));
    ASSERT_TRUE(heldSlot);
    // Shank 0.02 is first raised to 0.1, so the neck is 0.08 and not 0.016.
    EXPECT_DOUBLE_EQ(heldSlot->neckDiameter, 0.8 * 0.1);

    const auto face = std::dynamic_pointer_cast<cam::FaceMill>(only("f,Face Mill,63,22"));
    ASSERT_TRUE(face);
    // With its column missing, the body takes the row's diameter, 63; importFromCsv uses a fixed
    // 42 instead.
    EXPECT_DOUBLE_EQ(face->bodyDiameter, 63);
    EXPECT_DOUBLE_EQ(face->maxCuttingDepth, 5);
    EXPECT_DOUBLE_EQ(face->arborHoleDiameter, 22);
    EXPECT_DOUBLE_EQ(face->leadAngle, 45);
    const auto leaning = std::dynamic_pointer_cast<cam::FaceMill>(only("f,Face Mill,63,22,,,,,,,,,,,,,,,,,,,,120"));
    ASSERT_TRUE(leaning);
    EXPECT_DOUBLE_EQ(leaning->leadAngle, 90);

    const auto drill = std::dynamic_pointer_cast<cam::Drill>(only("d,Drill,6"));
    ASSERT_TRUE(drill);
    EXPECT_DOUBLE_EQ(drill->tipAngle, 118);
    // An angle of 0 is raised to 1. It is neither refused as a size nor replaced by the default of
    // 118.
    const auto flatDrill = std::dynamic_pointer_cast<cam::Drill>(only("d,Drill,6,,,,,,,,,,0"));
    ASSERT_TRUE(flatDrill);
    EXPECT_DOUBLE_EQ(flatDrill->tipAngle, 1);
    const auto bull = std::dynamic_pointer_cast<cam::BullNoseMill>(only("b,Bull Mill,10,,,,,,,,,1.5,140"));
    ASSERT_TRUE(bull);
    EXPECT_DOUBLE_EQ(bull->cornerRadius, 1.5);
}

TEST(ToolCsvLibrary, RowsWithASizeOutOfReasonAreRefusedByRowAndColumn)
{
    // Line 1 is the header, so the first cutter is row 2, as a spreadsheet
    // numbers it.
    struct Case {
        const char* row;
        const char* refusal; // empty: the row imports
    };
    const Case cases[] = {
        {"Trial Bad Negative,End Mill,-3.0,6.0", "column 3 \"Diameter\": -3.0 is not a size; it must be a finite "
                                                "number above 0."},
        {"z,End Mill,0", "column 3 \"Diameter\": 0 is not a size; it must be a finite number above 0."},
        {"i,End Mill,inf", "column 3 \"Diameter\": inf is not a size; it must be a finite number above 0."},
        {"n,End Mill,6,nan", "column 4 \"Shank Diameter\": nan is not a size; it must be a finite number above 0."},
        {"o,End Mill,1e999", "column 3 \"Diameter\": 1e999 is not a size; it must be a finite number above 0."},
        {"f,End Mill,6,6,,-1", "column 6 \"Flute Length\": -1 is not a size; it must be a finite number of 0 or "
                              "more."},
        {"l,End Mill,6,6,,20,0", "column 7 \"Overall Length\": 0 is not a size; it must be a finite number above "
                                "0."},
        {"b,Bull Mill,6,6,,,,,,,,-0.5", "column 12 \"Corner Radius\": -0.5 is not a size; it must be a finite "
                                       "number of 0 or more."},
        {"e,Engraving Tool,6,6,,,,,,,,,,,-1", "column 15 \"Tip Diameter\": -1 is not a size; it must be a finite "
                                             "number of 0 or more."},
        {"t,Tap,6,6,,,,,,,,,,,,-1", "column 16 \"Pitch\": -1 is not a size; it must be a finite number of 0 or "
                                   "more."},
        {"s,Slot Mill,16,10,,,,,,,,,,,,,,3,-8", "column 19 \"Neck Diameter\": -8 is not a size; it must be a "
                                               "finite number of 0 or more."},
        {"f,Face Mill,50,22,,0,50,,,,,,,,,,,,,,50,5,0", "column 23 \"Arbor Hole Dia\": 0 is not a size; it must "
                                                       "be a finite number above 0."},
        // Zero where it is a size, columns of other classes, and fields
        // that hold no number (they take their defaults) import.
        {"ok,Face Mill,50,22,,0,50,,,,,,,,,,,,,,50,5,22", ""},
        {"ok,End Mill,6,6,,20,60,,,,,-1,,,-1,-1,,-1,-1,-1,-1,-1,-1", ""},
        {"ok,End Mill,abc,,,,", ""},
        {"ok,Drill,6,6,,,,,,,,,-90", ""},
    };
    for (const Case& c : cases) {
        // The header puts the case in row 2. Columns are found by position, so a header of only
        // two names is enough.
        const cam::ToolCsvResult result = cam::readToolCsv(QByteArray("Tool Name,Type\n") + c.row + "\n");
        if (*c.refusal) {
            EXPECT_TRUE(result.tools.isEmpty()) << c.row;
            EXPECT_EQ(result.refused, QStringList{QStringLiteral("Row 2, ") + c.refusal}) << c.row;
        } else {
            EXPECT_EQ(result.tools.size(), 1) << c.row;
            EXPECT_TRUE(result.refused.isEmpty()) << c.row << " " << result.refused.join("|").toStdString();
        }
    }

    // The file: four rows in the template's columns, one of them
    // negative. The other three import; blank lines still count as rows.
    QByteArray file = cam::toolCsvTemplate().split('\n').first() + "\n";
    file += "Trial Good A,End Mill,6.0,6.0,Solid Carbide,20.0,60.0,3,3000,800,400,0,0,0,0,0,,0,0,0,0,0,0,0\n\n";
    // The blank line after Trial Good A is row 3, which makes this one row 4.
    file += "Trial Bad Negative,End Mill,-3.0,6.0,Solid Carbide,20.0,60.0,3,3000,800,400,0,0,0,0,0,,0,0,0,0,0,0,0\n";
    file += "Trial Good B,Ball Mill,8.0,8.0,Solid Carbide,20.0,60.0,2,3000,800,400,0,0,0,0,0,,0,0,0,0,0,0,0\n";
    file += "Trial Good C,Drill,5.0,5.0,HSS,30.0,70.0,2,2000,200,200,0,118,0,0,0,,0,0,0,0,0,0,0\n";
    const cam::ToolCsvResult mixed = cam::readToolCsv(file);
    ASSERT_EQ(mixed.tools.size(), 3);
    EXPECT_EQ(mixed.tools[1]->name, "Trial Good B");
    EXPECT_EQ(mixed.refused, QStringList{"Row 4, column 3 \"Diameter\": -3.0 is not a size; it must be a finite "
                                         "number above 0."});
}

TEST(ToolCsvLibrary, LinesHeaderAndSkippedRows)
{
    // A first line that is a cutter is read; only the first line may be a
    // header; a single field is dropped silently; a BOM and CRLF are fine.
    const cam::ToolCsvResult noHeader = cam::readToolCsv("\xEF\xBB\xBF  \r\nFirst,End Mill\r\n\r\nlone\r\n"
                                                         "NAMED mill,Ball Mill\r\n");
    // The first line holds only a byte order mark and spaces, and "lone" has a single field, so
    // two cutters remain. "NAMED mill" comes after the first line and is therefore not taken for a
    // header.
    ASSERT_EQ(noHeader.tools.size(), 2);
    EXPECT_EQ(noHeader.tools[0]->name, "First");
    EXPECT_EQ(noHeader.tools[1]->name, "NAMED mill");
    EXPECT_TRUE(noHeader.skipped.isEmpty());

    const cam::ToolCsvResult header = cam::readToolCsv("my tool name,whatever\n\"q\",End Mill\n");
    ASSERT_EQ(header.tools.size(), 1);
    // Quotes have no special meaning and stay in the name.
    EXPECT_EQ(header.tools[0]->name, "\"q\"");

    QByteArray unknown = "Tool Name,Type\n";
    for (int i = 0; i < 25; ++i)
        unknown += "T" + QByteArray::number(i) + ",Mystery " + QByteArray::number(i) + "\n";
    const cam::ToolCsvResult skipped = cam::readToolCsv(unknown);
    EXPECT_TRUE(skipped.tools.isEmpty());
    ASSERT_EQ(skipped.skipped.size(), 25);
    EXPECT_EQ(skipped.skipped[3], "T3: mystery3");
}

// Two cutters count as the same if they cut the same shape. Id, name, number, speeds, material and
// the thread size label may differ, but a changed diameter or another class may not.
TEST(ToolCsvLibrary, CuttingGeometryIgnoresIdentityAndSpeeds)
{
    cam::ThreadMill a;
    const auto b = cam::copyTool(a);
    b->id = "other";
    b->name = "renamed";
    b->number = 7;
    b->feedRate = 1;
    b->spindleSpeed = 2;
    b->material = "HSS";
    std::static_pointer_cast<cam::ThreadMill>(b)->threadSize = "M8";
    EXPECT_TRUE(cam::sameCuttingGeometry(a, *b));
    b->diameter += 1;
    EXPECT_FALSE(cam::sameCuttingGeometry(a, *b));
    cam::EndMill end;
    cam::BallMill ball;
    EXPECT_FALSE(cam::sameCuttingGeometry(end, ball));
}

// An operation is marked when its tool is among the changed ids and no active copy hides that
// tool. The count of 2 is made up of the library-only cutter and "gone", an id that is in neither
// store; the shadowed one still resolves to its registered copy, which did not change.
TEST(ToolCsvLibrary, OperationsOnChangedLibraryCuttersAreMarked)
{
    // The checks on index 0 and size 2 need the shared library to be empty at this point.
    cam::ToolLibrary& library = cam::ToolLibrary::instance();
    const auto onlyInLibrary = cam::createTool(ToolType::EndMill);
    const auto shadowed = cam::createTool(ToolType::EndMill);
    library.addTool(onlyInLibrary);
    library.addTool(shadowed);
    library.registerActiveTool(cam::copyTool(*shadowed));

    auto make = [](const QString& toolId) {
        auto op = std::make_shared<cam::ContourOperation>();
        op->toolId = toolId;
        op->isDirty = false;
        return op;
    };
    // "untouched" is not among the changed ids, and the null entry must be stepped over.
    const std::vector<std::shared_ptr<cam::Operation>> ops = {make(onlyInLibrary->id), make(shadowed->id),
                                                               make("gone"), make("untouched"), nullptr};
    EXPECT_EQ(cam::markOperationsUsingLibraryTools(ops, {onlyInLibrary->id, shadowed->id, "gone"}), 2);
    EXPECT_TRUE(ops[0]->isDirty);
    EXPECT_FALSE(ops[1]->isDirty);
    EXPECT_TRUE(ops[2]->isDirty);
    EXPECT_FALSE(ops[3]->isDirty);

    // replaceTool keeps the position and refuses an unknown id.
    const auto edited = cam::copyTool(*onlyInLibrary);
    edited->diameter = 3;
    // The copy kept its id, which is how replaceTool finds the entry to exchange.
    EXPECT_TRUE(library.replaceTool(edited));
    EXPECT_EQ(library.getTools().indexOf(edited), 0);
    // getLibraryTool looks past the active tools, while getTool returns the registered copy for
    // the same id.
    EXPECT_EQ(library.getLibraryTool(shadowed->id), shadowed);
    EXPECT_NE(library.getTool(shadowed->id), shadowed);
    const auto stranger = cam::createTool(ToolType::Drill);
    EXPECT_FALSE(library.replaceTool(stranger));
    EXPECT_EQ(library.getTools().size(), 2);
    // Removes the registered copy so that it cannot shadow lookups in tests that run later in this
    // process.
    library.clearActiveTools();
}

} // namespace
