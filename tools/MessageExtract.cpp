/*
 * Takes a message file apart into the outputs the request names. RunExtract imports the message
 * into a new work folder and returns at once with a stop text if the import fails. Otherwise it
 * writes the body, recipients, timestamps and attachments in turn, collecting every output that
 * failed or came out cut into one ExtractOutcome. ExtractReport turns that outcome into the user's
 * text, and CheckExtractTargets refuses requests with no output or one file for both lists. The
 * list files are blocks of CRLF-ended lines, each entry closed by a "-" line.
 */
#include "tools/MessageExtract.h"

#include "core/FileWriting.h"
#include "mail/Message.h"
#include "tools/MessageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {
const QString CRLF = QStringLiteral("\r\n");

// Only types 1, 2 and 3 are written; a recipient of any other type is left out, so the file can
// hold fewer blocks than the list.
QString RecipientBlocks(const QList<mail::MessageRecipient>& recipients) {
    QString out;
    for (const mail::MessageRecipient& r : recipients) {
        const char* type = r.RecipientType == 1   ? "Normal recipient"
                           : r.RecipientType == 2 ? "Carbon copy recipient"
                           : r.RecipientType == 3 ? "Blind carbon copy recipient"
                                                  : nullptr;
        if (!type)
            continue;
        out += QStringLiteral("Name: ") + r.RecipientName + CRLF + QStringLiteral("Address: ") +
               r.RecipientAddress + CRLF + QStringLiteral("Type: ") + QLatin1String(type) + CRLF +
               QStringLiteral("-") + CRLF;
    }
    return out;
}

// One block per Received header, in list order. The bias goes through OutputNumber, so -300 reads
// "-300 " and 300 reads " 300 ".
QString TimestampBlocks(const QList<mail::ReceivedHeader>& headers) {
    QString out;
    for (const mail::ReceivedHeader& h : headers) {
        out += QStringLiteral("By: ") + h.ReceivedBy + CRLF + QStringLiteral("DateTime: ") +
               OutputDateTime(h.ReceivedDateTime) + CRLF + QStringLiteral("For: ") + h.ReceivedFor + CRLF +
               QStringLiteral("From: ") + h.ReceivedFrom + CRLF + QStringLiteral("ID: ") + h.ReceivedID +
               CRLF + QStringLiteral("Protocol: ") + h.ReceivedProtocol + CRLF +
               QStringLiteral("TimeZoneBias: ") + OutputNumber(h.ReceivedTimeZoneBias) + CRLF +
               QStringLiteral("Via: ") + h.ReceivedVia + CRLF + QStringLiteral("-") + CRLF;
    }
    return out;
}

// Only PartAttachment parts are saved, and PartBodyPartAttachment parts too when the request asks
// for them. One FolderNames is used for every part saved, and each part's index goes to
// SavePartInto. An empty result from SavePartInto counts as not written.
void SaveAttachments(const mail::Message& message, const ExtractRequest& request, ExtractOutcome* outcome) {
    FolderNames names(request.attachmentsFolder);
    const QList<mail::BodyPart> parts = message.GetBodyParts();
    for (int i = 0; i < parts.size(); ++i) {
        const qint32 kind = parts.at(i).PartKind();
        if (kind != mail::PartAttachment &&
            !(request.bodyPartAttachments && kind == mail::PartBodyPartAttachment))
            continue;
        // a cut or damaged file under the attachment's own name would pass for the attachment
        if (!parts.at(i).IsWhole())
            outcome->cutShort << parts.at(i).PartFileName();
        else if (SavePartInto(names, parts.at(i), i).isEmpty())
            outcome->notWritten << parts.at(i).PartFileName();
    }
}
} // namespace

// A space takes the place of the minus sign on values of zero and above, and every result ends in
// a space: 0 gives " 0 ".
QString OutputNumber(qint64 value) {
    return (value >= 0 ? QStringLiteral(" ") : QString()) + QString::number(value) + QLatin1Char(' ');
}

QString OutputDateTime(const QDateTime& value) {
    if (!value.isValid())
        return QString();
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(value.date(), QLocale::ShortFormat);
    // A time of exactly 00:00 prints as the date alone.
    if (value.time() == QTime(0, 0))
        return date;
    // The time is the header's own; a zone name in the format would be the system's, which is wrong
    // beside it (the bias line gives the header's zone).
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    // The pattern drops each standalone run of "t" together with the spaces before it, so
    // "HH:mm:ss t" becomes "HH:mm:ss".
    const QString format = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return date + QLatin1Char(' ') + locale.toString(value.time(), format);
}

QString CheckExtractTargets(const ExtractRequest& request) {
    if (request.bodyFolder.isEmpty() && request.recipientsFile.isEmpty() &&
        request.timestampsFile.isEmpty() && request.attachmentsFolder.isEmpty())
        return QStringLiteral("There is nothing to export.");
    // Two empty paths are equal, so the non-empty test keeps a request with neither list file from
    // being refused here.
    if (!request.recipientsFile.isEmpty() && request.recipientsFile == request.timestampsFile)
        return QStringLiteral("You cannot assign a single file for both Recipients and Timestamps.");
    return QString();
}

ExtractOutcome RunExtract(const ExtractRequest& request) {
    ExtractOutcome outcome;
    mail::Message message;
    // The import writes the message's decoded files into this folder; the body branch copies them
    // out later.
    const QString work = MakeWorkFolder();
    message.SetWorkFolder(work);
    outcome.stopText = MessageFileFailureText(
        message.ImportMessageFile(request.messageFile, request.bodyPart, MessageImportFlags(true), 0));
    if (!outcome.stopText.isEmpty())
        return outcome;
    outcome.partsLeftOut = PartsLeftOutOf(message);

    if (!request.bodyFolder.isEmpty()) {
        const QString bodyFile = QDir(request.bodyFolder).filePath(QStringLiteral("Body.txt"));
        const QByteArray text = message.GetTextBodyUtf8();
        // The message's text, as private as the rest of what is taken out of it.
        if (!MakeFolderPath(request.bodyFolder) ||
            !WriteFileAtomically(bodyFile, {text, "\r\n"}, /*privateFile=*/true))
            outcome.notWritten << bodyFile;
        else if (!message.BodiesWhole())
            outcome.cutBody = bodyFile;
        // Copying runs even when Body.txt failed, and existing files in the body folder are not
        // overwritten.
        if (!work.isEmpty() && !CopyFolderContents(work, request.bodyFolder, /*overwrite=*/false))
            outcome.notWritten << request.bodyFolder;
    }
    // Names and addresses of people: readable by the user only, like the other files of personal data.
    if (!request.recipientsFile.isEmpty()) {
        outcome.recipientsCut = message.RecipientsCut();
        if (!WriteFileAtomically(request.recipientsFile, RecipientBlocks(message.GetRecipients()).toUtf8(),
                                 /*privateFile=*/true))
            outcome.notWritten << request.recipientsFile;
    }
    if (!request.timestampsFile.isEmpty()) {
        const QList<mail::ReceivedHeader> received = message.GetReceivedHeaders();
        outcome.receivedCut = message.ReceivedCut();
        // An empty list writes no file and is not a failure, but receivedCut is still recorded.
        if (!received.isEmpty() &&
            !WriteFileAtomically(request.timestampsFile, TimestampBlocks(received).toUtf8(),
                                 /*privateFile=*/true))
            outcome.notWritten << request.timestampsFile;
    }
    if (!request.attachmentsFolder.isEmpty())
        SaveAttachments(message, request, &outcome);
    // The parts and the body's files went into new files one by one, none flushed: now all at once.
    for (const QString& folder : {request.bodyFolder, request.attachmentsFolder})
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !SyncFileSystemOf(folder))
            outcome.notWritten << folder;
    return outcome;
}

QString ExtractReport(const ExtractOutcome& outcome) {
    QStringList failures, notes;
    if (!outcome.notWritten.isEmpty())
        failures << NotWrittenText(outcome.notWritten);
    if (!outcome.cutShort.isEmpty())
        failures << CutPartsText(outcome.cutShort, QStringLiteral("saved"));
    if (!outcome.cutBody.isEmpty())
        failures << QStringLiteral(
                        "The message's text is cut short or damaged: %1 holds what there was of it.")
                        .arg(outcome.cutBody);
    if (outcome.recipientsCut)
        notes << QStringLiteral("Only the first %1 recipients were written.").arg(mail::kMaxRecipients);
    if (outcome.receivedCut)
        notes << QStringLiteral("Only the first %1 timestamps were written.").arg(mail::kMaxReceivedHeaders);
    notes << PartsLeftOutNotes(outcome.partsLeftOut);
    // With no failures, the completion line leads the notes. Otherwise failures are separated by
    // blank lines and the notes follow after one more, without the completion line.
    if (failures.isEmpty()) {
        notes.prepend(QStringLiteral("Extract process has been completed."));
        return notes.join(QLatin1Char('\n'));
    }
    return failures.join(QStringLiteral("\n\n")) +
           (notes.isEmpty() ? QString() : QStringLiteral("\n\n") + notes.join(QLatin1Char('\n')));
}
