/*
 * Proves that free-text names stay inside comments in generated programs. The first case checks
 * the text cleaning by itself. The other two build whole programs from names holding comment
 * closers, quotes and line breaks, then read each output line as a control would and look for the
 * planted move among the executed text. The planted text also has to appear somewhere, or a
 * generator that dropped the names would pass as well.
 */
#include "postfixtures.h"

#include "post/commenttext.h"
#include "post/postfactory.h"

using namespace posttest;

namespace {

// What a Fanuc-type control executes of a line: everything outside
// parenthesised comments, which end at the first ")".
QString executedPart(const QString& line)
{
    QString out;
    bool inComment = false;
    for (const QChar c : line) {
        // Comments do not nest, so an opening parenthesis inside one is dropped like other comment
        // text: "(A) G00 Z-5 (B)" yields " G00 Z-5 ".
        if (!inComment && c == '(')
            inComment = true;
        else if (inComment && c == ')')
            inComment = false;
        else if (!inComment)
            out += c;
    }
    return out;
}

} // namespace

TEST(CommentText, Sanitiser)
{
    using cam::CommentForm;
    // Parentheses change only where they delimit comments; the semicolon form keeps them. Line
    // breaks and other control characters vanish without a space, so "A\r\nG00" becomes "AG00",
    // while letters such as Ø stay.
    const struct {
        QString in;
        CommentForm form;
        QString out;
    } cases[] = {
        {"Flat (10)", CommentForm::Parentheses, "Flat [10]"},
        {"Flat (10)", CommentForm::Semicolon, "Flat (10)"},
        {"A\r\nG00 Z-5", CommentForm::Semicolon, "AG00 Z-5"},
        {QString("Tab\tEnd") + QChar(0x2028) + "x" + QChar(0x85) + QChar(0x7f), CommentForm::Parentheses, "TabEndx"},
        {"Ø 6,5 mm", CommentForm::Parentheses, "Ø 6,5 mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cam::sanitizeCommentText(c.in, c.form), c.out) << c.in.toStdString();
    // Only the break goes; the leading space shows that the text is not trimmed.
    EXPECT_EQ(cam::removeLineBreaks(" G55\n"), " G55");
}

TEST(CommentText, NamesCannotPutGCodeOnALine)
{
    cam::PostConfig config = referenceConfig();
    config.outputToolList = true;
    config.programName = "P) G00 Z-5 (";
    config.documentTools[0]->name = "A) G00 Z-5 (";
    config.documentTools[1]->name = "B\nG00 Z-5";
    auto contour = contourOperation();
    contour->name = "C) G00 Z-5 (";
    auto drill = drillOperation();
    drill->name = "D\r\nG00 Z-5";
    cam::FanucPostProcessor post(config);
    const QString text = post.generateGCode({contour, drill});

    int mentions = 0;
    for (const QString& line : linesOf(text)) {
        mentions += line.count("Z-5");
        EXPECT_FALSE(executedPart(line).contains("Z-5")) << line.toStdString();
        // An unmatched parenthesis would leave a comment open or end one early even when no move
        // escapes.
        EXPECT_EQ(line.count('('), line.count(')')) << line.toStdString();
    }
    // The names are still there, inside their comments.
    EXPECT_GT(mentions, 6);
    EXPECT_TRUE(text.contains("N10 O1000 (P] G00 Z-5 [)\n"));
    EXPECT_TRUE(text.contains("(TOOL CHANGE: A] G00 Z-5 [, D=10.00)\n"));
    EXPECT_TRUE(text.contains("( T1 | A] G00 Z-5 [ | H1 |"));
    EXPECT_TRUE(text.contains("(C] G00 Z-5 [)\n"));
    EXPECT_TRUE(text.contains("(DG00 Z-5)\n"));
}

TEST(CommentText, NoDialectLetsANamePutGCodeOnALine)
{
    // What the control executes: outside "(...)" comments for the
    // parenthesis dialects, before ";" for the others, and never the inside
    // of a quoted Siemens tool name.
    const auto executed = [](const QString& line, bool semicolon) {
        QString out;
        bool comment = false;
        bool quoted = false;
        for (const QChar c : line) {
            // Quotes are handled first, so a semicolon inside a quoted tool name does not count as
            // the start of a comment.
            if (quoted) {
                quoted = c != '"';
                continue;
            }
            if (semicolon && c == ';')
                break;
            if (c == '"' && semicolon) {
                quoted = true;
                continue;
            }
            if (!semicolon && !comment && c == '(')
                comment = true;
            else if (!semicolon && comment && c == ')')
                comment = false;
            else if (!comment)
                out += c;
        }
        return out;
    };
    for (const auto dialect : {cam::MachineDialect::Fanuc, cam::MachineDialect::Haas, cam::MachineDialect::Siemens,
                               cam::MachineDialect::Heidenhain, cam::MachineDialect::Grbl}) {
        const bool semicolon = dialect == cam::MachineDialect::Siemens || dialect == cam::MachineDialect::Heidenhain;
        cam::PostConfig config = referenceConfig();
        config.dialect = dialect;
        config.outputToolList = true;
        config.programName = "P) G00 X999 (\nG00 X999";
        // The quote in the middle would end a quoted tool name early and leave G00 X999 as code;
        // the closing parenthesis would do the same to a parenthesised comment.
        config.documentTools[0]->name = "A) G00 X999 (\" G00 X999";
        config.documentTools[1]->name = "B\nG00 X999";
        auto contour = contourOperation();
        contour->name = "C) G00 X999 (\r\nG00 X999";
        auto drill = drillOperation();
        // U+2028 is a line separator outside ASCII, so handling only CR and LF would miss it.
        drill->name = "D\u2028G00 X999";
        const QString text = cam::PostProcessorFactory::create(dialect, config)->generateGCode({contour, drill});
        int mentions = 0;
        for (const QString& line : linesOf(text)) {
            mentions += line.count("X999");
            EXPECT_FALSE(executed(line, semicolon).contains("X999"))
                << cam::PostProcessorFactory::dialectToString(dialect).toStdString() << ": " << line.toStdString();
        }
        EXPECT_GT(mentions, 6) << cam::PostProcessorFactory::dialectToString(dialect).toStdString();
    }
}
