/*
 * Small file helpers for tests: list a tree, write, read and overwrite files, and make a
 * self-signed certificate with the openssl command. A write that fails is reported through
 * ADD_FAILURE, so the test is marked failed and goes on running.
 */
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace testenv {

QStringList FilesBelow(const QString& root) {
    QStringList out;
    // Hidden and System are added so that dot-files and special files are listed too; the list is
    // sorted so it matches a sorted expected list whatever the walk order.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A write that returns fewer bytes than it was given counts as a failure, the same as a file
    // that cannot be opened.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "could not write " << path.toStdString();
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing file and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void OverwriteBytes(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile f(path);
    // ReadWrite opens the file without truncating it, so the bytes before offset and after the
    // written range keep their values.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "could not change " << path.toStdString();
}

QStringList MakeCertificate(const QString& folder, const QString& subjectAltName) {
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + subjectAltName.section(u':', 1), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + subjectAltName, QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    // A process that cannot be started or does not finish within ten seconds gives {}, the same as
    // a nonzero exit.
    if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0)
        return {};
    return {cert, key};
}

} // namespace testenv
