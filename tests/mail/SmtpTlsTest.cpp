// The SMTP class over TLS: STARTTLS whenever offered and TLS from the first byte on port 465, the
// certificate checked against the system's store and against the server name as typed.
#include "mail/Smtp.h"
#include "tests/mail/SmtpPeers.h"
#include "tests/support/TestFiles.h"

#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mail::Smtp;
using namespace smtptest;

namespace {

// STARTTLS is used whenever offered; the certificate must be trusted, otherwise the connect fails.
TEST(SmtpTls, StartTlsWhenOfferedAndCertificateChecked) {
    QTemporaryDir dir;
    const QStringList files = testenv::MakeCertificate(dir.path(), QStringLiteral("IP:127.0.0.1"));
    ASSERT_EQ(files.size(), 2);
    const QString cert = files[0], key = files[1];
    PythonPeer peer({QStringLiteral("--tls"), cert, key, QStringLiteral("--user"), kUser,
                     QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(peer.ok());

    QString log;
    auto untrusted = MakeSmtp(peer.port(), &log);
    EXPECT_EQ(Code(untrusted->Connect(0)), 9) << log.toStdString();

    log.clear();
    auto smtp = MakeSmtp(peer.port(), &log);
    smtp->AddCaCertificates(QSslCertificate::fromPath(cert));
    smtp->SetUserName(kUser);
    smtp->SetPassword(kPassword);
    smtp->SetAuthMode(Smtp::AuthLogin);
    ASSERT_EQ(Code(smtp->Connect(0)), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("TLS started")));
    EXPECT_LT(log.indexOf(QStringLiteral("TLS started")), log.indexOf(QStringLiteral("AUTH LOGIN")));
    Message(*smtp, QStringLiteral("a@rcpt.test"), QStringLiteral("S"), QStringLiteral("B"));
    EXPECT_EQ(Code(smtp->Send()), 0);
    EXPECT_EQ(Code(smtp->Disconnect(0)), 0);
    EXPECT_EQ(peer.envelopes().size(), 1);
}

// The certificate is checked against the server name as typed, never against the address it resolves
// to: given as "localhost", a certificate for localhost is accepted and one for another name refused,
// over STARTTLS and over TLS from the first byte (port 465, which needs root: elsewhere those rows skip).
TEST(SmtpTls, CertificateCheckedAgainstTheTypedName) {
    const struct {
        const char* name;
        qint32 rc;
    } certificates[] = {{"DNS:localhost", 0}, {"DNS:mail.shop.test", 9}};
    const struct {
        const char* option;
        quint16 port;
    } paths[] = {{"--tls", 0}, {"--implicit-tls", 465}};
    int skipped = 0;
    for (const auto& cert : certificates) {
        for (const auto& path : paths) {
            const std::string row = std::string(path.option) + " " + cert.name;
            QTemporaryDir dir;
            const QStringList files = testenv::MakeCertificate(dir.path(), QLatin1String(cert.name));
            ASSERT_EQ(files.size(), 2) << row;
            QStringList options{QLatin1String(path.option), files[0], files[1]};
            if (path.port != 0)
                options << QStringLiteral("--port") << QString::number(path.port);
            PythonPeer peer(options);
            if (!peer.ok() && path.port != 0) {
                ++skipped;
                continue;
            }
            ASSERT_TRUE(peer.ok()) << row;
            QString log;
            auto smtp = MakeSmtp(peer.port(), &log);
            smtp->SetMailServer(QStringLiteral("localhost"));
            smtp->AddCaCertificates(QSslCertificate::fromPath(files[0]));
            EXPECT_EQ(Code(smtp->Connect(0)), cert.rc) << row << "\n" << log.toStdString();
            EXPECT_EQ(log.contains(QStringLiteral("TLS failed: The host name did not match")), cert.rc != 0)
                << row << "\n"
                << log.toStdString();
            smtp->Disconnect(0);
        }
    }
    if (skipped > 0)
        GTEST_SKIP() << "127.0.0.1:465 cannot be bound here: the implicit TLS rows were left out";
}

// Port 465 speaks TLS from the first byte. Binding it needs root; elsewhere the case is skipped.
TEST(SmtpTls, ImplicitTlsOnPort465) {
    QTemporaryDir dir;
    const QStringList files = testenv::MakeCertificate(dir.path(), QStringLiteral("IP:127.0.0.1"));
    ASSERT_EQ(files.size(), 2);
    PythonPeer peer({QStringLiteral("--implicit-tls"), files[0], files[1], QStringLiteral("--port"),
                     QStringLiteral("465")});
    if (!peer.ok())
        GTEST_SKIP() << "127.0.0.1:465 cannot be bound here";
    QString log;
    auto untrusted = MakeSmtp(465, &log);
    EXPECT_EQ(Code(untrusted->Connect(0)), 9);
    auto smtp = MakeSmtp(465, &log);
    smtp->AddCaCertificates(QSslCertificate::fromPath(files[0]));
    ASSERT_EQ(Code(smtp->Connect(0)), 0) << log.toStdString();
    Message(*smtp, QStringLiteral("a@rcpt.test"), QStringLiteral("S"), QStringLiteral("B"));
    EXPECT_EQ(Code(smtp->Send()), 0);
    EXPECT_EQ(Code(smtp->Disconnect(0)), 0);
    EXPECT_EQ(peer.envelopes().size(), 1);
}

} // namespace
