#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

class QTemporaryDir;
class QWidget;

namespace cam {

class Operation;
class Tool;

// Hands a program to the outside NC verifier (CIMCO Edit 2024): posts it for
// Fanuc with default settings, writes the G-code and a stock-and-tool setup
// file, and starts the verifier detached with the G-code file. The files go
// into one private folder per owner, made on the first hand-off and kept
// after the owner is gone, because the verifier reads them later.
class VerifierHandoff {
public:
    static constexpr const char* kBaseName = "VORTAK_CIMCO_Verify";
    // QSettings("VORTAK", "Lumora") key of the verifier's absolute path.
    static constexpr const char* kExecutableKey = "verifier/executable";

    VerifierHandoff();
    ~VerifierHandoff();
    VerifierHandoff(const VerifierHandoff&) = delete;
    VerifierHandoff& operator=(const VerifierHandoff&) = delete;

    // True when the verifier was started. Every refusal is reported in a box
    // (through ui::Prompter) with `parent`.
    bool run(QWidget* parent, const std::vector<std::shared_ptr<Operation>>& operations,
             const QList<std::shared_ptr<Tool>>& documentTools, const TopoDS_Shape& stockShape);

    // Empty until the first hand-off made the folder.
    QString folder() const;

    // The program with "(SETUP FILE : VORTAK_CIMCO_Verify.setup)" after the
    // line holding the first "O1000"; in front when there is none.
    static QString withSetupReference(const QString& program);
    // The setup file's text: the blank's stock line, then one line per
    // distinct cutter in first-use order.
    static QString setupText(const std::vector<std::shared_ptr<Operation>>& operations,
                             const QList<std::shared_ptr<Tool>>& documentTools,
                             const TopoDS_Shape& stockShape);
    // An absolute path to an existing, executable regular file.
    static bool isUsableExecutable(const QString& path);

private:
    QString findExecutable(QWidget* parent) const;

    std::unique_ptr<QTemporaryDir> directory;
};

} // namespace cam
