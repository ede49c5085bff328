// The places to break a text body is laid out with, seen where they are made: without them a long line
// costs the engine time in proportion to its length for every printed line, which a test's time limit
// would only show with little room to spare.
#include "mail/print/TextBodyPages.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace mail;

namespace {

// The longest stretch of text without a blank, a zero-width space or a line end.
qsizetype LongestUnbroken(const QString& text) {
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        run = c == u' ' || c == u'\n' || c == u'\u200B' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

QString WithoutBreaks(QString text) {
    return text.remove(u'\u200B').remove(u' ');
}

} // namespace

// Small pieces, so that lines, runs and characters of three bytes are cut between them.
TEST(TextBodyPieces, GiveOverLongRunsPlacesToBreakAcrossPieces) {
    const struct {
        const char* what;
        QByteArray body;
        qsizetype longest; // without a break
    } rows[] = {
        {"short lines keep their text", QByteArray("Line 12345 of a body\r\n").repeated(300), 5},
        {"a line of digits", QByteArray("0123456789").repeated(10000), 16},
        {"a line of characters of three bytes", QByteArray("0123456789\u20AC").repeated(3000), 16},
        {"a letter with many accents", "a" + QByteArray("\xCC\x81").repeated(2000), 257},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TextBodyPieces pieces(row.body);
        QString text;
        for (int i = 0; !pieces.atEnd() && i < 1000; ++i)
            pieces.next(1000, 10, &text);
        EXPECT_TRUE(pieces.atEnd());
        EXPECT_EQ(LongestUnbroken(text), row.longest);
        EXPECT_EQ(WithoutBreaks(text), WithoutBreaks(QString::fromUtf8(row.body).remove(u'\r')));
    }
}
