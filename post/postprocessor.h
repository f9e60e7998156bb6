#pragma once

#include <QString>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "post/postsettings.h"

namespace cam {

// The abstract G-code post. The base checks and assembles the program and
// writes the file; a dialect supplies header, tool change, operation body,
// footer and comment form. One object serves one run at a time; its state
// is reset at the start of every generateGCode.
class PostProcessorBase {
public:
    explicit PostProcessorBase(const PostConfig& config);
    virtual ~PostProcessorBase();

    PostProcessorBase(const PostProcessorBase&) = delete;
    PostProcessorBase& operator=(const PostProcessorBase&) = delete;

    // The whole program, lines ending in "\n". Throws std::runtime_error
    // with the text for the user when the list cannot be posted.
    virtual QString generateGCode(const std::vector<std::shared_ptr<Operation>>& operations);
    // Writes the program atomically; false on any refusal or write error,
    // leaving an existing file untouched.
    virtual bool generate(const std::vector<std::shared_ptr<Operation>>& operations, const QString& path);

    virtual QString formatHeader(const std::vector<std::shared_ptr<Operation>>& operations) = 0;
    virtual QString formatToolChange(const QString& toolId) = 0;
    // Dialects override both forms; this one drops position and operation.
    virtual QString formatToolChange(const QString& toolId, double x, double y, double z,
                                     std::shared_ptr<Operation> op);
    virtual QString formatOperation(std::shared_ptr<Operation> op) = 0;
    // Appends the body of `op`, formatted from `moves` (its toolpath as
    // prepared for posting), to the program's UTF-8 text. The dialects write
    // their moves straight into `out`; the base formats a clone holding
    // `moves` through formatOperation.
    virtual void appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves);
    virtual QString formatFooter() = 0;
    // "(text)\n". An override must pass the text through sanitizeCommentText
    // for its own comment form, as this one does.
    virtual QString formatComment(const QString& text) const;
    // One numbered block, trimmed, with its newline; empty text gives nothing.
    virtual QString nextBlock(const QString& text);

protected:
    // The whole program as UTF-8 bytes, for generateGCode and generate.
    std::string assembleProgram(const std::vector<std::shared_ptr<Operation>>& operations);
    // nextBlock for a block already in bytes: trimmed of blanks, numbered and
    // ended with a newline; nothing for a blank block.
    void appendBlock(std::string& out, const char* begin, const char* end);
    static void appendText(std::string& out, const QString& text);

    void resetState();
    // The project's tools first; the library only when the project has none.
    std::shared_ptr<Tool> resolveTool(const QString& toolId) const;
    // The work offset setting as a word of a positioning block: trimmed,
    // upper-cased, without line breaks; "G54" when blank.
    QString workOffsetWord() const;

    // The header's "DATE: yyyy-MM-dd HH:mm" comment, local time.
    QString formatDateComment() const;
    // "TOOL CHANGE: <name>, D=<diameter>" as the dialect's comment.
    QString formatToolChangeComment(const Tool& tool) const;
    // The tool change of the ISO dialects (Fanuc, Haas): spindle and coolant
    // off, home in Z, optional and program stops, comments, T, the
    // positioning block and G43 with an H word of at least `hDigits` digits.
    QString formatIsoToolChange(const QString& toolId, double x, double y, double z,
                                std::shared_ptr<Operation> op, int hDigits);

    QString formatToolSummaryTable(const std::vector<std::shared_ptr<Operation>>& operations) const;
    QString formatToolComment(const QString& toolId, std::shared_ptr<Operation> op) const;

    static constexpr double kUnset = std::numeric_limits<double>::infinity();

    PostConfig config;
    int blockNumber = 10;
    QString currentToolId;
    bool toolActive = false;
    bool stopPending = false;
    double lastX = kUnset;
    double lastY = kUnset;
    double lastZ = kUnset;
    double lastF = kUnset;
    int lastMotion = -1;
};

} // namespace cam
