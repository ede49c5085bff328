/*
 * Runs a one-off connection test against an SMTP server and formats the outcome for display, for a
 * log file and for printing. RunSmtpProbe configures the given Smtp object, connects without
 * authentication, and returns the server's reply on success or a text for the failure code,
 * disconnecting in both cases.
 */
#include "tools/SmtpProbe.h"

#include "core/GetComputerName.h"
#include "core/Version.h"
#include "core/WriteSendStatus.h"
#include "mail/Smtp.h"
#include "sending/ThreadModes.h"

QString RunSmtpProbe(mail::Smtp& smtp, const QString& server, const QString& portText) {
    const int mode = SmtpThreadModeValue();
    // A negative value leaves the object's thread mode as it was.
    if (mode >= 0)
        smtp.SetThreadMode(mode);
    smtp.SetMailServer(server);
    bool ok = false;
    // Port text that is not a number leaves the object's port unchanged.
    const qint32 port = portText.toInt(&ok);
    if (ok)
        smtp.SetPort(port);
    smtp.SetAuthMode(mail::Smtp::AuthNone);
    smtp.EnableEsmtp(1);
    smtp.SetClientHostName(GetLocalComputerName());
    const mail::SendStatus rc = smtp.Connect(0);
    const QString report = rc == mail::SendStatus::Ok ? smtp.GetServerReply() : ProbeResultText(Code(rc));
    smtp.Disconnect(0);
    return report;
}

QString ProbeResultText(qint32 code) {
    return SmtpResultText(code, false);
}

QByteArray ProbeLogFileBytes(const QString& report) {
    QString text = report;
    // CR LF is reduced to LF first so that it is not doubled, then lone CRs become LF, then every
    // LF becomes CR LF: "a\rb" ends up as "a\r\nb\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return (text + QStringLiteral("\r\n")).toUtf8();
}

QStringList ProbePrintLines(const QString& report) {
    return {QStringLiteral("Torvale Velanto Ostrel %1.%2").arg(VersionMajor).arg(VersionMinor),
            QString(36, u'-'), report};
}
