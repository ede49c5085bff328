/*
 * Turns the parser's results into warning texts, picks import flags and body parts, and manages
 * the folders that message parts are written into. MakeWorkFolder prepares an owner-only,
 * time-named folder under the temporary folder and clears the ones left by earlier runs.
 * FolderNames reads a folder's names once, so SavePartInto and CopyFolderContents can hand out
 * unused names without rescanning. Folders are made through MakeFolderPath, copies go into files
 * opened only when new, and SyncFileSystemOf flushes once after many files. The remaining
 * functions build texts for the user: escaped HTML for a text body and notes on parts left out or
 * not written.
 */
#include "tools/MessageFiles.h"

#include "core/Paths.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "mail/Message.h"
#include "mail/MimeSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

// MessageOk maps to an empty text, so a caller can test isEmpty() to tell success from failure.
QString MessageFileErrorText(mail::MessageFileResult result) {
    switch (result) {
    case mail::MessageOk:
        return QString();
    case mail::MessageOutOfMemory:
        return QStringLiteral("Error 14: Out of memory.");
    case mail::MessageException:
        return QStringLiteral("Error 206: Exception.");
    case mail::MessageBinhexError:
        return QStringLiteral("Error 257: There was an error decoding a BINHEX message.");
    case mail::MessageFileIoError:
        return QStringLiteral("Error 258: File IO error.");
    case mail::MessageNoBoundary:
        return QStringLiteral("Error 259: Could not find boundry mark.");
    case mail::MessageUnknownEncoding:
        return QStringLiteral("Error 275: Encoding method unknown.");
    case mail::MessageBinhexCrcError:
        return QStringLiteral("Error 1002: BINHEX CRC error.");
    }
    // A result value the switch does not list also yields an empty text; MessageFileFailureText
    // relies on this to substitute a generic warning.
    return QString(); // a result the component added later
}

QString MessageFileFailureText(mail::MessageFileResult result) {
    const QString text = MessageFileErrorText(result);
    // An unlisted failure gets "" from MessageFileErrorText, so the text for MessageException is
    // returned instead; MessageOk still gives "".
    if (result != mail::MessageOk && text.isEmpty())
        return MessageFileErrorText(mail::MessageException);
    return text;
}

qint32 MessageImportFlags(bool withWorkFolder) {
    const bool extended = GetSetting(Setting::AccountExtended) == QLatin1String("1");
    // Only the exact text "1" counts, so "true" or " 1" leave the 8 out; with a work folder and
    // the setting "1" the flags are 2 + 8 = 10, with neither they are 0.
    return (withWorkFolder ? 2 : 0) + (extended ? 8 : 0);
}

qint32 BodyPartFromChoice(bool html, bool rtf, bool xml) {
    // When several flags are true, HTML wins over RTF and RTF over XML; all false gives text.
    return html ? mail::BodyPartHtml : rtf ? mail::BodyPartRtf : xml ? mail::BodyPartXml : mail::BodyPartText;
}

QString WorkFolderName(const QDateTime& when) {
    // Every field is zero-padded, so each name has the same 19-character shape that
    // MakeWorkFolder's pattern recognises.
    return when.toString(QStringLiteral("MM-dd-yyyy_HH-mm-ss"));
}

QString MakeWorkFolder(const QDateTime& when) {
    const QString temp = TempFolder();
    const QString name = WorkFolderName(when);
    // Only names with exactly the shape WorkFolderName produces match, so unrelated folders in the
    // temporary folder are never removed.
    static const QRegularExpression earlier(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d$"));
    const QFileInfoList entries = QDir(temp).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // The folder named for this run is kept, so a second call within the same second reuses
        // it; links are skipped so that removeRecursively never follows one out of the temporary
        // folder.
        if (entry.fileName() != name && earlier.match(entry.fileName()).hasMatch() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
    QDir dir(temp);
    // A folder that already has the name is reused; a new one is created owner-only.
    if (!dir.exists(name) && !dir.mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    const QFileInfo made(temp + name);
    // Checked after creation because a file or link that already had the name passes the exists()
    // test; either one gives "" rather than a path.
    if (!made.isDir() || made.isSymLink())
        return QString();
    return temp + name;
}

FolderNames::FolderNames(const QString& folder) : folder_(folder) {
    // broken links and special files included: a name they have is taken
    const QStringList present =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Every existing entry is marked as taken up front, so Claim never hands out a name already on
    // disk.
    for (const QString& name : present)
        names_.Take(name);
}

QString FolderNames::Claim(const QString& partName, const QString& fallback) {
    // The name is made safe before it is made unique, so two raw names that clean up to the same
    // text still receive different results.
    return names_.Claim(mail::SafePartName(partName, fallback));
}

QString FreeFileNameIn(const QString& folder, const QString& partName, const QString& fallback) {
    // A fresh FolderNames reads the folder on every call; when naming many parts, keep one
    // FolderNames instead.
    return FolderNames(folder).Claim(partName, fallback);
}

bool IsDirectlyInside(const QString& folder, const QString& path) {
    // canonicalFilePath is empty for a folder that does not exist, which makes the result false.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(path);
    // The parent is resolved through links, so a path whose folder part is a link to somewhere
    // else does not match the root.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // "." and ".." are rejected because they would name the folder itself or its parent rather
    // than a file inside it.
    return !root.isEmpty() && parent == root && info.fileName() != QLatin1String("..") &&
           info.fileName() != QLatin1String(".");
}

bool MakeFolderPath(const QString& folder) {
    // A relative path is resolved against the current folder and cleaned, so "..", "." and doubled
    // slashes are gone before the walk up.
    QString path = QDir::cleanPath(QDir().absoluteFilePath(folder));
    QStringList missing;
    // Walks upward collecting the missing levels, outermost first: for "/a/b/c" where only "/a"
    // exists, missing becomes ["/a/b", "/a/b/c"].
    while (!QFileInfo(path).isDir()) {
        missing.prepend(path);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // A slash at position 0 (or none) means the root is reached and there is nothing higher to
        // try.
        if (slash <= 0)
            break;
        path.truncate(slash);
    }
    // A failed mkdir is tolerated when a folder exists there by then, for instance one made
    // meanwhile by another process.
    for (const QString& made : missing) {
        if (!QDir().mkdir(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            !QFileInfo(made).isDir())
            return false;
    }
    return true;
}

QString SavePartInto(FolderNames& names, const mail::BodyPart& part, int index) {
    const QString& folder = names.Folder();
    if (!MakeFolderPath(folder))
        return QString();
    // The index is zero-based and the name one-based: index 2 gives "part3" followed by the
    // extension for the part's type.
    const QString fallback =
        QStringLiteral("part%1%2").arg(index + 1).arg(mail::ExtensionForType(part.PartContentType()));
    // The part's own name is tried first and the generated fallback second.
    for (const QString& wanted : {part.PartFileName(), fallback}) {
        // A name someone else took meanwhile is passed over for the next one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Each attempt claims a new name, so a file that appeared after the folder was read
            // leads to the next free variant rather than to the same name again.
            const QString path = QDir(folder).filePath(names.Claim(wanted, fallback));
            // A claimed name that does not resolve directly inside the folder ends the attempts
            // with this name and moves on to the next one.
            if (!IsDirectlyInside(folder, path))
                break;
            if (part.SaveToNewFile(path))
                return path;
            // If something exists at the path, the save failed because the name was taken
            // meanwhile, so another variant is worth trying.
            const QFileInfo there(path);
            if (!there.exists() && !there.isSymLink())
                break; // refused for another reason: the fallback name may do
        }
    }
    // Both the part's name and the fallback were refused or exhausted after three attempts each.
    return QString();
}

namespace {

// Copies one file into a new file, in blocks (a large picture is never held whole), without the flush
// to disk QFile::copy makes for each file. An incomplete copy is removed.
bool CopyIntoNewFile(const QString& source, const QString& target) {
    QFile in(source);
    // NewOnly makes the open fail when the target already exists, so an existing file is never
    // overwritten here; the copy is readable and writable by the owner only.
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) ||
        !out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    bool ok = true;
    while (ok && !in.atEnd()) {
        // Blocks of 1 MiB (1 << 20 bytes) keep memory use bounded whatever the size of the file.
        const QByteArray block = in.read(1 << 20);
        // A read error or a short write ends the loop with ok false.
        ok = in.error() == QFileDevice::NoError && out.write(block) == block.size();
    }
    // The file is closed before its error is checked, so a failure to write out buffered data is
    // caught too.
    out.close();
    if (ok && out.error() == QFileDevice::NoError)
        return true;
    // A partly written copy is deleted rather than left behind as a file that looks complete.
    out.remove();
    return false;
}

} // namespace

bool CopyFolderContents(const QString& source, const QString& destination, bool overwrite) {
    const QDir from(source);
    if (!from.exists() || !MakeFolderPath(destination))
        return false;
    bool ok = true;
    std::optional<FolderNames> names;
    // Names are tracked only when not overwriting; with overwrite each entry keeps its own name.
    if (!overwrite)
        names.emplace(destination);
    const QFileInfoList entries =
        from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // Links in the source are skipped silently and do not count as a failure.
        if (entry.isSymLink())
            continue;
        const QString name = names ? names->Claim(entry.fileName(), entry.fileName()) : entry.fileName();
        const QString target = QDir(destination).filePath(name);
        if (entry.isDir()) {
            // The recursive call comes before "&& ok", so the subfolders are still copied after an
            // earlier failure.
            ok = CopyFolderContents(entry.absoluteFilePath(), target, overwrite) && ok;
            continue;
        }
        const QFileInfo existing(target);
        if (existing.isSymLink() || existing.isDir()) {
            ok = false; // never write through a link or over a folder
            continue;
        }
        // The old file is removed first because CopyIntoNewFile refuses a target that exists.
        if (existing.exists())
            QFile::remove(target);
        ok = CopyIntoNewFile(entry.absoluteFilePath(), target) && ok;
    }
    return ok;
}

QString CopyBodyFolderInto(const QString& bodyFolder, const QString& destination) {
    if (!MakeFolderPath(destination))
        return QString();
    const QString name = QFileInfo(bodyFolder).fileName();
    QString target = QDir(destination).filePath(name);
    const QFileInfo there(target);
    // An existing target is reused only when it is a real folder; a file, or a link even to a
    // folder, makes the copy go under a free name.
    if ((there.exists() || there.isSymLink()) && (!there.isDir() || there.isSymLink()))
        target = QDir(destination).filePath(FreeFileNameIn(destination, name, name));
    // The sync runs only when the copy succeeded, and a failed sync also yields "".
    return CopyFolderContents(bodyFolder, target) && SyncFileSystemOf(target) ? target : QString();
}

bool SyncFileSystemOf(const QString& folder) {
    // O_DIRECTORY makes the open fail unless the path is a folder, and O_CLOEXEC keeps the
    // descriptor from leaking into child processes.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // syncfs flushes the whole file system that holds the folder, not just this folder, which is
    // what makes one call suffice after many files.
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

QByteArray PlainTextAsHtml(const QByteArray& text) {
    QByteArray html;
    // One-eighth extra space is reserved for the growth from escapes; a body with more escapes
    // than that grows the array.
    html.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '<':
            html.append("&lt;");
            break;
        case '>':
            html.append("&gt;");
            break;
        case '&':
            html.append("&amp;");
            break;
        // Only the CR becomes "<br>" and the LF after it is copied, so "a\r\nb" becomes
        // "a<br>\nb"; bytes of multi-byte UTF-8 never equal these ASCII characters and pass
        // through unchanged.
        case '\r':
            html.append("<br>");
            break;
        default:
            html.append(c);
        }
    }
    return html;
}

PartsLeftOut PartsLeftOutOf(const mail::Message& message) {
    // The values are listed in the order of the fields: parts, deep, lines.
    return {message.PartsCut(), message.DeepPartsCut(), message.PartLinesCut()};
}

QStringList PartsLeftOutNotes(const PartsLeftOut& left) {
    QStringList notes;
    // When the parts' limit was reached, the line-limit note is left out.
    if (left.parts)
        notes << QStringLiteral("Only the first %1 parts of the message were read.").arg(mail::kMaxParts);
    else if (left.lines)
        notes << QStringLiteral(
                     "The rest of the message after its %1th line that starts with \"--\" was left out.")
                     .arg(mail::kMaxPartLines);
    // The depth note is independent of the other two and can be added to either.
    if (left.deep)
        notes << QStringLiteral("Parts nested more than %1 levels deep were left out.").arg(mail::kMaxDepth);
    return notes;
}

QString NotWrittenText(const QStringList& paths) {
    return QStringLiteral("These could not be written:") + QLatin1Char('\n') + paths.join(QLatin1Char('\n'));
}

QString CutPartsText(const QStringList& parts, const QString& notDone) {
    // For parts ["a", "b"] and notDone "saved", the heading ends "were not saved (2):", followed
    // by "a" and "b" on lines of their own.
    return QStringLiteral("These parts are cut short or damaged in the message and were not %1 (%2):")
               .arg(notDone)
               .arg(parts.size()) +
           QLatin1Char('\n') + parts.join(QLatin1Char('\n'));
}
