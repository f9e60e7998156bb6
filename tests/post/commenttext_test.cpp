#include "postfixtures.h"

#include "post/commenttext.h"

using namespace posttest;

namespace {

// What a Fanuc-type control executes of a line: everything outside
// parenthesised comments, which end at the first ")".
QString executedPart(const QString& line)
{
    QString out;
    bool inComment = false;
    for (const QChar c : line) {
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
