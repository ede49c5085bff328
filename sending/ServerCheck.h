#pragma once
// The account dialog's check of the server: a connection with what is typed, and its result in words.
#include "mail/SendStatus.h"
#include "sending/Account.h"

#include <QString>

namespace mail {
class Smtp;
}

struct ConnectionTestResult {
    mail::SendStatus status = mail::SendStatus::Ok; // Connect's result (Ok: the connection was opened)
    QString tlsFailure; // the log's last "TLS failed: ..." line, without its line end; "" when none
};

// Sets up the SMTP object from the typed log-in and the stored thread mode, connects, reports,
// disconnects.
ConnectionTestResult RunConnectionTest(mail::Smtp& smtp, const ServerLogin& login);

// The text the test shows for a Connect result; a refused TLS hand-shake's reason goes on the line below.
QString ConnectionTestResultText(mail::SendStatus status, const QString& tlsFailure = QString());
