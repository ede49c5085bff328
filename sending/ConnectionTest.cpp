/*
 * Runs a one-off SMTP connection test: sets up the given Smtp object from a login and the stored
 * thread mode, connects once, disconnects, and keeps the last "TLS failed: " log line seen during
 * the attempt. ConnectionTestResultText turns the result code and that line into the text shown to
 * the user.
 */
#include "sending/ConnectionTest.h"

#include "core/GetComputerName.h"
#include "core/WriteSendStatus.h"
#include "mail/Smtp.h"
#include "sending/ThreadModes.h"

ConnectionTestResult RunConnectionTest(mail::Smtp& smtp, const ServerLogin& login) {
    const int mode = SmtpThreadModeValue();
    // A negative mode leaves the Smtp object's thread mode unchanged.
    if (mode >= 0)
        smtp.SetThreadMode(mode);
    ApplyServerLogin(smtp, login);
    smtp.SetClientHostName(GetLocalComputerName());
    ConnectionTestResult result;
    // The connection lives only as long as this stack object, so log lines emitted after return
    // never reach result.
    QObject context;
    QObject::connect(&smtp, &mail::Smtp::ConnectLog, &context, [&result](const QString& text, qint32) {
        // Each matching line overwrites the previous one, so the last is kept.
        if (text.startsWith(QLatin1String("TLS failed: ")))
            result.tlsFailure = text.trimmed();
    });
    result.rc = smtp.Connect(0);
    smtp.Disconnect(0);
    return result;
}

QString ConnectionTestResultText(qint32 rc, const QString& tlsFailure) {
    if (rc == 0)
        return QStringLiteral("Your SMTP settings appear to be functioning correctly.");
    const QString text = SmtpResultText(rc, false);
    // A failed code with a TLS reason gives two lines: the status text, then the reason.
    return tlsFailure.isEmpty() ? text : text + u'\n' + tlsFailure;
}
