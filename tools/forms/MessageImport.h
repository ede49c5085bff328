#pragma once
// Puts a stored message into the composer: subject, format, body (HTML through the editor's document
// loaded from the imported-body folder, or text turned into "<br>" lines) and attachments.
#include "tools/MessageFiles.h"

#include <QString>
#include <QStringList>
#include <functional>

class Composer;

struct MessageImportOutcome {
    QString warning;   // the text that stopped the import, or ""
    bool done = false; // the composer was changed
    // Attachments whose data ends before their transfer encoding says it does, or is damaged: not
    // attached, as a cut file under the attachment's own name would pass for the attachment.
    QStringList cutShort;
    PartsLeftOut partsLeftOut;
};

// `mayReplace` is asked once the message has been read and before anything of the composer changes
// (the window asks to save a modified document there); false ends the import with the composer as it
// was, no warning and `done` false.
MessageImportOutcome ImportMessageIntoComposer(const QString& messageFile, Composer& composer,
                                               const std::function<bool()>& mayReplace = {});

// What the user is told after an import that changed the composer: the completion text, then which parts
// were not attached and what was left out past the bounds of the reading.
QString ImportReport(const MessageImportOutcome& outcome);
// True when the import left something of the message out.
bool ImportLeftOut(const MessageImportOutcome& outcome);
