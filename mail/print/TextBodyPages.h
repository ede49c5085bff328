#pragma once
// Prints a text body of any length. The rich-text engine lays a document out only up to a height (a
// few thousand pages; beyond it lines are lost without a word) and holds all of it in memory, so the
// body is laid out a few pages at a time: the lines of the last, unfinished page of each piece begin
// the next piece, and every page comes out as one long document would give it.
#include "mail/print/LongRuns.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace mail {

class PageWriter;

// A body's text as it is laid out, piece by piece: line ends end paragraphs, and over-long runs and
// clusters get places to break (LongRuns.h), a run going on from one piece into the next.
class TextBodyPieces {
public:
    explicit TextBodyPieces(const QByteArray& utf8); // utf8 must outlive this
    bool atEnd() const { return m_pos >= m_utf8.size(); }
    // Appends the next piece to text: the lines that fit in maxBytes and maxLines, or, of a line longer
    // than maxBytes, up to a character's start.
    void next(qsizetype maxBytes, int maxLines, QString* text);

private:
    const QByteArray& m_utf8;
    qsizetype m_pos = 0;
    RunBreaker m_runs;
};

// The engine keeps positions in fixed point: a document taller than this loses its lines.
bool FitsTheEngine(const QTextDocument& doc);

// Prints headHtml (the message headers) and then utf8 (lines ending in CR LF) as preformatted text
// that wraps. Returns a PrintResult.
qint32 PrintTextBody(PageWriter& writer, const QString& headHtml, const QByteArray& utf8);

} // namespace mail
