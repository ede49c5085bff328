// The technical-support request: its texts, and the mail as aiosmtpd receives it and Python's email
// package reads it (plain text, Windows-1252, quoted-printable, the blocks, never the password).
#include "tools/SupportRequest.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "mail/Smtp.h"
#include "sending/MessageSetup.h"
#include "tests/tools/SupportMailFixture.h"
#include "tools/SystemFacts.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using toolstest::BodyOf;
using toolstest::HeaderOf;
using toolstest::kPassword;
using toolstest::StoreAccount;
using toolstest::SupportMail;

namespace {

SystemFacts SampleFacts() {
    SystemFacts f;
    f.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    f.owner = QStringLiteral("Ada Lovelace");
    f.homeFolder = QStringLiteral("/home/ada");
    f.screen = QSize(1920, 1080);
    f.mounts = {QStringLiteral("/ [ext4]"), QStringLiteral("/home [xfs]")};
    f.localIp = QStringLiteral("192.0.2.7");
    return f;
}

// Each block line ends in CR LF, including the last one. BaseSupportBody turns the LF inside
// "one\ntwo" into CR LF. SupportSubject appends " - " and the edition to the title it is given.
TEST(SupportTexts, BlocksHoldTheirLinesInOrder) {
    EXPECT_EQ(SystemInformationBlock(SampleFacts()),
              QStringLiteral("---System Information---\r\n"
                             "Operating System: Debian GNU/Linux 12 (bookworm)\r\n"
                             "Registered to: Ada Lovelace - \r\n"
                             "Home Folder: /home/ada\r\n"
                             "Screen Resolution: 1920x1080\r\n"
                             "Mounted File Systems:\r\n"
                             "/ [ext4]\r\n"
                             "/home [xfs]\r\n"));
    EXPECT_EQ(
        BaseSupportBody(QStringLiteral("192.0.2.7"), QStringLiteral("one\ntwo")),
        QStringLiteral("Sender's IP Address: 192.0.2.7\r\n\r\n---Problem Description---\r\none\r\ntwo\r\n"));
    EXPECT_EQ(SupportSubject(QStringLiteral("Support Request")),
              QStringLiteral("Support Request - Torvale Velanto Ostrel Edition 14.0"));
}

TEST(SupportTexts, SettingsBlockListsFiftySettingsButNeverThePassword) {
    // StoreAccount is passed 25, which shows up as the Account-Port line below. One Mail-SPAM
    // value is stored and SMTP-Thread is deleted, so the block shows both a stored value and a
    // missing one.
    StoreAccount(25);
    SaveSetting(QStringLiteral("Mail-SPAM"), QStringLiteral("Server"), QStringLiteral("spam.test"));
    DeleteSetting(QStringLiteral("SMTP-Thread"));
    const QStringList lines = SettingsBlock(QStringLiteral("/opt/velanto/")).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(),
              54); // title, path, version, fifty settings, and the empty rest after the last CR LF
    EXPECT_EQ(lines[0], QStringLiteral("---Velanto Settings---"));
    EXPECT_EQ(lines[1], QStringLiteral("Install Path: /opt/velanto"));
    EXPECT_EQ(lines[2], QStringLiteral("Version: 14.0"));
    EXPECT_EQ(lines[3], QStringLiteral("Account-Name: Ada Sender"));
    EXPECT_EQ(lines[6], QStringLiteral("Account-Port: 25"));
    // A setting that was never stored still gets its line: the label, ": " and nothing after it.
    EXPECT_EQ(lines[23], QStringLiteral("Advanced-Reconnect: "));
    EXPECT_EQ(lines[34], QStringLiteral("Options-Tips: "));
    EXPECT_TRUE(lines.contains(QStringLiteral("Mail-SPAM-Server: spam.test")));
    EXPECT_EQ(lines[50], QStringLiteral("SMTP-Thread: ")); // never stored: the label alone
    EXPECT_EQ(lines[52], QStringLiteral("IMAP4-Thread: "));
    EXPECT_TRUE(lines[53].isEmpty());
    // Every line is checked for both the password value and an Account-Password label, so neither
    // the value nor the key can reach the block.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(kPassword));
        EXPECT_FALSE(line.startsWith(QStringLiteral("Account-Password")));
    }
}

// The fixture's peer records each delivered mail twice: as a JSON envelope from the Python side
// (recipients, sender, defects, headers, body) and as the raw bytes received. Code(...) is 0 for a
// successful send in every test here.
TEST_F(SupportMail, ArrivesAsQuotedPrintableWindows1252PlainTextWithBothBlocks) {
    mail::Smtp smtp;
    ASSERT_EQ(Code(SendSupportRequest(smtp, request(), SampleFacts(), QStringLiteral("/opt/velanto"))), 0);
    ASSERT_EQ(peer.envelopes().size(), 1);
    const QJsonObject e = peer.envelopes().first();
    EXPECT_EQ(e[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("help@maker.test")});
    EXPECT_EQ(e[QStringLiteral("mail_from")].toString(), QStringLiteral("ada@example.test"));
    // An empty defects array means Python's email package found nothing malformed while reading
    // the message.
    EXPECT_TRUE(e[QStringLiteral("defects")].toArray().isEmpty());
    EXPECT_EQ(HeaderOf(e, "subject"), QStringLiteral("Bug Report - Torvale Velanto Ostrel Edition 14.0"));
    EXPECT_EQ(HeaderOf(e, "x-mailer"), QStringLiteral("Torvale Velanto Ostrel 14.0"));
    const QString type = HeaderOf(e, "content-type").toLower();
    EXPECT_TRUE(type.startsWith(QStringLiteral("text/plain"))) << type.toStdString();
    // Both the quoted and the bare form of the charset parameter are accepted, since MIME allows
    // either.
    EXPECT_TRUE(type.contains(QStringLiteral("charset=\"windows-1252\"")) ||
                type.contains(QStringLiteral("charset=windows-1252")))
        << type.toStdString();
    EXPECT_EQ(HeaderOf(e, "content-transfer-encoding").toLower(), QStringLiteral("quoted-printable"));
    EXPECT_TRUE(HeaderOf(e, "disposition-notification-to").isEmpty());

    // BodyOf returns the decoded body, in which each CR LF reads as a plain LF, so the expected
    // text uses "\n". The description with its umlauts and the euro sign comes from the fixture's
    // request().
    const QString body = BodyOf(e);
    const QString expectedStart =
        QStringLiteral("Sender's IP Address: 192.0.2.7\n\n---Problem Description---\n"
                       "Grüße from the editor: 10 € lost\nsecond line\n\n"
                       "---System Information---\n");
    EXPECT_TRUE(body.startsWith(expectedStart)) << body.toStdString();
    // Blocks are separated by an empty line. The install path was passed here without a trailing
    // slash and is printed as given.
    EXPECT_TRUE(body.contains(QStringLiteral("\n\n---Velanto Settings---\nInstall Path: /opt/velanto\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Account-Server: 127.0.0.1\n")));

    // The raw bytes are checked as well as the decoded body. In quoted-printable the euro sign
    // travels as "=80". The password must appear in neither form.
    const QByteArray raw = peer.messages().first();
    EXPECT_TRUE(raw.contains("=80")) << "the euro sign as Windows-1252 byte 0x80";
    EXPECT_FALSE(raw.contains(kPassword.toLatin1()));
    EXPECT_FALSE(body.contains(kPassword));
}

TEST_F(SupportMail, AuthenticatesWithThePasswordYetNeverMailsIt) {
    // Authentication is switched on with CRAM MD5, so the password is used during the SMTP
    // exchange; the checks that follow show it never reaches the mail itself.
    const QString a = QString::fromLatin1(Sections::Account);
    SaveSetting(a, QStringLiteral("Auth"), QStringLiteral("1"));
    SaveSetting(a, QStringLiteral("Username"), QStringLiteral("ada"));
    SaveSetting(a, QStringLiteral("AuthMode"), QStringLiteral("CRAM MD5"));
    SaveSetting(a, QStringLiteral("Extended"), QStringLiteral("1"));
    SupportRequest r = request();
    // Each switch has a visible effect checked below. Dropping the system block removes its
    // heading. sendCopy adds the sender as a second recipient and a Cc. readReceipt adds
    // Disposition-Notification-To. High priority gives an X-Priority starting with 1.
    r.includeSystem = false;
    r.sendCopy = true;
    r.priority = MessagePriority::High;
    r.readReceipt = true;
    mail::Smtp smtp;
    ASSERT_EQ(Code(SendSupportRequest(smtp, r, SampleFacts(), QStringLiteral("/opt/velanto"))), 0);
    // The option flags that these settings produce are compared as one whole number.
    EXPECT_EQ(smtp.Spec().optionFlags, 272);
    ASSERT_EQ(peer.envelopes().size(), 1);
    const QJsonObject e = peer.envelopes().first();
    EXPECT_TRUE(e[QStringLiteral("authenticated")].toBool());
    EXPECT_EQ(e[QStringLiteral("rcpt_tos")].toArray(),
              (QJsonArray{QStringLiteral("help@maker.test"), QStringLiteral("ada@example.test")}));
    EXPECT_TRUE(HeaderOf(e, "cc").contains(QStringLiteral("ada@example.test")));
    EXPECT_EQ(HeaderOf(e, "disposition-notification-to"), QStringLiteral("ada@example.test"));
    EXPECT_TRUE(HeaderOf(e, "x-priority").startsWith(u'1'));
    const QString body = BodyOf(e);
    EXPECT_FALSE(body.contains(QStringLiteral("---System Information---")));
    // Auth, Username and AuthMode sit on consecutive lines, so no password line lies between them.
    EXPECT_TRUE(body.contains(
        QStringLiteral("Account-Auth: 1\nAccount-Username: ada\nAccount-AuthMode: CRAM MD5\n")));
    EXPECT_FALSE(peer.messages().first().contains(kPassword.toLatin1()));
}

// A readable file travels under its base name. A path that does not exist, or a path naming a
// folder, makes the send return 10 with nothing delivered.
TEST_F(SupportMail, AnAttachmentGoesAlongAndOneThatCannotBeReadStopsTheSend) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("crash.log"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("stack trace\n");
    f.close();

    SupportRequest r = request();
    // With both blocks off, the body is only the IP line and the description, and it ends in a
    // single LF.
    r.includeSystem = r.includeSettings = false;
    r.attachment = log;
    mail::Smtp withFile;
    // An empty install path is enough here because the settings block is off.
    ASSERT_EQ(Code(SendSupportRequest(withFile, r, SampleFacts(), QString())), 0);
    ASSERT_EQ(peer.messages().size(), 1);
    EXPECT_TRUE(peer.messages().first().contains("filename=\"crash.log\"") ||
                peer.messages().first().contains("filename=crash.log"));
    EXPECT_EQ(BodyOf(peer.envelopes().first()),
              QStringLiteral("Sender's IP Address: 192.0.2.7\n\n---Problem Description---\n"
                             "Grüße from the editor: 10 € lost\nsecond line\n"));

    // Each bad path gets its own Smtp object, so every failed attempt starts from a fresh set-up.
    for (const QString& bad : {dir.filePath(QStringLiteral("gone.log")), dir.path()}) {
        r.attachment = bad;
        mail::Smtp smtp;
        EXPECT_EQ(Code(SendSupportRequest(smtp, r, SampleFacts(), QString())), 10) << bad.toStdString();
    }
    EXPECT_EQ(peer.messages().size(), 1); // nothing more went out
}

// The send run and the support request connect alike: both authenticate exactly when the stored "Auth"
// has the numeric value 1, however it is written.
TEST_F(SupportMail, BothSetUpsAuthenticateExactlyWhenAuthIsTheNumberOne) {
    // The username is stored once for the whole loop. Auth is saved again in each round. The
    // never-stored case must come first, because after that a saved value stays.
    SaveSetting(Setting::AccountUsername, QStringLiteral("ada"));
    // Worked through the rows: blanks around the digit, a leading zero, a plus sign, "1.0" and
    // "1e0" all read as the number 1. "", "2", "1.5", "-1", "one", "1 0" and "0.1" do not.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false}, // never stored
        {"1", true},      {"1.0", true},  {" 1 ", true},  {"01", true},  {"+1", true},
        {"1e0", true},    {"0", false},   {"", false},    {"2", false},  {"1.5", false},
        {"-1", false},    {"one", false}, {"1 0", false}, {"0.1", false}};
    for (const auto& [stored, authenticates] : cases) {
        const std::string label = stored ? stored : "(missing)";
        if (stored)
            SaveSetting(Setting::AccountAuth, QString::fromLatin1(stored));
        // Clearing the peer lets each round see exactly its own two mails at indexes 0 and 1.
        peer.clear();
        // The calls follow the send run's order: thread and options, then sender and server, then
        // a recipient and the body, then Send.
        mail::Smtp run; // as the send run sets its object up
        SetUpThreadAndOptions(run);
        SetUpSenderAndServer(run, MessagePriority::Normal, false);
        run.AddRecipient(QString(), QStringLiteral("bob@example.test"), mail::RecipientKind::To);
        ApplyTextBody(run, QStringLiteral("hello"));
        ASSERT_EQ(Code(run.Send()), 0) << label;
        mail::Smtp support;
        ASSERT_EQ(Code(SendSupportRequest(support, request(), SampleFacts(), QString())), 0) << label;
        const QList<QJsonObject> envelopes = peer.envelopes();
        ASSERT_EQ(envelopes.size(), 2) << label;
        // envelopes[0] is the send run's mail and envelopes[1] is the support request's, in the
        // order they went out.
        EXPECT_EQ(envelopes[0][QStringLiteral("authenticated")].toBool(), authenticates)
            << "send run " << label;
        EXPECT_EQ(envelopes[1][QStringLiteral("authenticated")].toBool(), authenticates)
            << "support " << label;
    }
}

} // namespace
