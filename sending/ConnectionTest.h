#pragma once
// The account dialog's connection test of what is typed.
#include "sending/Account.h"

#include <QString>

namespace mail {
class Smtp;
}

struct ConnectionTestResult {
    qint32 rc = 0;      // Connect's result (0 = the connection was opened)
    QString tlsFailure; // the log's last "TLS failed: ..." line, without its line end; "" when none
};

// Sets up the SMTP object from the typed log-in and the stored thread mode, connects, reports,
// disconnects.
ConnectionTestResult RunConnectionTest(mail::Smtp& smtp, const ServerLogin& login);

// The text the test shows for a Connect result; a refused TLS hand-shake's reason goes on the line below.
QString ConnectionTestResultText(qint32 rc, const QString& tlsFailure = QString());
