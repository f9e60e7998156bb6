// Posting checks the program against the model's part: feed moves into it
// are gouges, a holder that reaches it is a collision, and the summary says
// what was found, or that there was no part to check.
#include "custompostfixtures.h"
#include "platefixture.h"
#include "postfixtures.h"
#include "promptrecorder.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "cam/model/chainoperations.h"
#include "document/document.h"
#include "post/postprocessordialog.h"
#include "tests/tools/sketch/heldrun.h"

using namespace posttest;

namespace {

// A block 100 x 100 x 20 with its top at Z 0.
TopoDS_Shape block() { return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -20), gp_Pnt(100, 100, 0)).Shape(); }

// A block 60 x 60 x 100 with its top at Z 0 and a 20 mm bore through its middle.
TopoDS_Shape boredBlock()
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -100), gp_Pnt(60, 60, 0)).Shape();
    // The cylinder runs from Z -110 to Z 10, 10 mm past both faces, so the cut leaves an open bore
    // without a skin at either end.
    const TopoDS_Shape bore =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 30, -110), gp_Dir(0, 0, 1)), 10.0, 120.0).Shape();
    return BRepAlgoAPI_Cut(box, bore).Shape();
}

// A D6 end mill with 13 mm of flutes, 50 mm long.
std::shared_ptr<cam::Tool> shortTool()
{
    // Shank and cutter are equally wide, so in a bore the cutter fits, only the holder can touch
    // the part.
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = QStringLiteral("tool-d6");
    tool->name = QStringLiteral("End Mill D6 4F");
    tool->number = 3;
    tool->diameter = 6.0;
    tool->shankDiameter = 6.0;
    tool->fluteLength = 13.0;
    tool->overallLength = 50.0;
    return tool;
}

// The moves are taken as given, not generated, and are not held to the -5 set here: the bore test
// plunges to -72.
std::shared_ptr<cam::PocketOperation> pocket(const QString& toolId, std::vector<cam::ToolpathMove> moves)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->name = QStringLiteral("Pocket 1");
    op->toolId = toolId;
    setHeights(*op, -5.0);
    op->toolpath = std::move(moves);
    return op;
}

class PostPartCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        nameApplication();
        ASSERT_TRUE(out.isValid());
        // Stored settings are wiped so that choices kept from an earlier run cannot change what
        // the dialog does.
        QSettings(QStringLiteral("VORTAK"), QStringLiteral("LumoraStudio")).clear();
    }

    void addBody(const TopoDS_Shape& shape)
    {
        ImportedSolidBody body;
        body.shape = shape;
        body.name = "Body";
        document->addSolid(body);
    }

    // Posts with Yes to the warning and returns the summary's text.
    QString post(const OperationList& operations, const std::vector<std::shared_ptr<cam::Tool>>& tools = {})
    {
        // Each call makes a new dialog on the shared document, so bodies have to be added before
        // it. The prompts are not cleared between calls; last() picks the newest.
        cam::PostProcessorDialog dialog(operations);
        // Without tools of its own a test gets the two that the operations here name by id,
        // tool-flat-10 and tool-d6.
        dialog.setDocumentTools(tools.empty() ? std::vector<std::shared_ptr<cam::Tool>>{flatTool(), shortTool()}
                                              : tools);
        dialog.setDocument(document);
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("outputPathEdit"));
        path->setText(out.filePath("part.nc"));
        // Yes lets posting go on past a safety warning; without it there would be no summary to
        // return.
        prompts.answer(QMessageBox::Yes);
        QPushButton* button = buttonNamed(dialog, QStringLiteral("Post Process"));
        EXPECT_NE(button, nullptr);
        if (button)
            button->click();
        // A non-fatal check, as this function returns a value; the summary is still read when it
        // fails.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        return prompts.last("Post Processing Complete").text;
    }

    QString warning() const { return prompts.last("Safety Verification Warning").text; }

    QTemporaryDir out;
    std::shared_ptr<core::CadCamDocument> document = std::make_shared<core::CadCamDocument>();
    PromptRecorder prompts;
};

} // namespace

TEST_F(PostPartCheck, AFeedIntoThePartIsWarnedAboutAndCounted)
{
    addBody(block());
    // Moves count from 0, so the plunge is #2. It ends 5 mm under the top at Z 0, and the feed to
    // X 80 stays at that depth: two gouging moves. The last rapid, which leaves the cut, is not
    // counted.
    const QString summary = post({pocket("tool-flat-10", {rapid(50, 50, 50), rapid(50, 50, 5), plunge(50, 50, -5),
                                                          feed(80, 50, -5), rapid(80, 50, 50)})});
    EXPECT_TRUE(warning().contains("<li><b>Op #1 [Pocket 1]: Gouge at move #2: the cutter runs 5.000 mm below the "
                                   "part's surface at (50.000, 50.000, -5.000); 2 moves cut into the part.</b></li>"))
        << warning().toStdString();
    EXPECT_TRUE(summary.contains("• Collisions: 0<br>• Gouges: 2<br>")) << summary.toStdString();
}

TEST_F(PostPartCheck, AShortToolDownABoreIsACollision)
{
    addBody(boredBlock());
    // At Z -72 the top end of the 50 mm tool is at Z -22, so the holder is drawn down to the
    // block. The cutter, 3 mm in radius, has 7 mm of room to the bore's wall and so gives no
    // gouge.
    const QString summary =
        post({pocket("tool-d6", {rapid(30, 30, 50), rapid(30, 30, 5), plunge(30, 30, -72), rapid(30, 30, 50)})});
    EXPECT_TRUE(warning().contains("<li><b>Op #1 [Pocket 1]: Collision detected at move #2 (Holder collision) at "
                                   "(30, 30, 0). Recommended min flute length: 13 mm, min gauge length: 74 mm."
                                   "</b></li>"))
        << warning().toStdString();
    EXPECT_FALSE(warning().contains("Gouge"));
    EXPECT_TRUE(summary.contains("• Collisions: 1<br>• Gouges: 0<br>")) << summary.toStdString();
}

TEST_F(PostPartCheck, AProgramThatClearsThePartGivesNoneOfEither)
{
    // Round a 40 mm block with a 10 mm cutter, touching its walls.
    addBody(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -10), gp_Pnt(40, 40, 0)).Shape());
    // The cutter's centre keeps 5 mm outside the block, at -5 and 45, which is just its radius:
    // its edge runs along the walls at 0 and 40. Touching must not count as cutting in.
    const QString summary =
        post({pocket("tool-flat-10", {rapid(-5, -5, 50), rapid(-5, -5, 5), plunge(-5, -5, -5), feed(45, -5, -5),
                                      feed(45, 45, -5), feed(-5, 45, -5), feed(-5, -5, -5), rapid(-5, -5, 50)})});
    EXPECT_FALSE(prompts.titles().contains("Safety Verification Warning")) << warning().toStdString();
    EXPECT_TRUE(summary.contains("• Collisions: 0<br>• Gouges: 0<br>")) << summary.toStdString();
}

TEST_F(PostPartCheck, WithoutASolidGougesAreNotChecked)
{
    // A 2D drawing, and one whose only body is a sheet.
    const auto program = [] {
        // Builds a new operation for each posting, so the second does not start from one the first
        // has already handled.
        return OperationList{pocket("tool-flat-10", {rapid(50, 50, 50), plunge(50, 50, -5), rapid(50, 50, 50)})};
    };
    EXPECT_TRUE(post(program()).contains("• Gouges: not checked (no solid part)<br>"));
    // The plunge goes through this sheet, but a face encloses no volume, so there is no inside to
    // cut into and the summary must say the same as without a body.
    addBody(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 100, 0, 100).Shape());
    EXPECT_TRUE(post(program()).contains("• Gouges: not checked (no solid part)<br>"));
}

TEST_F(PostPartCheck, ALongCheckShowsItsProgressAndCancelWritesNothing)
{
    addBody(block());
    const OperationList program{
        pocket("tool-flat-10", {rapid(50, 50, 50), plunge(50, 50, -5), feed(80, 50, -5), rapid(80, 50, 50)})};
    // The dialog is made here and not through post(), which expects it to be accepted and answers
    // Yes.
    cam::PostProcessorDialog dialog(program);
    dialog.setDocumentTools({flatTool()});
    dialog.setDocument(document);
    dialog.findChild<QLineEdit*>(QStringLiteral("outputPathEdit"))->setText(out.filePath("held.nc"));
    QPushButton* button = buttonNamed(dialog, QStringLiteral("Post Process"));
    ASSERT_NE(button, nullptr);
    {
        // The guard has to exist before the click, because the click returns only when the check
        // has ended. The inner scope ends it before the second one is made.
        sketchtest::HeldRun held(true);
        button->click();
        EXPECT_TRUE(held.dialogSeen) << "a modal progress box with Cancel";
        EXPECT_GT(held.ticks, 0) << "the GUI thread kept turning";
    }
    // A cancelled check ends quietly: neither a warning nor a summary, no file, and the dialog is
    // not accepted, so it can be used again below.
    EXPECT_TRUE(prompts.requests.isEmpty()) << prompts.titles().join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.filePath("held.nc")));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Let run, the same check ends in its warning.
    sketchtest::HeldRun held(false);
    button->click();
    EXPECT_TRUE(held.dialogSeen);
    // No answer is prepared for the warning, so posting stops there and no summary follows.
    EXPECT_EQ(prompts.titles(), QStringList{"Safety Verification Warning"});
}

// The plate machined as modelled by its seven operations: no gouge, the
// engraving left out with a line saying why; each operation named by its
// number in the project's list, also when posted alone, and the pocket run
// 2 mm deep named by its deepest point.
TEST_F(PostPartCheck, ThePlateAsModelledPostsWithoutGougesAndEachOperationIsNamedByItsNumber)
{
    using namespace platetest;
    addBody(plate());
    const std::vector<std::shared_ptr<cam::Tool>> tools = {
        endMill("End Mill D16", 1, 16.0), endMill("End Mill D10", 2, 10.0), endMill("End Mill D8", 3, 8.0),
        drill("Drill D10 140", 4, 10.0, 140.0), drill("Drill D6.8 118", 5, 6.8, 118.0),
        chamferMill("Chamfer Mill D10 90", 6, 10.0, 90.0, 0.5), engraver("Engraving D3 60", 7, 3.0, 60.0, 0.2)};
    // The arguments choose between the two pocket functions: a tool takes the plate's generator,
    // an id with moves takes the helper above.
    OperationList program = {facing(tools[0]),      outline(tools[1]),   pocket(tools[2]),   throughHole(tools[3]),
                             blindHole(tools[4]), chamfer(tools[5]), engraving(tools[6])};
    for (const auto& op : program) {
        // An operation without moves would pass the gouge check for nothing, so each path has to
        // be there first.
        ASSERT_FALSE(op->toolpath.empty()) << op->name.toStdString();
        op->isDirty = false;
    }
    // The document's list gives the operations their numbers, so it has to be set before posting.
    document->setOperations(program);

    const QString summary = post(program, tools);
    EXPECT_FALSE(prompts.titles().contains("Safety Verification Warning")) << warning().toStdString();
    EXPECT_TRUE(summary.contains("• Collisions: 0<br>• Gouges: 0<br>")) << summary.toStdString();
    // The engraving is the seventh entry, and it is reported in the summary and not as a warning.
    EXPECT_TRUE(summary.contains(
        "<p>Op #7 [Engraving]: gouges not checked: an engraving cuts the part's surface by design.</p>"))
        << summary.toStdString();

    auto deep = pocket(tools[2], 2.0);
    deep->isDirty = false;
    // The deeper pocket takes over index 2 and so number 3. The list is set again because the
    // document has to know this new object; posted alone, its place in the posted list would make
    // it #1.
    program[2] = deep;
    document->setOperations(program);
    post({deep}, tools);
    // The generator decides the move numbers, so the text is compared only up to them. The depth
    // is fixed: 2 mm too deep gives 2.000.
    EXPECT_TRUE(warning().contains("<li><b>Op #3 [Pocket]: Gouge: the cutter runs below the part's surface "
                                   "first at move #"))
        << warning().toStdString();
    EXPECT_TRUE(warning().contains("; deepest 2.000 mm at move #")) << warning().toStdString();
}
