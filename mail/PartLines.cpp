#include "mail/PartLines.h"

#include <QByteArray>
#include <QIODevice>

namespace mail {

qint64 StartOfDashLine(QIODevice& file, qint64 from, qint64 maxLines) {
    // Each such line but the last takes "--" and a line end: a shorter file is not read at all, as most
    // are not (every print, import and extract asks).
    if (maxLines <= 0 || file.size() - from < 3 * maxLines - 1 || !file.seek(from))
        return -1;
    qint64 lines = 0;
    // The last two bytes of the block before go in front of the next, so that a "\n--" split between
    // two blocks is seen once; the file's start counts as the start of a line.
    QByteArray text = "\n";
    qint64 textStart = from - 1;
    for (;;) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            return -1;
        text += block;
        for (qsizetype nl = text.indexOf('\n'); nl >= 0 && nl + 2 < text.size();
             nl = text.indexOf('\n', nl + 1)) {
            if (text[nl + 1] == '-' && text[nl + 2] == '-' && ++lines == maxLines)
                return textStart + nl + 1;
        }
        textStart += text.size() - 2;
        text = text.last(2);
    }
}

} // namespace mail
