/*
 * Opens one SMTP connection with a typed log-in to learn whether it succeeds, keeps any TLS
 * failure the connection log reports, and turns the outcome into the text the account dialog
 * shows.
 */
#include "sending/ServerCheck.h"

#include "core/GetComputerName.h"
#include "core/WriteSendStatus.h"
#include "mail/Smtp.h"
#include "sending/ThreadModes.h"

ConnectionTestResult RunConnectionTest(mail::Smtp& smtp, const ServerLogin& login) {
    const int mode = SmtpThreadModeValue();
    // A negative value leaves the SMTP object's own thread mode as it is.
    if (mode >= 0)
        smtp.SetThreadMode(mode);
    ApplyServerLogin(smtp, login);
    smtp.SetClientHostName(GetLocalComputerName());
    ConnectionTestResult result;
    // The local context object ends the log connection when this function returns, so the lambda
    // never writes into the result afterwards.
    QObject context;
    QObject::connect(&smtp, &mail::Smtp::ConnectLog, &context, [&result](const QString& text, qint32) {
        if (text.startsWith(QLatin1String("TLS failed: ")))
            result.tlsFailure = text.trimmed();
    });
    result.status = smtp.Connect(0);
    smtp.Disconnect(0);
    return result;
}

QString ConnectionTestResultText(mail::SendStatus status, const QString& tlsFailure) {
    if (status == mail::SendStatus::Ok)
        return QStringLiteral("Your SMTP settings appear to be functioning correctly.");
    const QString text = SmtpResultText(Code(status), false);
    return tlsFailure.isEmpty() ? text : text + u'\n' + tlsFailure;
}
