/*
 * Checks how ToolLibrary::importFromCsv turns a CSV file into library tools. The tests write a
 * header and some rows to the fixture's work folder, import them into the shared library, then
 * look at getTools() and the captured warnings. A good import replaces what the library held and a
 * refused one leaves it alone; a seed tool added beforehand tells the two apart. Poor rows end in
 * one of three ways: skipped silently, left out with a warning, or the whole file refused.
 */
#include "cam/model/toollibrary.h"

#include "tests/cam/model/tool_library_fixture.h"

using namespace cam;
using lumora_test::ToolLibraryFixture;

namespace {

// The rows below rely on the order of these 24 columns. The first eleven, up to Plunge Rate, are
// common to every cutter; the rest belong to particular classes, so a row may stop after the
// eleventh.
const char* const kHeader =
    "Tool Name,Type,Diameter,Shank Diameter,Material,Flute Length,Overall Length,Flutes,"
    "Spindle Speed,Feed Rate,Plunge Rate,Corner Radius,Tip Angle,Included Angle,Tip Diameter,"
    "Pitch,Thread Size,Cutter Width,Neck Diameter,Neck Length,Body Diameter,Max Cut Depth,"
    "Arbor Hole Dia,Lead Angle\n";

// Returns the first tool with that name, cast to the class the test expects. Null means either no
// such name or a tool of another class, so a non-null result also proves that the Type text chose
// the right class.
template <typename T>
std::shared_ptr<T> toolNamed(const QString& name)
{
    for (const auto& tool : ToolLibrary::instance().getTools()) {
        if (tool->name == name)
            return std::dynamic_pointer_cast<T>(tool);
    }
    return nullptr;
}

} // namespace

class ToolCsvImportTest : public ToolLibraryFixture {
protected:
    QString csv(const QByteArray& body)
    {
        const QString path = workDir.filePath("tools.csv");
        writeFile(path, QByteArray(kHeader) + body);
        return path;
    }

    // Puts one tool in the library before the import. Its absence afterwards shows a replacement,
    // its presence a refusal.
    void seedLibrary()
    {
        seed = createTool(ToolType::EndMill);
        library().addTool(seed);
    }

    std::shared_ptr<Tool> seed;
};

TEST_F(ToolCsvImportTest, EveryTypeReadsItsOwnColumns)
{
    seedLibrary();
    // The padding in the first row must be trimmed away, since the tool is looked up as "Flat 6"
    // and its material compared with "HSS". Its trailing 9s fill columns that belong to other
    // classes.
    const QString path = csv(
        "  Flat 6 , End Mill ,6,6, HSS ,13,50,4,6000,900,450,9,9,9,9,9,9,9,9,9,9,9,9,9\n"
        "Bull,Bull Mill,10,10,Carbide,22,72,4,3800,910,455,1.5,,,,,,,,,,,,\n"
        "Spot,Spot Drill,6,6,Carbide,10,50,2,3200,250,150,,120\n"
        "Drill,Drill,5,5,Carbide,25,52,2,4450,310,310,,140\n"
        "Engraver,Engraving Tool,3,3,Carbide,12,50,2,10000,500,150,,,30,0.1\n"
        "Chamfer,Chamfer Mill,10,10,Carbide,8,65,3,3200,385,190,,,,0.5\n"
        "Tap,Tap,8,6,HSS,16,90,3,400,500,500,,,,,1.25, M8 \n"
        "TM,Thread Mill,5,5,Carbide,16,44,0,5100,535,270,,,,,1.25,M8\n"
        "Slot,Slot Mill,20,20,Carbide,38,104,2,1600,130,65,,,,,,,3,12,18\n"
        "Face,Face Mill,50,22,Indexable,0,40,6,1250,900,450,,,,,,,,,,50,5,22,45\n"
        "Ball short,Ball Mill,4,4,Carbide,11,50,2,9550,380,190\n");

    ASSERT_TRUE(library().importFromCsv(path));
    const auto& tools = library().getTools();
    ASSERT_EQ(tools.size(), 11);
    EXPECT_EQ(library().getTool(seed->id), nullptr);

    QStringList seen;
    for (const auto& tool : tools) {
        // The file has no column for the number or the offsets, and this import leaves them at 0.
        EXPECT_EQ(tool->number, 0);
        EXPECT_EQ(tool->lengthOffset, 0);
        EXPECT_EQ(tool->diameterOffset, 0);
        EXPECT_FALSE(seen.contains(tool->id));
        seen.append(tool->id);
    }

    const auto flat = toolNamed<EndMill>("Flat 6");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->diameter, 6.0);
    EXPECT_EQ(flat->material, QString("HSS"));
    EXPECT_EQ(flat->fluteLength, 13.0);
    EXPECT_EQ(flat->overallLength, 50.0);
    EXPECT_EQ(flat->flutes, 4);
    EXPECT_EQ(flat->spindleSpeed, 6000.0);
    EXPECT_EQ(flat->feedRate, 900.0);
    EXPECT_EQ(flat->plungeRate, 450.0);

    EXPECT_EQ(toolNamed<BullNoseMill>("Bull")->cornerRadius, 1.5);
    const auto spot = toolNamed<SpotDrill>("Spot");
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->tipAngle, 120.0);
    EXPECT_EQ(toolNamed<Drill>("Drill")->tipAngle, 140.0);
    EXPECT_EQ(toolNamed<EngravingTool>("Engraver")->includedAngle, 30.0);
    EXPECT_EQ(toolNamed<EngravingTool>("Engraver")->tipDiameter, 0.1);
    // An empty included-angle field converts to 0.
    EXPECT_EQ(toolNamed<ChamferMill>("Chamfer")->includedAngle, 0.0);
    EXPECT_EQ(toolNamed<ChamferMill>("Chamfer")->tipDiameter, 0.5);
    EXPECT_EQ(toolNamed<Tap>("Tap")->pitch, 1.25);
    EXPECT_EQ(toolNamed<Tap>("Tap")->threadSize, QString("M8"));

    const auto thread = toolNamed<ThreadMill>("TM");
    ASSERT_TRUE(thread);
    // The row gives 0 flutes, which does not become the tooth count: it stays 3. Flute Length 16
    // becomes cuttingLength, and the M8 in the Thread Size column is not taken over for a thread
    // mill.
    EXPECT_EQ(thread->numberOfTeeth, 3);
    EXPECT_EQ(thread->cuttingLength, 16.0);
    EXPECT_EQ(thread->pitch, 1.25);
    EXPECT_TRUE(thread->threadSize.isEmpty());
    EXPECT_FALSE(thread->isTapered);

    const auto slot = toolNamed<SlotMill>("Slot");
    EXPECT_EQ(slot->cutterWidth, 3.0);
    EXPECT_EQ(slot->neckDiameter, 12.0);
    EXPECT_EQ(slot->neckLength, 18.0);
    const auto face = toolNamed<FaceMill>("Face");
    EXPECT_EQ(face->bodyDiameter, 50.0);
    EXPECT_EQ(face->maxCuttingDepth, 5.0);
    EXPECT_EQ(face->arborHoleDiameter, 22.0);
    EXPECT_EQ(face->leadAngle, 45.0);
    EXPECT_TRUE(toolNamed<BallMill>("Ball short"));
}

// Covers rows that end after Plunge Rate. A missing column leaves the class default, which does
// not follow the row: the tap of diameter 8 still gets M10 with pitch 1.5. Missing is not the same
// as empty: the chamfer mill here keeps 90, while the empty field in the test above gave 0.
TEST_F(ToolCsvImportTest, ShortLinesKeepClassDefaultsAndThreadMillsDeriveTheirs)
{
    const QString path = csv(
        "Bull,Bull Mill,10,10,Carbide,22,72,4,3800,910,455\n"
        "Face,Face Mill,50,22,Indexable,0,40,6,1250,900,450\n"
        "Tap,Tap,8,6,HSS,16,90,3,400,500,500\n"
        "TM,Thread Mill,5,5,Carbide,16,44,4,5100,535,270\n"
        "Chamfer,Chamfer Mill,10,10,Carbide,8,65,3,3200,385,190\n"
        "Text,End Mill,abc,6,Carbide,13,50,x,6000,900,450\n");
    ASSERT_TRUE(library().importFromCsv(path));
    ASSERT_EQ(library().getTools().size(), 6);
    EXPECT_EQ(toolNamed<BullNoseMill>("Bull")->cornerRadius, 0.0);
    EXPECT_EQ(toolNamed<FaceMill>("Face")->bodyDiameter, 42.0);
    EXPECT_EQ(toolNamed<FaceMill>("Face")->leadAngle, 45.0);
    EXPECT_EQ(toolNamed<Tap>("Tap")->pitch, 1.5);
    EXPECT_EQ(toolNamed<Tap>("Tap")->threadSize, QString("M10"));
    EXPECT_EQ(toolNamed<ChamferMill>("Chamfer")->includedAngle, 90.0);
    const auto thread = toolNamed<ThreadMill>("TM");
    EXPECT_EQ(thread->numberOfTeeth, 4);
    EXPECT_EQ(thread->cuttingLength, 16.0);
    EXPECT_EQ(thread->profileAngle, 60.0);
    EXPECT_EQ(thread->pitch, 1.0);
    // A field that does not convert reads as 0; the tool still comes in.
    EXPECT_EQ(toolNamed<EndMill>("Text")->diameter, 0.0);
    EXPECT_EQ(toolNamed<EndMill>("Text")->flutes, 0);
}

// Rows that carry too little to build a tool are passed over and the import still succeeds. A type
// of nothing but spaces must not count as an unknown one, which would refuse the whole file.
TEST_F(ToolCsvImportTest, UnusableLinesAreSkippedSilently)
{
    seedLibrary();
    const QString path = csv(
        "\n"
        "   \n"
        "Too,Short,3\n"
        ",End Mill,6,6,Carbide,13,50,4,6000,900,450\n"
        "Nameless type, ,6,6,Carbide,13,50,4,6000,900,450\n"
        "Good,End Mill,6,6,Carbide,13,50,4,6000,900,450\n");
    ASSERT_TRUE(library().importFromCsv(path));
    const auto& tools = library().getTools();
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools[0]->name, QString("Good"));
    EXPECT_TRUE(lumora_test::capturedWarnings().isEmpty())
        << lumora_test::capturedWarnings().join("; ").toStdString();
}

// Rows and columns count from 1 and the header is row 1, so the second cutter is row 3 and
// Diameter is column 3. The message repeats the field as written, -3.0 and not -3, and the good
// rows on either side still come in.
TEST_F(ToolCsvImportTest, RowsWithASizeOutOfReasonAreLeftOutAndNamed)
{
    seedLibrary();
    const QString path = csv("Good,End Mill,6,6,Carbide,13,50,4,6000,900,450\n"
                             "Negative,End Mill,-3.0,6,Carbide,13,50,4,6000,900,450\n"
                             "Endless,Drill,5,5,Carbide,25,inf,2,4450,310,310\n"
                             "Also good,Drill,5,5,Carbide,25,52,2,4450,310,310\n");
    ASSERT_TRUE(library().importFromCsv(path));
    const auto& tools = library().getTools();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0]->name, QString("Good"));
    EXPECT_EQ(tools[1]->name, QString("Also good"));
    EXPECT_TRUE(warned("Tool CSV row refused: Row 3, column 3 \"Diameter\": -3.0 is not a size; it must be a "
                       "finite number above 0."));
    EXPECT_TRUE(warned("Tool CSV row refused: Row 4, column 7 \"Overall Length\": inf is not a size; it must be "
                       "a finite number above 0."));
}

TEST_F(ToolCsvImportTest, UnknownTypeRefusesTheWholeFile)
{
    struct Case {
        const char* line;
        const char* typeText;
    };
    // Type matching is case-sensitive in this import, so "end mill" is unknown although "End Mill"
    // is not.
    const Case cases[] = {
        {"Bad,end mill,6,6,Carbide,13,50,4,6000,900,450\n", "end mill"},
        // No quoting: the comma inside the quotes shifts every later column.
        {"\"Quoted, name\",End Mill,6,6,Carbide,13,50,4,6000,900,450\n", "name\""},
    };
    seedLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        lumora_test::capturedWarnings().clear();
        // Good rows stand on both sides of the unknown one, so a partial import would show up in
        // the checks below.
        const QString path = csv(QByteArray("Good,End Mill,6,6,Carbide,13,50,4,6000,900,450\n") + c.line
                                 + "Also good,Drill,5,5,Carbide,25,52,2,4450,310,310\n");

        EXPECT_FALSE(library().importFromCsv(path));
        ASSERT_EQ(library().getTools().size(), 1);
        EXPECT_EQ(library().getTools()[0], seed);
        EXPECT_TRUE(warned(QString("Unknown CSV cutter type: \"%1\"; import rejected instead of "
                                   "substituting an end mill.").arg(c.typeText)));
    }
}

TEST_F(ToolCsvImportTest, NothingToImportLeavesTheLibraryAlone)
{
    seedLibrary();
    // A header with no rows counts as a failure, so such a file cannot wipe the library.
    EXPECT_FALSE(library().importFromCsv(csv("")));
    EXPECT_EQ(library().getTools().size(), 1);

    const QString missing = workDir.filePath("missing.csv");
    EXPECT_FALSE(library().importFromCsv(missing));
    EXPECT_EQ(library().getTools().size(), 1);
    EXPECT_TRUE(warned(QString("Could not open tool CSV file: \"%1\"").arg(missing)));
}
