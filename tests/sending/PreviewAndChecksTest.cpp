// What the Send command, the Preview command and the account dialog's connection test decide, without
// their windows: the subject and body rules, the preview message, and the connection test of what is typed.
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "mail/Smtp.h"
#include "sending/PreviewMessage.h"
#include "sending/SendCheckRules.h"
#include "sending/ServerCheck.h"
#include "tests/sending/SendingFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include <sys/stat.h>

using namespace sendingtest;

TEST(SendChecks, SubjectAndBodyRules) {
    // The "Re" or "FW" prefix is matched in any case, with blanks allowed before the colon.
    for (const char* s : {"Re: hello", "fw : x", "FW:", "rE:"})
        EXPECT_TRUE(IsReplyOrForwardSubject(QString::fromLatin1(s))) << s;
    // "Fwd:", a prefix without a colon, the same word placed later in the subject, and an empty
    // subject are all rejected.
    for (const char* s : {"Fwd: x", "RE hello", "Hello RE:", ""})
        EXPECT_FALSE(IsReplyOrForwardSubject(QString::fromLatin1(s))) << s;
    EXPECT_TRUE(IsEmptyBodyText(QString()));
    // Only blanks and CR LF pairs count as empty.
    EXPECT_TRUE(IsEmptyBodyText(QStringLiteral("  \r\n \r\n")));
    EXPECT_FALSE(IsEmptyBodyText(QStringLiteral("\t")));
    EXPECT_FALSE(IsEmptyBodyText(QStringLiteral("\n")));
    // A CR that is not followed directly by an LF makes the text count as not empty, as do a tab,
    // a lone LF and a non-breaking space (160).
    EXPECT_FALSE(IsEmptyBodyText(QStringLiteral("\r \n")));
    EXPECT_FALSE(IsEmptyBodyText(QString(QChar(160))));
}

// A picture a message cannot carry: missing, not a picture, or not a file; addresses that name no local
// file are not pictures of the sender's disk.
TEST(SendChecks, PicturesThatCannotBeReadAreTheMissingAndTheNonPictures) {
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.gif"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    const QString gone = dir.filePath(QStringLiteral("gone.png"));
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is passed explicitly because the data contains zero bytes, which would
        // otherwise end the literal early.
        f.write(QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
        QFile t(notes);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("text");
    }
    // Two keys name the same missing file, and the remote address has an empty path.
    const QMap<QString, QString> pictures{
        {QStringLiteral("a.gif"), logo},  {QStringLiteral("b.png"), gone},
        {QStringLiteral("c.txt"), notes}, {QStringLiteral("d"), dir.path()},
        {QStringLiteral("e.png"), gone},  {QStringLiteral("https://example.org/r.png"), QString()}};
    // Results follow key order, each path appears once even though it is named twice, and the
    // remote address is left out, so the list is the missing file, the text file and the folder.
    EXPECT_EQ(PicturesThatCannotBeRead(pictures), QStringList({gone, notes, dir.path()}));
}

TEST(SendChecks, AccountIsCompleteOnlyWithNameAddressServerAndPort) {
    testenv::ClearSettings();
    EXPECT_FALSE(AccountIsComplete());
    SaveSetting(Sections::Account, Keys::Name, QStringLiteral("Ann"));
    SaveSetting(Sections::Account, Keys::Email, QStringLiteral("ann@example.test"));
    SaveSetting(Sections::Account, Keys::Server, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(AccountIsComplete());
    SaveSetting(Sections::Account, Keys::Port, QStringLiteral("25"));
    EXPECT_TRUE(AccountIsComplete());
}

TEST(ConnectionTest, ConnectsWithWhatIsTypedAndWordsTheResult) {
    testenv::ClearSettings();
    // The stored mode "No" is the one the ThreadModes test maps to 2.
    SaveSetting(Sections::SmtpThread, Keys::Mode, QStringLiteral("No"));
    SmtpPeer peer;
    mail::Smtp smtp;
    ServerLogin login;
    login.server = QStringLiteral("127.0.0.1");
    login.port = QString::number(peer.port());
    // Only the server and port are filled in, and the test still connects using what is typed.
    EXPECT_EQ(RunConnectionTest(smtp, login).status, mail::SendStatus::Ok);
    // The test applies the stored thread mode to the object it is given.
    EXPECT_EQ(smtp.ThreadMode(), 2);
    EXPECT_EQ(ConnectionTestResultText(mail::SendStatus::QuitFailed),
              QStringLiteral("Error 6: Unknown Error."));
    EXPECT_EQ(ConnectionTestResultText(mail::SendStatus::ResolveFailed),
              QStringLiteral("Error 17: Could not resolve host."));
    // The peer received one QUIT, so the test session ends with a proper close.
    EXPECT_EQ(peer.quits().size(), 1);
    EXPECT_TRUE(IsValidPortText(QStringLiteral("65535")));
    // The port must be plain digits from 1 to 65535, with no blank or sign.
    for (const char* bad : {"", "0", "65536", " 25", "2a", "-1"})
        EXPECT_FALSE(IsValidPortText(QString::fromLatin1(bad))) << bad;
}

// The test checks the certificate against the server as typed, and a refused hand-shake shows its reason
// below the connect error, so a certificate problem reads differently from a server that is not there.
TEST(ConnectionTest, CertificateNameCheckedAndTlsReasonShown) {
    testenv::ClearSettings();
    const QString error9 = QStringLiteral("Error 9: There was an error connecting to the SMTP mail server.");
    const struct {
        const char* certificate; // "": no peer at all
        QString text;
    } cases[] = {
        {"DNS:localhost", QStringLiteral("Your SMTP settings appear to be functioning correctly.")},
        {"DNS:mail.shop.test",
         error9 + QStringLiteral("\nTLS failed: The host name did not match any of the valid hosts for this "
                                 "certificate")},
        {"", error9},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // A certificate is made for the name given in the case; the empty case makes none and
        // starts no peer.
        const QStringList files = *c.certificate
                                      ? testenv::MakeCertificate(dir.path(), QLatin1String(c.certificate))
                                      : QStringList();
        std::optional<SmtpPeer> peer;
        if (*c.certificate)
            peer.emplace(QStringList(), QString(), QString(), SmtpPeer::Dsn::NotOffered, files);
        mail::Smtp smtp;
        // All three timeouts are set to 3000, putting a limit on how long a failing case can wait.
        smtp.SetTimeouts(3000, 3000, 3000);
        // The generated certificate is trusted, so the host name is the only thing the check can
        // refuse.
        if (!files.isEmpty())
            smtp.AddCaCertificates(QSslCertificate::fromPath(files[0]));
        ServerLogin login;
        // The server is always typed as "localhost", so the "localhost" certificate passes and the
        // "mail.shop.test" one fails with its TLS reason shown.
        login.server = QStringLiteral("localhost");
        // Without a peer, a closed port stands in for a server that is not there, and only the
        // connect error is shown.
        login.port = QString::number(peer ? peer->port() : ClosedPort());
        const ConnectionTestResult result = RunConnectionTest(smtp, login);
        EXPECT_EQ(ConnectionTestResultText(result.status, result.tlsFailure).toStdString(),
                  c.text.toStdString())
            << c.certificate;
    }
}

// The first refused value of an otherwise complete account, in the order OK checks them.
TEST(Account, CheckNamesTheFirstRefusedValue) {
    // A fresh account is built for each case, so each case spoils exactly one value.
    const auto complete = [] {
        Account a;
        a.name = QStringLiteral("Ann");
        a.email = QStringLiteral("ann@example.test");
        a.login = {QStringLiteral("mail.example.test"),
                   QStringLiteral("25"),
                   true,
                   QStringLiteral("ann"),
                   QStringLiteral("pw"),
                   QStringLiteral("AUTH LOGIN")};
        a.bcc = QStringLiteral("list@example.test");
        a.thirdPath = QStringLiteral("/var/spool/queue/");
        return a;
    };
    // Each case spoils one value of an otherwise complete account and expects that value to be
    // named; the Bcc and path cases first switch to the method that needs them.
    const std::vector<std::pair<std::function<void(Account&)>, AccountField>> cases = {
        {[](Account& a) { a.name.clear(); }, AccountField::Name},
        {[](Account& a) { a.email = QStringLiteral("ann@"); }, AccountField::Email},
        {[](Account& a) { a.login.server.clear(); }, AccountField::Server},
        {[](Account& a) { a.login.port = QStringLiteral("0"); }, AccountField::Port},
        {[](Account& a) { a.login.username.clear(); }, AccountField::Username},
        {[](Account& a) { a.login.password.clear(); }, AccountField::Password},
        {[](Account& a) { a.method = SendingMethod::Bulk, a.bcc.clear(); }, AccountField::Bcc},
        {[](Account& a) { a.method = SendingMethod::Third, a.thirdPath = QStringLiteral("/"); },
         AccountField::ThirdPath},
    };
    // A complete account gives no problem at all.
    EXPECT_FALSE(complete().Check());
    for (const auto& [spoil, field] : cases) {
        Account a = complete();
        spoil(a);
        const std::optional<AccountProblem> problem = a.Check();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->field, field) << problem->text.toStdString();
    }
    Account off = complete();
    off.login.auth = false;
    off.login.username.clear();
    // With authentication off, an empty username is accepted.
    EXPECT_FALSE(off.Check()) << "credentials are asked for only with authentication on";
}

TEST(PreviewMessage, BodyThatCannotBeWrittenPreviewsNothing) {
    SendRunInput in = HtmlInput();
    // The body writer returns an empty path, as it would if the body could not be written.
    in.writeHtmlBody = [] { return QString(); };

    QFile::remove(TempFolder() + QStringLiteral("Preview.eml")); // from an earlier preview
    QString error;
    // An empty path is what signals a failed preview, with the reason passed back through the
    // error text.
    EXPECT_TRUE(SavePreview(in, &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("preview"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("sent"))) << "a preview sends nothing: " << error.toStdString();
    EXPECT_FALSE(QFile::exists(TempFolder() + QStringLiteral("Preview.eml")));
}

TEST(MessagePreview, SkipsAnUnreadableAttachment) {
    testenv::ClearSettings();
    SaveSetting(Sections::Account, Keys::Email, QStringLiteral("ann@example.test"));
    const QString good = TempFolder() + QStringLiteral("notes.txt");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Gr\xc3\xbc\xc3\x9f"
                "e\n");
    }
    SendRunInput in = HtmlInput();
    const QString fifo = TempFolder() + QStringLiteral("pipe.pdf");
    QFile::remove(fifo);
    // A named pipe sits beside the real file, so a path that exists but is not a regular file is
    // tried.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The list holds a missing file, a readable file, a folder and the pipe; only the readable
    // file is expected in the message.
    in.attachments = {TempFolder() + QStringLiteral("missing.pdf"), good, TempFolder(), fifo};
    QString error;
    const QString path = SavePreview(in, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray eml = f.readAll();
    EXPECT_TRUE(eml.contains("notes.txt"));
    // The missing and the pipe attachments are dropped by name, yet the preview is still saved.
    EXPECT_FALSE(eml.contains("missing.pdf"));
    EXPECT_FALSE(eml.contains("pipe.pdf"));
    QFile::remove(fifo);
}
