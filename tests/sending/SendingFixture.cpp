/*
 * Builds the shared pieces of the sending tests: it launches a Python SMTP peer as a child process
 * and reads back what the peer writes to its temporary folder, resets the data folder and
 * settings, fills a group, stores an account and assembles run inputs. The SmtpPeer constructor
 * blocks until the peer prints its port as the first line of its output. Every accessor after that
 * reads files from the peer's folder, so counts reflect only what has been written by the time of
 * the call. MakeGroup clears the settings, so StoreAccount has to come after it.
 */
#include "tests/sending/SendingFixture.h"

#include "core/Database.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace sendingtest {

SmtpPeer::SmtpPeer(const QStringList& refused, const QString& user, const QString& password, Dsn dsn,
                   const QStringList& tlsFiles) {
    // The peer is always given its output folder; each flag below is added only when its argument
    // asks for it, so a default SmtpPeer gets just --dir.
    QStringList args{QStringLiteral(SENDING_PEER_SCRIPT), QStringLiteral("--dir"), m_dir.path()};
    for (const QString& r : refused)
        args << QStringLiteral("--refuse") << r;
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
    if (dsn == Dsn::Offered)
        args << QStringLiteral("--dsn");
    // STARTTLS is requested only with exactly two files, certificate then key; any other count
    // quietly leaves it off.
    if (tlsFiles.size() == 2)
        args << QStringLiteral("--tls") << tlsFiles;
    // The peer's error output goes straight to the test's, while its standard output stays
    // readable for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(5000))
        ADD_FAILURE() << "the SMTP peer did not start";
    // Waits until a whole line is there, or until 10 s pass with no new output; the loop has no
    // body.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    // When the wait failed, the line is empty and toUInt gives 0, which is reported below;
    // "41235\n" gives port 41235.
    m_port = quint16(m_process.readLine().trimmed().toUInt());
    if (m_port == 0)
        ADD_FAILURE() << "the SMTP peer gave no port";
}

SmtpPeer::~SmtpPeer() {
    m_process.closeWriteChannel();
    // Only if the peer has not finished 3 s after its input is closed is it killed, then waited
    // for once more.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

int SmtpPeer::messageCount() const {
    return int(QDir(m_dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

QByteArray SmtpPeer::message(int index) const {
    // Files are numbered from 1, padded to three digits: index 0 reads 001.eml, index 41 reads
    // 042.eml; a missing file gives an empty array.
    QFile f(m_dir.filePath(QStringLiteral("%1.eml").arg(index + 1, 3, 10, QLatin1Char('0'))));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject SmtpPeer::envelope(int index) const {
    QFile f(m_dir.filePath(QStringLiteral("%1.json").arg(index + 1, 3, 10, QLatin1Char('0'))));
    // A missing file, or JSON that is not an object, gives an empty object.
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QStringList SmtpPeer::quits() const {
    QFile f(m_dir.filePath(QStringLiteral("quit.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One entry per line; SkipEmptyParts drops the empty piece after the last newline, and a
    // missing file means no QUIT was seen.
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int SmtpPeer::authAttempts() const {
    return int(authMechanisms().size());
}

QStringList SmtpPeer::authMechanisms() const {
    QFile f(m_dir.filePath(QStringLiteral("auth.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

quint16 ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

qint32 MakeGroup(int count, const QString& name) {
    // Each call starts from a fresh data folder and cleared settings, so any stored account is
    // gone.
    testenv::FreshDataPath();
    testenv::ClearSettings();
    Connection db;
    EXPECT_TRUE(db.Open());
    // Exactly one row must be inserted for the group; the id is then read back by its name.
    EXPECT_EQ(db.ExecuteWrite(
                  QStringLiteral("INSERT INTO [Groups] ([GroupName]) VALUES ('%1')").arg(SqlQuote(name))),
              1);
    const qint32 id = GroupByName(db, name).id;
    // All recipients go in one transaction; count 0 leaves the group empty, and the result of each
    // insert is not checked.
    db.BeginTransaction();
    for (int i = 1; i <= count; ++i) {
        db.ExecuteWrite(
            QStringLiteral("INSERT INTO [Emails] ([G-ID], [G-Email], [G-FirstName], [G-LastName]) "
                           "VALUES (%1, 'r%2@example.test', 'First%2', 'Last%2')")
                .arg(id)
                .arg(i));
    }
    db.Commit();
    return id;
}

void StoreAccount(quint16 port) {
    const char* A = Sections::Account;
    SaveSetting(A, Keys::Name, QStringLiteral("Sender Name"));
    SaveSetting(A, Keys::Email, QStringLiteral("sender@example.test"));
    SaveSetting(A, Keys::Server, QStringLiteral("127.0.0.1"));
    SaveSetting(A, Keys::Port, QString::number(port));
    SaveSetting(A, Keys::HeaderEncoding, QStringLiteral("None"));
    SaveSetting(A, Keys::Encoding, QStringLiteral("None"));
}

SendRunInput HtmlInput(const QString& subject) {
    SendRunInput in;
    in.subject = subject;
    in.groupName = QStringLiteral("Friends");
    in.format = MessageFormat::Html;
    in.priority = MessagePriority::Normal;
    // The body is written only when the run calls this. Each call truncates the same TestBody.htm,
    // and a file that cannot be opened gives an empty path.
    in.writeHtmlBody = [] {
        const QString path = TempFolder() + QStringLiteral("TestBody.htm");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write("<html><body><p>Dear $*MergeFirstName*$ $*MergeLastName*$,</p>"
                "<p>mail for $*MergeEmail*$</p></body></html>");
        return path;
    };
    return in;
}

SendRunInput TextInput() {
    SendRunInput in;
    in.subject = QStringLiteral("Note for $*MergeFirstName*$");
    in.groupName = QStringLiteral("Friends");
    in.format = MessageFormat::Text;
    in.priority = MessagePriority::Normal;
    in.plainBody = [] { return QStringLiteral("Dear $*MergeFirstName*$,\nthe note."); };
    return in;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace sendingtest
