// The account set-up of the mail component: what the stored account makes of an SMTP object.
#include "sending/MessageSetup.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "mail/MimeComposer.h"
#include "mail/Smtp.h"
#include "sending/ThreadModes.h"
#include "tests/sending/SendingFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace sendingtest;

namespace {

// Short alias for the account section, which every setting in this file is stored under.
const char* const A = Sections::Account;

// An account at the peer that logs in as joe with the password the peer wants.
void StoreLogin(quint16 port) {
    // Settings are cleared first, so values such as Auth or the delivery-status texts from an
    // earlier case or test do not carry over; Auth itself is not stored here and is left to each
    // test.
    testenv::ClearSettings();
    StoreAccount(port);
    SaveSetting(A, Keys::Username, QStringLiteral("joe"));
    SaveSetting(A, Keys::Password, QStringLiteral("right"));
    SaveSetting(A, Keys::AuthMode, QStringLiteral("AUTH LOGIN"));
}

// One plain message to ann@example.test through an object set up from the stored account.
qint32 SendOne() {
    // Each call builds a new object from whatever the account holds at that moment, so a test can
    // change a setting between two sends.
    mail::Smtp smtp;
    SetUpSmtp(smtp, MessagePriority::Normal, false);
    smtp.AddRecipient(QStringLiteral("Ann"), QStringLiteral("ann@example.test"), mail::RecipientKind::To);
    ApplyTextBody(smtp, QStringLiteral("Hello"));
    // Code turns the send result into a number; the tests treat 0 as a message the peer accepted.
    return Code(smtp.Send());
}

// The words of a JSON array, blank-separated.
std::string Words(const QJsonValue& array) {
    // A value that is missing or not an array gives an empty list and so an empty string, which is
    // how the cases below write "nothing asked".
    QStringList words;
    for (const QJsonValue& v : array.toArray())
        words << v.toString();
    // Converted to a standard string so it compares directly with the cases' plain literals.
    return words.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(MessageSetup, FollowsTheAccountSettings) {
    // With nothing stored, the object is built from the defaults alone.
    testenv::ClearSettings();
    {
        mail::Smtp smtp;
        SetUpSmtp(smtp, MessagePriority::Low, false);
        EXPECT_EQ(smtp.Spec().optionFlags, 256) << "no extended character set unless asked for";
        EXPECT_EQ(smtp.Spec().priority, QStringLiteral("5"));
    }
    SaveSetting(Sections::Account, Keys::Email, QStringLiteral("ann@example.test"));
    SaveSetting(Sections::Account, Keys::Extended, QStringLiteral("1"));
    SaveSetting(Sections::Account, Keys::Encoding, QStringLiteral("Base 64"));
    {
        mail::Smtp smtp;
        SetUpSmtp(smtp, MessagePriority::Normal, true);
        const mail::MessageSpec& spec = smtp.Spec();
        EXPECT_EQ(spec.optionFlags, 272);
        // No thread mode is stored, so the object gets 1, the value the ThreadModes test shows for
        // an empty setting.
        EXPECT_EQ(smtp.ThreadMode(), 1);
        EXPECT_EQ(spec.priority, QStringLiteral("3"));
        // The stored text "Base 64" becomes 2 for both the body and the parts.
        EXPECT_EQ(spec.bodyEncoding, 2);
        EXPECT_EQ(spec.partEncoding, 2);
        EXPECT_EQ(spec.boundaryPrefix.size(), 10);
        EXPECT_TRUE(spec.headers.contains(
            qMakePair(QStringLiteral("X-Mailer"), QStringLiteral("Torvale Velanto Ostrel 14.0"))));
        // The receipt header carries the stored address; the last argument of SetUpSmtp is true
        // here.
        EXPECT_TRUE(spec.headers.contains(
            qMakePair(QStringLiteral("Disposition-Notification-To"), QStringLiteral("ann@example.test"))));
        // A missing header encoding means quoted-printable.
        EXPECT_TRUE(ApplySubject(smtp, QStringLiteral("Grüße")));
        EXPECT_TRUE(smtp.Spec().subject.startsWith(QStringLiteral("=?")))
            << smtp.Spec().subject.toStdString();
    }
    SaveSetting(Sections::Account, Keys::Extended, QStringLiteral("0"));
    SaveSetting(Sections::Account, Keys::HeaderEncoding, QStringLiteral("Base 64"));
    mail::Smtp smtp;
    SetUpSmtp(smtp, MessagePriority::Low, false);
    EXPECT_EQ(smtp.Spec().optionFlags, 256);
    EXPECT_EQ(smtp.Spec().priority, QStringLiteral("5"));
    EXPECT_EQ(smtp.Spec().headers.size(), 1);
    // An empty subject is still accepted, but nothing is written to the subject.
    EXPECT_TRUE(ApplySubject(smtp, QString()));
    EXPECT_EQ(smtp.Spec().subject, QString());
    SaveSetting(Sections::Account, Keys::TextPart, QStringLiteral("2"));
    // A TextPart value other than 0 or 1 gives no result at all, not even for a file that does not
    // exist.
    EXPECT_EQ(ApplyHtmlBody(smtp, QStringLiteral("/nonexistent.htm")), std::nullopt);
    SaveSetting(Sections::Account, Keys::TextPart, QStringLiteral("0"));
    // With TextPart "0", the file is tried and reported as not openable.
    EXPECT_EQ(ApplyHtmlBody(smtp, QStringLiteral("/nonexistent.htm")), mail::ImportOpenFailed);
}

// The thread mode comes from the stored text as the thread options store it, exactly; a text none of
// the modes names leaves the component's own mode.
TEST(ThreadModes, StoredTextsAndTheirValues) {
    testenv::ClearSettings();
    // With nothing stored, the value is 1 at once, before any case has stored a text.
    EXPECT_EQ(SmtpThreadModeValue(), 1) << "nothing stored means \"Second\"";
    const struct {
        const char* stored;
        int value;
    } cases[] = {{"No", 2}, {"Single", 0}, {"Second", 1}, {"second", -1}, {"Odd", -1}, {"", -1}};
    for (const auto& c : cases) {
        SaveSetting(Sections::SmtpThread, Keys::Mode, QString::fromLatin1(c.stored));
        EXPECT_EQ(ThreadModeValue(QString::fromLatin1(c.stored)), c.value) << c.stored;
        EXPECT_EQ(SmtpThreadModeValue(), c.value) << c.stored;
        mail::Smtp smtp;
        // The mode is set to 2 beforehand, so a -1 case can be seen to leave the mode untouched
        // rather than set it.
        smtp.SetThreadMode(2);
        SetUpThreadAndOptions(smtp);
        EXPECT_EQ(smtp.ThreadMode(), c.value < 0 ? 2 : c.value) << c.stored;
    }
}

// "Auth" is a number: only a value equal to 1 logs in, and then with the stored mechanism.
TEST(MessageSetup, LogsInOnlyWhenAuthIsNumericallyOne) {
    // The peer accepts only joe with the password "right", which StoreLogin stores.
    SmtpPeer peer({}, QStringLiteral("joe"), QStringLiteral("right"));
    StoreLogin(peer.port());
    const struct {
        const char* stored;
        bool logsIn;
    } cases[] = {{"1", true}, {" 1 ", true},  {"1.0", true}, {"0", false},
                 {"", false}, {"yes", false}, {"11", false}, {"0.1", false}};
    for (const auto& c : cases) {
        SaveSetting(A, Keys::Auth, QString::fromLatin1(c.stored));
        // One peer serves every case, so only the rise in its count since this point belongs to
        // the current case.
        const int before = peer.authAttempts();
        mail::Smtp smtp;
        SetUpSmtp(smtp, MessagePriority::Normal, false);
        EXPECT_EQ(Code(smtp.Connect(0)), 0) << c.stored;
        EXPECT_EQ(Code(smtp.Disconnect(0)), 0) << c.stored;
        EXPECT_EQ(peer.authAttempts() - before, c.logsIn ? 1 : 0) << '"' << c.stored << '"';
    }
    // Three cases log in, and each uses LOGIN, taken from the stored "AUTH LOGIN".
    EXPECT_EQ(peer.authMechanisms().join(QLatin1Char(' ')).toStdString(), "LOGIN LOGIN LOGIN");
}

// The delivery-status requests go with the login: with "Auth" 1 the stored texts become the MAIL FROM
// and RCPT TO parameters, "Do not send command to server" asks for nothing; without login nothing is
// asked, whatever the account dialog shows.
TEST(MessageSetup, DeliveryStatusRequestsOnlyWithTheLogin) {
    // This peer offers delivery-status requests, so the parameters reach the envelope only if the
    // client sends them.
    SmtpPeer login({}, QStringLiteral("joe"), QStringLiteral("right"), SmtpPeer::Dsn::Offered);
    StoreLogin(login.port());
    SaveSetting(A, Keys::Auth, QStringLiteral("1"));
    const struct {
        const char* notify;
        const char* ret;
        const char* mailDsn;
        const char* rcptDsn;
    } cases[] = {
        {"Notify me in all conditions", "Return the full message", "RET=FULL",
         "NOTIFY=SUCCESS,FAILURE,DELAY"},
        {"Notify me if message fails", "Return only the header of the message", "RET=HDRS", "NOTIFY=FAILURE"},
        {"Notify me if message is sent", "Return whatever the server default is", "", "NOTIFY=SUCCESS"},
        {"Notify me if message is delayed", "Do not send command to server", "", "NOTIFY=DELAY"},
        {"Do not send command to server", "Do not send command to server", "", ""},
    };
    // Every send goes to the same peer, so the running count picks out the envelope of the current
    // case.
    int sent = 0;
    for (const auto& c : cases) {
        SaveSetting(A, Keys::DSNNotify, QString::fromLatin1(c.notify));
        SaveSetting(A, Keys::DSNReturn, QString::fromLatin1(c.ret));
        ASSERT_EQ(SendOne(), 0) << c.notify;
        const QJsonObject envelope = login.envelope(sent++);
        // The return texts map as follows: "full" gives RET=FULL, "header" gives RET=HDRS, and
        // both the server-default text and "Do not send command to server" give no RET.
        EXPECT_EQ(Words(envelope.value(QStringLiteral("mail_dsn"))), c.mailDsn) << c.ret;
        // Each notify text adds its own word; "all conditions" gives SUCCESS, FAILURE and DELAY in
        // that order.
        EXPECT_EQ(Words(envelope.value(QStringLiteral("rcpt_dsn"))), c.rcptDsn) << c.notify;
    }

    // A second peer that asks for no login, so a send with Auth "0" can succeed.
    SmtpPeer open({}, QString(), QString(), SmtpPeer::Dsn::Offered);
    StoreAccount(open.port());
    SaveSetting(A, Keys::Auth, QStringLiteral("0"));
    SaveSetting(A, Keys::DSNNotify, QStringLiteral("Notify me in all conditions"));
    SaveSetting(A, Keys::DSNReturn, QStringLiteral("Return the full message"));
    ASSERT_EQ(SendOne(), 0);
    // The same texts that gave RET=FULL and all three NOTIFY words under login give nothing here.
    EXPECT_EQ(Words(open.envelope(0).value(QStringLiteral("mail_dsn"))), "");
    EXPECT_EQ(Words(open.envelope(0).value(QStringLiteral("rcpt_dsn"))), "");
    // The peer saw no login attempt at all.
    EXPECT_EQ(open.authAttempts(), 0);
}

// The per-message rules take the stored texts exactly; a text none of them names leaves its part out.
TEST(MessageSetup, AttachmentBodyAndSubjectRulesFollowTheStoredTexts) {
    testenv::ClearSettings();
    // One small file, attached twice below, is enough to check the encoding of the second copy.
    const QString file = TempFolder() + QStringLiteral("notes.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("notes\n");
    }
    const struct {
        const char* stored;
        qint32 encoding;
    } attachments[] = {{"Base 64", mail::AttachBase64},
                       {"Quoted Printable", mail::AttachQuotedPrintable},
                       {"None", mail::AttachNone}};
    for (const auto& a : attachments) {
        SaveSetting(A, Keys::AttachmentEncoding, QString::fromLatin1(a.stored));
        mail::Smtp smtp;
        // The same path given twice is kept twice, and the second copy is the one checked.
        ApplyAttachments(smtp, {file, file});
        ASSERT_EQ(smtp.Spec().attachments.size(), 2) << a.stored;
        EXPECT_EQ(smtp.Spec().attachments.at(1).encoding, a.encoding) << a.stored;
        EXPECT_EQ(smtp.Spec().attachments.at(1).path, file);
    }
    // "UUEncode" is not one of the three accepted texts, so no attachment is added at all.
    SaveSetting(A, Keys::AttachmentEncoding, QStringLiteral("UUEncode"));
    mail::Smtp smtp;
    ApplyAttachments(smtp, {file});
    EXPECT_TRUE(smtp.Spec().attachments.isEmpty());

    // "TextPart" 1 adds the text alternative of the HTML body, 0 sends the HTML alone.
    const QString html = TempFolder() + QStringLiteral("rules.htm");
    {
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<html><body><p>Dear reader</p></body></html>");
    }
    SaveSetting(A, Keys::TextPart, QStringLiteral("1"));
    // The import returns ImportOk, and the body's text shows up in the plain-text part.
    EXPECT_EQ(ApplyHtmlBody(smtp, html), mail::ImportOk);
    EXPECT_TRUE(smtp.Spec().textAlternative);
    EXPECT_TRUE(smtp.Spec().bodyText.contains(QStringLiteral("Dear reader")));
    smtp.ClearMessage(3);
    SaveSetting(A, Keys::TextPart, QStringLiteral("0"));
    EXPECT_EQ(ApplyHtmlBody(smtp, html), mail::ImportOk);
    EXPECT_FALSE(smtp.Spec().textAlternative);
    EXPECT_TRUE(smtp.Spec().htmlBody.contains(QStringLiteral("Dear reader")));

    // "Quoted Printable" and "Base 64" encode the subject in their own way; another text sets none.
    SaveSetting(A, Keys::HeaderEncoding, QStringLiteral("Quoted Printable"));
    EXPECT_TRUE(ApplySubject(smtp, QStringLiteral("Grüße")));
    EXPECT_TRUE(smtp.Spec().subject.contains(QStringLiteral("?Q?"), Qt::CaseInsensitive))
        << smtp.Spec().subject.toStdString();
    SaveSetting(A, Keys::HeaderEncoding, QStringLiteral("Base 64"));
    EXPECT_TRUE(ApplySubject(smtp, QStringLiteral("Grüße")));
    EXPECT_TRUE(smtp.Spec().subject.contains(QStringLiteral("?B?"), Qt::CaseInsensitive))
        << smtp.Spec().subject.toStdString();
    smtp.ClearMessage(3);
    // Lower-case "base64" does not match exactly; the call still returns true but sets no subject.
    SaveSetting(A, Keys::HeaderEncoding, QStringLiteral("base64"));
    EXPECT_TRUE(ApplySubject(smtp, QStringLiteral("Grüße")));
    EXPECT_EQ(smtp.Spec().subject, QString());
}
