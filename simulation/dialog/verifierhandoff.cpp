/*
 * Hands the simulated operations to an external NC verifier: it finds the program, writes the
 * G-code and a setup file side by side in a temporary folder, and starts the verifier on the
 * G-code. run is the entry point and takes these steps in order, giving up at the first one that
 * fails, except for the setup file, which is optional. The folder is made on the first successful
 * pass and reused, so later runs replace the same two files. The G-code refers to the setup file
 * by its bare name, so both must stay in one folder.
 */
#include "simulation/dialog/verifierhandoff.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <exception>
#include <set>
#include <string>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "post/gcodenumbers.h"
#include "post/postfactory.h"
#include "ui/prompter.h"

namespace cam {
namespace {

const QString kNotFoundTitle = QStringLiteral("CIMCO Edit Not Found");

QString fixed(double value, int decimals)
{
    std::string text;
    gcode::appendFixed(text, value, decimals);
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// Types without a case of their own, including any added to ToolType later, are written as a flat
// end mill.
QString toolKeyword(ToolType type)
{
    switch (type) {
    case ToolType::BallMill:
        return QStringLiteral("END MILL SPHERE");
    case ToolType::BullNoseMill:
        return QStringLiteral("END MILL BULLNOSE");
    case ToolType::Drill:
        return QStringLiteral("DRILL");
    default:
        return QStringLiteral("END MILL FLAT");
    }
}

QString toolLine(const Tool& tool)
{
    const QString flute = fixed(tool.fluteLength > 0.001 ? tool.fluteLength : 30.0, 1);
    const QString body = fixed(tool.overallLength > 0.001 ? tool.overallLength : 50.0, 1);
    const QString head = QStringLiteral("TOOL %1 \"%2\" D=%3").arg(tool.number).arg(toolKeyword(tool.type)).arg(fixed(tool.diameter, 2));
    if (tool.type == ToolType::BullNoseMill) {
        const auto* bull = dynamic_cast<const BullNoseMill*>(&tool);
        // A tool marked as bull nose whose object is not a BullNoseMill is written with a corner
        // radius of 0.
        const double corner = bull ? bull->cornerRadius : 0.0;
        return head + QStringLiteral(" CR=%1 FL=%2 BL=%3").arg(fixed(corner, 2), flute, body);
    }
    return head + QStringLiteral(" FL=%1 BL=%2").arg(flute, body);
}

// The same rule the post applies: the project's list when it has tools, else the library.
std::shared_ptr<Tool> resolveTool(const QString& id, const QList<std::shared_ptr<Tool>>& documentTools)
{
    if (documentTools.isEmpty())
        return ToolLibrary::instance().getTool(id);
    // An id missing from a non-empty project list gives null; the library is not asked as a second
    // choice.
    for (const auto& tool : documentTools)
        if (tool && tool->id == id)
            return tool;
    return nullptr;
}

// Written in one go: a reader never sees half a file, and a link planted
// under the name is replaced, never followed.
bool writeAtomically(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << text;
    // Pushes the stream's buffer into the file before the commit. Without it the tail of the text
    // could be missing, and the status would not show a failed write.
    stream.flush();
    // If the stream failed, commit is not reached and QSaveFile discards the temporary data,
    // leaving an earlier file untouched.
    return stream.status() == QTextStream::Ok && file.commit();
}

void showExportError(QWidget* parent)
{
    ui::Prompter::warning(parent, QStringLiteral("Export Error"),
                          QStringLiteral("Failed to generate G-Code for CIMCO verification."));
}

} // namespace

VerifierHandoff::VerifierHandoff() = default;
VerifierHandoff::~VerifierHandoff() = default;

// Empty until a run has created the folder.
QString VerifierHandoff::folder() const
{
    return directory && directory->isValid() ? directory->path() : QString();
}

bool VerifierHandoff::isUsableExecutable(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The path must be absolute, so the result does not depend on the current directory, and must
    // name a file, since a directory can count as executable too.
    return info.isAbsolute() && info.exists() && info.isFile() && info.isExecutable();
}

// Puts the reference on its own line below the one holding the program number: "O1000 (PART)",
// "G21" becomes "O1000 (PART)", the reference, "G21". Without that number the reference goes at
// the very top.
QString VerifierHandoff::withSetupReference(const QString& program)
{
    const QString line = QStringLiteral("(SETUP FILE : %1.setup)\n").arg(QLatin1String(kBaseName));
    const int at = program.indexOf(QLatin1String("O1000"));
    if (at < 0)
        return line + program;
    const int end = program.indexOf(QLatin1Char('\n'), at);
    if (end < 0)
        return program;
    QString text = program;
    text.insert(end + 1, line);
    return text;
}

QString VerifierHandoff::setupText(const std::vector<std::shared_ptr<Operation>>& operations,
                                   const QList<std::shared_ptr<Tool>>& documentTools,
                                   const TopoDS_Shape& stockShape)
{
    QString text;
    if (!stockShape.IsNull()) {
        Bnd_Box box;
        // The last argument lets an existing triangulation be used for the box.
        BRepBndLib::Add(stockShape, box, true);
        // Get throws on a void box, so a shape without geometry simply yields no stock line.
        if (!box.IsVoid()) {
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            // The position is the lowest X and Y but the highest Z, in keeping with the TOP
            // origin. Ignoring the box's small gap, stock from (0, 0, -20) to (100, 60, 0) gives
            // X0 Y0 Z0 with W 100, L 60 and H 20.
            text += QStringLiteral("STOCK RECTANGLE X%1 Y%2 Z%3 W=%4 L=%5 H=%6 ORIGIN=\"TOP\"\n")
                        .arg(fixed(x0, 3), fixed(y0, 3), fixed(z1, 3), fixed(x1 - x0, 3),
                             fixed(y1 - y0, 3), fixed(z1 - z0, 3));
        }
    }
    std::set<QString> seen;
    for (const auto& operation : operations) {
        // insert reports false for an id already seen, so each tool is listed once, in order of
        // first use: operations with tools A, B, A give two lines, A then B.
        if (!operation || !seen.insert(operation->toolId).second)
            continue;
        if (const auto tool = resolveTool(operation->toolId, documentTools))
            text += toolLine(*tool) + QLatin1Char('\n');
    }
    return text;
}

QString VerifierHandoff::findExecutable(QWidget* parent) const
{
    QSettings settings(QStringLiteral("VORTAK"), QStringLiteral("Lumora"));
    const QString stored = settings.value(QLatin1String(kExecutableKey)).toString();
    if (isUsableExecutable(stored))
        return stored;
#ifdef Q_OS_WIN
    // The usual folders are tried only when no path is stored. A stored path that no longer works
    // leads to the prompt, which names it, instead of a silent switch to another program.
    if (stored.isEmpty()) {
        for (const char* candidate : {"C:/Program Files/CIMCO 2024/CIMCOEdit/CIMCOEdit.exe",
                                      "C:/Program Files (x86)/CIMCO 2024/CIMCOEdit/CIMCOEdit.exe"})
            if (QFileInfo::exists(QLatin1String(candidate)))
                return QLatin1String(candidate);
    }
#endif

    ui::Prompter::Request request;
    request.kind = ui::Prompter::Kind::Warning;
    request.title = kNotFoundTitle;
    request.text = QStringLiteral("CIMCO Edit 2024 was not found at:\n%1")
                       .arg(stored.isEmpty() ? QStringLiteral("(no verifier executable set)") : stored);
    request.buttons = QMessageBox::Ok | QMessageBox::Open;
    request.defaultButton = QMessageBox::Ok;
    request.buttonTexts = {{QMessageBox::Open, QStringLiteral("Choose Executable...")}};
    // Any answer but the choose button, including closing the box, returns an empty path, and run
    // then ends without a further message.
    if (ui::Prompter::message(parent, request) != QMessageBox::Open)
        return {};

    const QString chosen = ui::Prompter::getOpenFileName(parent, QStringLiteral("Choose NC Verifier Executable"));
    if (chosen.isEmpty())
        return {};
    const QString absolute = QFileInfo(chosen).absoluteFilePath();
    if (!isUsableExecutable(absolute)) {
        ui::Prompter::warning(parent, kNotFoundTitle, QStringLiteral("Not an executable program:\n%1").arg(chosen));
        return {};
    }
    // Stored only after the check, so the next call finds the program without asking.
    settings.setValue(QLatin1String(kExecutableKey), absolute);
    return absolute;
}

// Returns true only once the verifier process has been started. Failures are reported to the user
// here or in findExecutable; a cancelled choice just returns false.
bool VerifierHandoff::run(QWidget* parent, const std::vector<std::shared_ptr<Operation>>& operations,
                          const QList<std::shared_ptr<Tool>>& documentTools, const TopoDS_Shape& stockShape)
{
    const QString program = findExecutable(parent);
    if (program.isEmpty())
        return false;

    QString gcode;
    try {
        PostConfig config;
        // The same list that setupText resolves tools from, so program and setup file describe the
        // same tools.
        config.documentTools = documentTools;
        gcode = PostProcessorFactory::create(MachineDialect::Fanuc, config)->generateGCode(operations);
    } catch (const Standard_Failure&) {
        // A geometry fault and a standard exception both end as an empty program, which the single
        // test below reports.
        gcode.clear();
    } catch (const std::exception&) {
        gcode.clear();
    }
    if (gcode.isEmpty()) {
        showExportError(parent);
        return false;
    }

    if (!directory) {
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/%1-XXXXXX").arg(QLatin1String(kBaseName)));
        if (!made->isValid()) {
            showExportError(parent);
            return false;
        }
        // The verifier is a separate process that may still be reading after this object is gone,
        // so the folder must outlive it.
        made->setAutoRemove(false);
        // Kept only once the folder is known to be valid; after a failure the member stays empty
        // and the next run tries again.
        directory = std::move(made);
    }
    const QString base = directory->path() + QLatin1Char('/') + QLatin1String(kBaseName);
    const QString ncPath = base + QStringLiteral(".NC");
    if (!writeAtomically(ncPath, withSetupReference(gcode))) {
        showExportError(parent);
        return false;
    }
    // A setup file that cannot be written only costs the verifier its stock and tools.
    writeAtomically(base + QStringLiteral(".setup"), setupText(operations, documentTools, stockShape));

    // Arguments go to the process as a list, without a shell, so spaces in the path need no
    // quoting. The verifier starts in its own program folder.
    if (!QProcess::startDetached(program, {ncPath}, QFileInfo(program).absolutePath())) {
        ui::Prompter::warning(parent, QStringLiteral("Launch Failed"),
                              QStringLiteral("Could not launch CIMCO Edit executable."));
        return false;
    }
    return true;
}

} // namespace cam
