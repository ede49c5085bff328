#pragma once
// The header fields of a stored message that our own code reads (GMime leaves them as text): address
// lists, Received trace headers and the type of a part. Used by the message parser only.
#include "mail/GMimeInclude.h"
#include "mail/Message.h"

#include <QByteArray>
#include <QList>

namespace mail {

// Splits an address list: "Name <a@b>, \"Last, First\" <c@d>, e@f, group: g@h;". At most `room`
// entries are taken; *cut is set when the list held more.
QList<MessageRecipient> ParseAddresses(const QByteArray& raw, qint32 type, qsizetype room, bool* cut);

// The media type of a part (lower case, "type/subtype") and its charset label ("" when it has none).
struct PartType {
    QByteArray type;
    QByteArray charset;
};

// A Content-Type whose type and subtype cannot be read ("text", "/plain") is text/plain, as RFC 2045
// says, and its parameters still count; a part without one is text/plain as well.
PartType ReadPartType(GMimeObject* part);

} // namespace mail
