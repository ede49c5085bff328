// What the bounding of a message's HTML keeps, with limits small enough to show each edge.
#include "mail/print/PrintableHtml.h"
#include "mail/print/LongRuns.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace mail;

namespace {

// Only the open depth is set; the other limits keep their defaults. An element opened below three
// others loses its tags but keeps its text: in "<b><i><u><s>x" the <s> goes and x stays.
constexpr HtmlPrintLimits kDepth3{.maxOpenDepth = 3};
// Runs of text longer than 4 characters get a zero-width space after every 2. "abcd" is 4 long and
// stays whole, while "efghi" is 5 long and becomes ef, gh, i.
constexpr HtmlPrintLimits kRuns4{.longestRun = 4, .breakEvery = 2};
// Also allows a letter at most 2 combining marks. Past that, a plain space follows every second
// mark: a letter with 5 marks prints as the letter, 2 marks, a space, 2 marks, a space, 1 mark.
constexpr HtmlPrintLimits kCluster2{.longestRun = 4, .breakEvery = 2, .longestCluster = 2};

// Two tables, one inside the other: all kept costs 126.4 units, the inner one flattened 45.4, both
// flattened 10.7.
const QString kTwoTables =
    QStringLiteral("<table><tr><td>one<table><tr><td>two</td><td>three</td></tr></table></td></tr></table>");

// One case and the bounding it expects. The defaults expect a printable result with no table kept
// and nothing flattened, so most rows give only the html, the limits and the result.
struct Row {
    const char* what;
    QString html;
    HtmlPrintLimits limits;
    QString kept; // the expected result
    HtmlPrintVerdict verdict = HtmlPrintVerdict::Printable;
    // How deep the nesting of tables left as tables goes. With kTwoTables: a maxWork of 130 keeps
    // both (126.4 fits), 100 keeps the outer (45.4), 20 keeps none (10.7), and 5 is refused with
    // empty html.
    int keptTableDepth = 0;
    bool flattened = false;
};

} // namespace

TEST(BoundHtmlForPrint, KeepsWhatTheLimitsAllow) {
    // The break that long runs are given; entities, surrogate pairs and marks are never split by
    // it.
    const QString z = QStringLiteral("\u200B");
    const Row rows[] = {
        {"open as deep as allowed", "<b><i><u>x</u></i></b>y", kDepth3, "<b><i><u>x</u></i></b>y"},
        {"one deeper loses its tags", "<b><i><u><s>x</s></u></i></b>y", kDepth3, "<b><i><u>x</u></i></b>y"},
        {"void elements open nothing", "<b><i><br><u>x</u></i></b>", kDepth3, "<b><i><br><u>x</u></i></b>"},
        {"tables kept while they fit", kTwoTables, {.maxWork = 130}, kTwoTables, {}, 2},
        {"the inner table becomes text, its words apart",
         kTwoTables,
         {.maxWork = 100},
         "<table><tr><td>one<br> two three</td></tr></table>",
         {},
         1,
         true},
        {"every table becomes text", kTwoTables, {.maxWork = 20}, "<br> one<br> two three", {}, 0, true},
        {"too much even flat", kTwoTables, {.maxWork = 5}, "", HtmlPrintVerdict::TooMuchWork},
        {"titles and scripts out",
         "<TITLE>t</TITLE>a<script>if (a<b) x()</script >b<script src=x/>c",
         {},
         "abc"},
        {"an unclosed script runs to the end", "a<script>x<p>y</p>", {}, "a"},
        {"a style sheet keeps no tags", "<style>p{}<b>c</b></style>d", {}, "<style>p{}c</style>d"},
        {"an unclosed style sheet holds nothing", "d<style>p{}<p>y</p>", {}, "d"},
        {"a run as long as allowed", "abcd efghi", kRuns4, "abcd ef" + z + "gh" + z + "i"},
        {"pictures of four bytes in UTF-8", "😀😀😀😀😀", kRuns4, "😀😀" + z + "😀😀" + z + "😀"},
        {"combining marks stay on their letter", "e\u0301e\u0301e\u0301e\u0301e\u0301", kRuns4,
         "e\u0301e\u0301" + z + "e\u0301e\u0301" + z + "e\u0301"},
        {"marks written as entities stay on their letter", "e&#769;e&#x301;e&#769;e&#769;e&#769;", kRuns4,
         "e&#769;e&#x301;" + z + "e&#769;e&#769;" + z + "e&#769;"},
        {"a letter with more marks than allowed has them spaced", "ae\u0301&#769;\u0301\u0301\u0301",
         kCluster2, "ae\u0301&#769; \u0301\u0301 \u0301"},
        {"a long cluster across tags", "e\u0301<b>\u0301\u0301</b>", kCluster2,
         "e\u0301<b>\u0301 \u0301</b>"},
        {"marks after a zero-width space or a word joiner still count",
         "e\u0301\u200B\u0301\u0301 e\u0301\u2060\u0301\u0301", kCluster2,
         "e\u0301\u200B\u0301 \u0301 e\u0301\u2060 \u0301\u0301"},
        {"no space where the marks end", "e\u0301\u0301 e\u0301\u0301", kCluster2,
         "e\u0301\u0301 e\u0301\u0301"},
        {"entities stay whole", "&amp;&#233;&lt;&gt;&amp;", kRuns4,
         "&amp;&#233;" + z + "&lt;&gt;" + z + "&amp;"},
        {"a run goes on across tags", "ab<b>cd</b>ef", kRuns4, "ab<b>cd</b>" + z + "ef"},
        {"a paragraph starts a new run", "abc<p>def</p>ghi", kRuns4, "abc<p>def</p>ghi"},
        {"a tag's attributes are not text", "<a href=\"aaaaaaaaaa\">bb</a>", kRuns4,
         "<a href=\"aaaaaaaaaa\">bb</a>"},
    };
    // Each row checks all four outputs, so a row that only gives the html still asserts that
    // nothing was flattened or refused.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PrintableHtml bound = BoundHtmlForPrint(row.html, row.limits);
        EXPECT_EQ(bound.verdict, row.verdict);
        EXPECT_EQ(bound.html.toStdString(), row.kept.toStdString());
        EXPECT_EQ(bound.keptTableDepth, row.keptTableDepth);
        EXPECT_EQ(bound.flattened, row.flattened);
    }
}

// Text that must not wrap has its blanks made no-break spaces by the engine, however the style says so:
// laid out, it holds runs without a place to break, until they get their spaces back. Lines apart, and
// pictures side by side, are no such runs; a no-break space between a few words stays, and so does
// the look of the text.
TEST(BoundHtmlForPrint, TextThatMustNotWrapIsFoundLaidOutAndGivenBreaks) {
    // Every word is 2 characters, under the run limit, and the words are kept apart by plain
    // blanks. Only text laid out as unbreakable, with its blanks turned into no-break spaces,
    // forms runs over 4.
    const QString words =
        QStringLiteral("ab cd ").repeated(10) + "<b>bold</b> " + QStringLiteral("ab cd ").repeated(10);
    const struct {
        const char* what;
        QString html;
        bool unbreakable;
    } rows[] = {
        {"a paragraph", "<p>" + words + "</p>", false},
        {"nowrap", "<p style=\"white-space:nowrap\">" + words + "</p>", true},
        {"nobr", "a <nobr>" + words + "</nobr>", true},
        {"nowrap by a style sheet", "<style>.n{white-space:/**/NoWrap}</style><div class=n><p>" + words,
         true},
        {"short lines", QStringLiteral("abcdefghij<br>").repeated(10), false},
        {"pictures side by side", QStringLiteral("<img src=x.png>").repeated(100), false},
    };
    // Only longestRun matters to the run check and to the breaking below.
    constexpr HtmlPrintLimits kLimits{.longestRun = 4};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTextDocument doc;
        // Each document starts with a no-break space written by the sender. It must survive the
        // breaking, which is why exactly one U+00A0 is expected after it.
        doc.setHtml(BoundHtmlForPrint("<p>x&nbsp;y</p>" + row.html).html);
        EXPECT_EQ(HoldsOverLongRun(doc, kLimits), row.unbreakable);
        // Gives unbreakable runs their spaces back. After this call no row may hold an over-long
        // run, whether or not it held one before.
        OpenUnbreakableRuns(doc, kLimits);
        EXPECT_FALSE(HoldsOverLongRun(doc, kLimits));
        EXPECT_EQ(doc.toRawText().count(u'\u00A0'), 1);
        const QTextCursor bold = doc.find(QStringLiteral("bold"));
        // Rows without the word "bold" give a null cursor and pass. In the others, the bold word
        // must still be bold after its runs are opened.
        EXPECT_EQ(bold.isNull() || bold.charFormat().fontWeight() == QFont::Bold, true);
    }
}
