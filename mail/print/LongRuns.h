#pragma once
// Gives over-long runs of text places to break before the rich-text engine lays them out. For a word
// longer than a line the engine looks for the word's end again for every line it breaks off (a word of
// a megabyte took it 24 s), and it makes a table cell as wide as the cell's longest word. A zero-width
// space after every few characters of such a run keeps the work linear and the cells on the page, and
// the run still fills each line up to the page width, less fewer characters than are between breaks.
// A letter carrying thousands of combining marks costs the engine some 40 microseconds a mark, a
// fifteenth of that when its marks are spread over clusters of a few hundred: such a cluster gets a
// space after every few hundred of its marks. A zero-width break would not do: marks after it are still
// placed from the letter before it, at the full cost.
// In text that must not wrap (white-space: nowrap, <nobr>, by whatever style sheet) the engine makes
// the blanks no-break spaces: two megabytes of such words cost it a minute, as one word would. On paper
// such text wraps: laid out, its long runs get their spaces back.
#include "mail/print/PrintableHtml.h"

#include <QString>
#include <QStringView>

class QTextDocument;

namespace mail {

class RunBreaker {
public:
    // Runs of more than limits.longestRun characters without a blank get a break after every
    // limits.breakEvery of their characters; clusters of more than limits.longestCluster marks a space
    // after every that many.
    // markup: the text is HTML text, whose entities ("&amp;", "&#769;") count as one character.
    RunBreaker(const HtmlPrintLimits& limits, bool markup);

    // Appends text to out (when out is not null) with the breaks its runs need, and returns how many it
    // put in. A run goes on from the text before, as it does across inline tags or pieces of a body.
    qsizetype append(QStringView text, QString* out);
    // What follows starts a new run (a new paragraph or line).
    void endRun() {
        m_run = 0;
        m_marks = 0;
    }

private:
    char32_t charAt(QStringView s, qsizetype at, qsizetype* size) const;
    qsizetype unitEnd(QStringView s, qsizetype at, int* marks) const;
    bool startsMark(QStringView s, qsizetype at) const;
    bool extendsCluster(QStringView s, qsizetype at) const;
    qsizetype wordEnd(QStringView s, qsizetype pos, qsizetype* count) const;

    const qsizetype m_longest, m_every;
    const int m_cluster;
    const bool m_markup;
    qsizetype m_run = 0; // characters of the run that goes on
    int m_marks = 0;     // marks (and format characters) of the cluster that goes on
};

// Gives the runs of a document, as the engine holds it before layout, that hold more than four times
// limits.longestRun characters without a place to break their spaces back for the no-break spaces in
// them. The margin leaves alone runs that only a stray tag joins, and no-break spaces between a few words.
void OpenUnbreakableRuns(QTextDocument& doc, const HtmlPrintLimits& limits);

// Whether a document, as the engine holds it before layout, has a run of more than four times
// limits.longestRun characters without a place to break.
bool HoldsOverLongRun(const QTextDocument& doc, const HtmlPrintLimits& limits);

} // namespace mail
