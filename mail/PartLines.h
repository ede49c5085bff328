#pragma once
// Where the reading of a message file may stop so that the parser never makes many more parts than
// are kept.
#include <QtGlobal>

class QIODevice;

namespace mail {

// Every part of a message begins on a line that starts with "--" (its boundary), and the parser keeps
// objects of its own for every part it reads: a file of millions of empty parts costs gigabytes before
// any bound on the parts kept applies. The offset of the start of the maxLines-th line after offset
// `from` that starts with "--", where the reading may stop, or -1 when the file has fewer such lines.
// The file is read from offset `from` in blocks, up to that line or to its end; a file too short to
// hold that many such lines is not read.
qint64 StartOfDashLine(QIODevice& file, qint64 from, qint64 maxLines);

} // namespace mail
