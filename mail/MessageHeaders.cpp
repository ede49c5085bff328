/*
 * Turns header fields that GMime leaves as text into the structures of Message.h. ParseAddresses
 * splits an address list in two passes: first into items at commas and semicolons that sit outside
 * quotes, comments and angle brackets, then each item into a display name and an address.
 * ParseReceivedHeader sends the words of a Received value to the clause named by the last keyword
 * it read, and reads the date after the last ';' through GMime. ReadPartType reads a part's media
 * type and charset, and falls back to text/plain when the type cannot be read.
 */
#include "mail/MessageHeaders.h"

#include "mail/GMimeInclude.h"
#include "mail/MailCharsets.h"
#include "mail/MimeSupport.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace mail {

QList<MessageRecipient> ParseAddresses(const QByteArray& raw, qint32 type, qsizetype room, bool* cut) {
    QList<MessageRecipient> out;
    QList<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    int angle = 0, comment = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (items.size() > room) { // one more than room tells whether anything was left out
            *cut = true;
            break;
        }
        const char c = raw.at(i);
        if (quoted) {
            current += c;
            // Inside quotes a backslash carries the next byte along, so an escaped quote does not
            // end the quoted text.
            if (c == '\\' && i + 1 < raw.size())
                current += raw.at(++i);
            else if (c == '"')
                quoted = false;
            continue;
        }
        // Parentheses count as comments even inside angle brackets, and quotes open only outside a
        // comment, so a comma in "(a, b)" or "\"Last, First\"" does not split the item.
        if (c == '"' && comment == 0)
            quoted = true;
        else if (c == '(')
            ++comment;
        else if (c == ')' && comment > 0)
            --comment;
        else if (c == '<' && comment == 0)
            ++angle;
        else if (c == '>' && comment == 0 && angle > 0)
            --angle;
        if (comment == 0 && angle == 0 && (c == ',' || c == ';')) {
            items << current;
            current.clear();
            continue;
        }
        // For "group: g@h;" the name is dropped and the ';' ends the item "g@h"; the item after it
        // is empty and is skipped below.
        if (comment == 0 && angle == 0 && c == ':') { // a group name: its members follow
            current.clear();
            continue;
        }
        current += c;
    }
    items << current;
    for (const QByteArray& rawItem : items) {
        const QByteArray item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        // Empty items take no room; this second bound catches the case where the splitting stopped
        // with items still within the room.
        if (out.size() >= room) {
            *cut = true;
            break;
        }
        MessageRecipient r;
        r.RecipientType = type;
        // The last '<' and '>' win, so "A <x> <c@d>" gives the address c@d and the name "A <x>".
        const qsizetype lt = item.lastIndexOf('<');
        const qsizetype gt = item.lastIndexOf('>');
        QByteArray phrase;
        if (lt >= 0 && gt > lt) {
            r.RecipientAddress = QString::fromUtf8(item.mid(lt + 1, gt - lt - 1).trimmed());
            phrase = item.left(lt).trimmed();
        } else {
            // Without angle brackets, "e@f (Name)" gives the address "e@f" and the name "Name"
            // from the comment.
            QByteArray addr = item;
            const qsizetype open = addr.indexOf('(');
            const qsizetype close = addr.lastIndexOf(')');
            if (open >= 0 && close > open) {
                phrase = addr.mid(open + 1, close - open - 1);
                addr = addr.left(open) + addr.mid(close + 1);
            }
            r.RecipientAddress = QString::fromUtf8(addr.trimmed());
        }
        if (phrase.startsWith('"') && phrase.endsWith('"') && phrase.size() >= 2) {
            QByteArray unq;
            // Strips the outer quotes and drops each backslash that escapes a byte; a backslash
            // just before the closing quote is kept.
            for (qsizetype k = 1; k + 1 < phrase.size(); ++k) {
                if (phrase.at(k) == '\\' && k + 2 < phrase.size())
                    ++k;
                unq += phrase.at(k);
            }
            phrase = unq;
        }
        r.RecipientName = DecodeHeaderWords(phrase).trimmed();
        out << r;
    }
    return out;
}

ReceivedHeader ParseReceivedHeader(const QString& value) {
    ReceivedHeader r;
    // Only the first 4096 characters are parsed; the text after the last ';' is the date, and
    // without a ';' there is no date.
    const QString v = value.left(4096);
    const qsizetype semi = v.lastIndexOf(QLatin1Char(';'));
    const QString clauses = semi >= 0 ? v.left(semi) : v;
    QString date = semi >= 0 ? v.mid(semi + 1).trimmed() : QString();

    QString* current = nullptr;
    QString word;
    int depth = 0;
    // A keyword points `current` at its field; any other word is added to that field with a space
    // between words, and words before the first keyword are dropped.
    auto flushWord = [&] {
        if (word.isEmpty())
            return;
        const QString key = word.toLower();
        if (key == QLatin1String("from"))
            current = &r.ReceivedFrom;
        else if (key == QLatin1String("by"))
            current = &r.ReceivedBy;
        else if (key == QLatin1String("via"))
            current = &r.ReceivedVia;
        else if (key == QLatin1String("with"))
            current = &r.ReceivedProtocol;
        else if (key == QLatin1String("id"))
            current = &r.ReceivedID;
        else if (key == QLatin1String("for"))
            current = &r.ReceivedFor;
        else if (current)
            *current += (current->isEmpty() ? QString() : QStringLiteral(" ")) + word;
        word.clear();
    };
    for (QChar c : clauses) {
        if (depth > 0) { // a comment belongs to the clause it follows and holds no keywords
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            word += c;
            if (depth == 0) {
                if (current)
                    *current += (current->isEmpty() ? QString() : QStringLiteral(" ")) + word;
                word.clear();
            }
            continue;
        }
        // A comment is gathered whole, nested parentheses included, and added to the current
        // clause as one word once its depth returns to zero.
        if (c == QLatin1Char('(')) {
            flushWord();
            depth = 1;
            word = c;
        } else if (c.isSpace()) {
            flushWord();
        } else {
            word += c;
        }
    }
    // A comment still open at the end of the clauses is dropped.
    if (depth == 0)
        flushWord();
    // "for <a@b>" is kept as "a@b".
    r.ReceivedFor.remove(QLatin1Char('<')).remove(QLatin1Char('>'));

    if (!date.isEmpty()) {
        InitGMime();
        // GMime refuses a leap second; it is read as the last second of its minute
        static const QRegularExpression leapSecond(QStringLiteral("(\\d:\\d\\d):60\\b"));
        // For example "12:34:60" becomes "12:34:59"; the regex needs a digit before the hour's
        // colon.
        date.replace(leapSecond, QStringLiteral("\\1:59"));
        GDateTime* dt = g_mime_utils_header_decode_date(date.toLatin1().constData());
        if (dt) {
            const int offsetSeconds = static_cast<int>(g_date_time_get_utc_offset(dt) / G_TIME_SPAN_SECOND);
            r.ReceivedDateTime = QDateTime(
                QDate(g_date_time_get_year(dt), g_date_time_get_month(dt), g_date_time_get_day_of_month(dt)),
                QTime(g_date_time_get_hour(dt), g_date_time_get_minute(dt), g_date_time_get_second(dt)),
                QTimeZone(offsetSeconds));
            // The bias is the negated offset in minutes: +0100 is 3600 seconds, which gives -60.
            r.ReceivedTimeZoneBias = -offsetSeconds / 60;
            g_date_time_unref(dt);
        }
    }
    return r;
}

PartType ReadPartType(GMimeObject* part) {
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    const char* media = ct ? g_mime_content_type_get_media_type(ct) : nullptr;
    const char* subtype = ct ? g_mime_content_type_get_media_subtype(ct) : nullptr;
    const QByteArray raw = g_mime_object_get_header(part, "Content-Type");
    if (media && *media && subtype && *subtype) {
        const QByteArray type = (QByteArray(media) + '/' + subtype).toLower();
        // what the parser makes of a type it cannot read, dropping its parameters
        if (type != "application/octet-stream" || raw.toLower().contains("octet-stream")) {
            const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
            return {type, QByteArray(charset)};
        }
    }
    // The fallback is text/plain: a header without parameters gives no charset, otherwise its
    // parameters are parsed behind "text/plain" so that a charset in them still counts.
    const qsizetype parameters = raw.indexOf(';');
    if (parameters < 0)
        return {QByteArrayLiteral("text/plain"), {}};
    GMimeContentType* plain =
        g_mime_content_type_parse(nullptr, ("text/plain" + raw.mid(parameters)).constData());
    const QByteArray charset = g_mime_content_type_get_parameter(plain, "charset");
    g_object_unref(plain);
    return {QByteArrayLiteral("text/plain"), charset};
}

} // namespace mail
