#pragma once

#include <QString>

namespace cam {

// How a dialect writes its comments.
enum class CommentForm {
    Parentheses, // "(text)"
    Semicolon,   // "; text" to the end of the line
};

// Names in comments come from tool files, CSV imports and other people's
// projects. Every such text passes here before it is put into a comment or
// the program line: control characters and line breaks are removed, and in
// the parenthesis form "(" and ")" become "[" and "]", so that no name can
// close the comment early or start a line of its own.
QString sanitizeCommentText(const QString& text, CommentForm form);

// Only the control characters and line breaks removed: for user text that
// goes into a block outside a comment (the work offset word).
QString removeLineBreaks(const QString& text);

} // namespace cam
