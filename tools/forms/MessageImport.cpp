#include "tools/forms/MessageImport.h"

#include "core/Paths.h"
#include "editor/HtmlEditor.h"
#include "mail/Message.h"
#include "tools/MessageFiles.h"
#include "ui/Composer.h"

MessageImportOutcome ImportMessageIntoComposer(const QString& messageFile, Composer& composer,
                                               const std::function<bool()>& mayReplace) {
    MessageImportOutcome outcome;
    mail::Message message;
    const QString work = MakeWorkFolder();
    message.SetWorkFolder(work);
    outcome.warning = MessageFileFailureText(
        message.ImportMessageFile(messageFile, mail::BodyPartHtml, MessageImportFlags(true), 0));
    if (!outcome.warning.isEmpty())
        return outcome;
    if (mayReplace && !mayReplace())
        return outcome;

    // The body is copied before anything changes: when it cannot be, the composer stays as it was.
    const QString importBody = DataPath() + QStringLiteral("ImportBody");
    const QString htmlPath = message.GetHtmlBodyPath();
    QString document;
    if (!htmlPath.isEmpty()) {
        const QString copy = CopyBodyFolderInto(htmlPath, importBody);
        if (copy.isEmpty()) {
            outcome.warning = NotWrittenText({importBody});
            return outcome;
        }
        document = copy + QStringLiteral("/index.htm");
    }

    // Then the body goes into the editor: one it does not take (not a text document, or more than it
    // loads in its time) leaves the subject and the attachments as they were. A text body becomes a new
    // untitled document, as an HTML body is: Save must ask for a name, never write the imported text
    // over the file that was open before.
    HtmlEditor* editor = composer.Editor();
    bool shown = true;
    if (editor && document.isEmpty()) {
        editor->NewDocument();
        shown = editor->SetDocumentHTMLUtf8(PlainTextAsHtml(message.GetTextBodyUtf8()));
    } else if (editor) {
        shown = editor->LoadDocument(document);
    }
    if (!shown) {
        outcome.warning = QStringLiteral("The message body could not be loaded into the editor.");
        return outcome;
    }
    composer.SetSubject(message.GetSubject());
    composer.SetFormat(document.isEmpty() ? MessageFormat::Text : MessageFormat::Html);

    // Saved under names no earlier import used, so an attachment already listed keeps its bytes.
    FolderNames names(importBody);
    const QList<mail::BodyPart> parts = message.GetBodyParts();
    QStringList attachments;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).PartKind() != mail::PartAttachment)
            continue;
        if (!parts.at(i).IsWhole()) {
            outcome.cutShort << parts.at(i).PartFileName();
            continue;
        }
        const QString path = SavePartInto(names, parts.at(i), i);
        if (!path.isEmpty())
            attachments << path;
    }
    composer.AddAttachments(attachments);
    outcome.partsLeftOut = PartsLeftOutOf(message);
    outcome.done = true;
    return outcome;
}

QString ImportReport(const MessageImportOutcome& outcome) {
    QString text = QStringLiteral("Import process has been completed.");
    if (!outcome.cutShort.isEmpty())
        text += QStringLiteral("\n\n") + CutPartsText(outcome.cutShort, QStringLiteral("attached"));
    const QStringList notes = PartsLeftOutNotes(outcome.partsLeftOut);
    if (!notes.isEmpty())
        text += (outcome.cutShort.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n")) +
                notes.join(QLatin1Char('\n'));
    return text;
}

bool ImportLeftOut(const MessageImportOutcome& outcome) {
    return !outcome.cutShort.isEmpty() || !PartsLeftOutNotes(outcome.partsLeftOut).isEmpty();
}
