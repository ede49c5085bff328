/*
 * Provides the peers that the SMTP client tests talk to: an in-process fake server that answers
 * line by line, and two external processes, a Python script and smtp-sink, started on local ports.
 * Both external peers are given their port before the tests use it: the Python peer reports it on
 * stdout, and smtp-sink gets a free port and is polled until it accepts. The Python peer writes
 * what it took into its temporary folder, and the readers here parse those files on each call.
 * MakeSmtp and Message build a client aimed at any of these ports.
 */
#include "tests/mail/SmtpPeers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace smtptest {

// The port is one the system picked for a listener that closes when the function returns.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tries a fresh connection every 20 ms or so, each with a 200 ms connect wait, until one succeeds
// or the deadline passes.
bool WaitForListener(quint16 port, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200)) {
            s.abort();
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

PythonPeer::PythonPeer(const QStringList& options) {
    QStringList args{QStringLiteral(MAIL_TEST_PEERS "/smtp_peer.py"), QStringLiteral("--dir"), m_dir.path()};
    args += options;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(15000);
    QByteArray out;
    // Reads until the first full line, since the port line may arrive in several pieces; the wait
    // is capped at 15 s.
    while (!deadline.hasExpired() && !out.contains('\n')) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    // m_port is set only if the first output is "PORT <n>", so a peer that failed to start or
    // announce itself leaves it untouched.
    if (out.startsWith("PORT "))
        m_port = quint16(out.mid(5).trimmed().toUInt());
}

PythonPeer::~PythonPeer() {
    // Closes the peer's stdin first, then allows 3 s for it to exit before killing it.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// The peer numbers its files 1, 2, ... for its whole life; clear() removes them, so read what is there.
static QStringList Numbered(const QString& folder, const QString& suffix) {
    QStringList names = QDir(folder).entryList({QStringLiteral("*") + suffix}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Sorts by the number before the first dot, so "10.json" comes after "2.json" rather than
        // before it as plain text order would put it.
        return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
    });
    return names;
}

QList<QJsonObject> PythonPeer::envelopes() const {
    QList<QJsonObject> out;
    for (const QString& name : Numbered(m_dir.path(), QStringLiteral(".json"))) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.append(QJsonDocument::fromJson(f.readAll()).object());
    }
    return out;
}

QList<QByteArray> PythonPeer::messages() const {
    QList<QByteArray> out;
    for (const QString& name : Numbered(m_dir.path(), QStringLiteral(".eml"))) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.append(f.readAll());
    }
    return out;
}

QStringList PythonPeer::commands() const {
    QFile f(m_dir.filePath(QStringLiteral("commands.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void PythonPeer::clear() {
    QDir dir(m_dir.path());
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

SinkPeer::SinkPeer(const QStringList& extraOptions) {
    const quint16 port = FreePort();
    QStringList args;
    // When run as root, passes smtp-sink's -u option with nobody.
    if (getuid() == 0)
        args << QStringLiteral("-u") << QStringLiteral("nobody");
    args += extraOptions;
    // smtp-sink takes the address and then the listen backlog, here 64.
    args << QStringLiteral("127.0.0.1:%1").arg(port) << QStringLiteral("64");
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral("/usr/sbin/smtp-sink"), args);
    // The port is recorded only once the process has started and accepts connections, which
    // WaitForListener checks.
    if (m_process.waitForStarted(5000) && WaitForListener(port, 5000))
        m_port = port;
}

SinkPeer::~SinkPeer() {
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

static QByteArray DefaultAnswer(const QByteArray& line) {
    if (line == "QUIT")
        return "221 bye\r\n";
    if (line == "DATA")
        return "354 go on\r\n";
    return "250 OK\r\n";
}

FakeServer::FakeServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            // Close connections are counted too, so tests see every connection the client opened.
            ++connections;
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            if (greeting == Close) {
                s->disconnectFromHost();
                continue;
            }
            if (greeting != Silence)
                s->write(greeting);
            // Each connection gets its own buffer so that a partial line waits for the rest of its
            // bytes. For example, "EHLO x\r\nMAI" yields "EHLO x", and "MAI" is kept.
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                buffer->append(s->readAll());
                // The lines are taken from the front in one pass: a message of many short lines must
                // not cost a move of the whole buffer per line.
                qsizetype from = 0;
                qsizetype nl;
                // Only CR LF ends a line; a bare LF stays inside the line.
                while ((nl = buffer->indexOf("\r\n", from)) >= 0) {
                    const QByteArray line = buffer->mid(from, nl - from);
                    from = nl + 2;
                    received.append(line);
                    const QByteArray reply = answer ? answer(line) : DefaultAnswer(line);
                    if (reply == Close) {
                        s->disconnectFromHost();
                        // Returns before trimming the buffer, because the connection is closing
                        // and the rest is not read.
                        return;
                    }
                    if (reply != Silence)
                        s->write(reply);
                }
                buffer->remove(0, from);
            });
        }
    });
}

std::unique_ptr<mail::Smtp> MakeSmtp(quint16 port, QString* log) {
    auto smtp = std::make_unique<mail::Smtp>();
    // Uses 3 s for all three time-outs, short enough that a stalled test fails quickly.
    smtp->SetTimeouts(3000, 3000, 3000);
    smtp->SetMailServer(QStringLiteral("127.0.0.1"));
    smtp->SetPort(port);
    smtp->SetClientHostName(QStringLiteral("client.test"));
    smtp->SetFromName(QStringLiteral("Sender"));
    smtp->SetFromAddress(QStringLiteral("sender@sender.test"));
    smtp->SetBodyFormat(0);
    smtp->SetCharset(QStringLiteral("utf-8"));
    if (log)
        QObject::connect(smtp.get(), &mail::Smtp::ConnectLog,
                         [log](const QString& text, qint32) { *log += text; });
    return smtp;
}

void Message(mail::Smtp& smtp, const QString& to, const QString& subject, const QString& body) {
    smtp.AddRecipient(QStringLiteral("Someone"), to, mail::RecipientKind::To);
    smtp.SetSubject(subject);
    smtp.SetBodyText(body);
}

} // namespace smtptest
