// Extraction, work folders and part names: what the message-file tools write, and where.
#include "tools/MessageFiles.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "mail/Message.h"
#include "sending/SendRun.h"
#include "tests/support/FileEvents.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/EmlCorpus.h"
#include "tests/tools/MessageFileFixture.h"
#include "tools/MessageExport.h"
#include "tools/MessageExtract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testenv::FilesBelow;

using MessageFilesTest = toolstest::MessageFileFixture;

TEST_F(MessageFilesTest, CorpusAttachmentsAreSavedWithTheirNamesAndBytes) {
    for (const corpus::Eml& eml : corpus::Messages()) {
        SCOPED_TRACE(eml.label);
        // Each message extracts into folders named by its label, so FilesBelow sees only that
        // message's output while m.eml is rewritten each round.
        const QString folder = path(QString::fromLatin1(eml.label));
        ExtractRequest request;
        request.messageFile = testenv::WriteFile(path(QStringLiteral("m.eml")), eml.bytes);
        request.attachmentsFolder = folder;
        request.bodyFolder = folder + QStringLiteral("-body");
        const ExtractOutcome outcome = RunExtract(request);
        EXPECT_EQ(QString(), outcome.stopText);
        EXPECT_EQ(QStringList(), outcome.notWritten);
        // With no stop and nothing unwritten, the report is exactly the completion line.
        EXPECT_EQ(QStringLiteral("Extract process has been completed."), ExtractReport(outcome));
        QStringList expected;
        for (const corpus::Attachment& a : eml.attachments) {
            expected << a.name;
            // Corpus attachments with no bytes given are checked by name only, through the folder
            // listing below.
            if (!a.bytes.isEmpty()) {
                EXPECT_EQ(a.bytes, testenv::ReadFile(folder + QLatin1Char('/') + a.name))
                    << a.name.toStdString();
            }
        }
        // FilesBelow returns a sorted list, so the expected names are sorted to match.
        expected.sort();
        EXPECT_EQ(expected, FilesBelow(folder));
        const QString body =
            QString::fromUtf8(testenv::ReadFile(request.bodyFolder + QStringLiteral("/Body.txt")));
        EXPECT_TRUE(body.contains(eml.bodyText)) << body.toStdString();
        // Body.txt must end with a CR LF line end.
        EXPECT_TRUE(body.endsWith(QLatin1String("\r\n")));
        // An HTML body comes with the picture it shows, beside its index.htm.
        if (eml.hasHtml) {
            const QStringList files = FilesBelow(request.bodyFolder);
            // The HTML body goes into Body1 beside Body.txt, and index.htm names the picture
            // without a folder, so Body1 works on its own.
            EXPECT_TRUE(files.contains(QStringLiteral("Body1/index.htm"))) << files.join(' ').toStdString();
            EXPECT_TRUE(files.contains(QStringLiteral("Body1/logo.png")));
            EXPECT_TRUE(testenv::ReadFile(request.bodyFolder + QStringLiteral("/Body1/index.htm"))
                            .contains("src=\"logo.png\""));
        }
    }
}

TEST_F(MessageFilesTest, HostileNamesStayInsideTheFolderAndNeverReplaceFiles) {
    // The listing below starts at deep, two levels above the target, so a part written through a
    // ".." name would show up outside er/target.
    const QString root = path(QStringLiteral("deep/er/target"));
    QDir().mkpath(root);
    // These two files stand where parts would land, so the colliding parts must take " (2)" and "
    // (3)" instead of replacing them.
    testenv::WriteFile(root + QStringLiteral("/x"), "mine");
    testenv::WriteFile(root + QStringLiteral("/same.txt"), "mine too");
    ExtractRequest request;
    request.messageFile = testenv::WriteFile(path(QStringLiteral("names.eml")), corpus::HostileNames());
    request.attachmentsFolder = root;
    const ExtractOutcome outcome = RunExtract(request);
    ASSERT_EQ(QString(), outcome.stopText);
    EXPECT_EQ(QStringList(), outcome.notWritten);

    // Nothing outside the target; the user's files untouched; every part under a name of its own.
    EXPECT_EQ(QStringList({QStringLiteral("er/target/ab"), QStringLiteral("er/target/part4.dat"),
                           QStringLiteral("er/target/same (2).txt"), QStringLiteral("er/target/same (3).txt"),
                           QStringLiteral("er/target/same.txt"), QStringLiteral("er/target/x"),
                           QStringLiteral("er/target/x (2)"), QStringLiteral("er/target/x (3)")}),
              FilesBelow(path(QStringLiteral("deep"))));
    EXPECT_EQ(QByteArray("mine"), testenv::ReadFile(root + QStringLiteral("/x")));
    EXPECT_EQ(QByteArray("mine too"), testenv::ReadFile(root + QStringLiteral("/same.txt")));
    // The eight files hold the two user texts and part1 to part6 once each, so no part overwrote
    // another or was written twice.
    QStringList contents;
    for (const QString& f : FilesBelow(root))
        contents << QString::fromLatin1(testenv::ReadFile(root + QLatin1Char('/') + f));
    contents.sort();
    EXPECT_EQ(QStringList({"mine", "mine too", "part1", "part2", "part3", "part4", "part5", "part6"}),
              contents);
}

// Every file and folder below root that is not the user's only, with its mode ("body/Body.txt 644").
QString NotPrivateBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        // lstat reads the entry itself rather than what a symbolic link points to.
        struct stat st {};
        ::lstat(QFile::encodeName(entry).constData(), &st);
        // Folders must be 0700 and everything else 0600. The 07777 mask keeps the setuid, setgid
        // and sticky bits in the comparison, and a file at 0644 is listed as "name 644", in octal.
        if ((st.st_mode & 07777) != (S_ISDIR(st.st_mode) ? 0700u : 0600u))
            out << QDir(root).relativeFilePath(entry) + QStringLiteral(" %1").arg(st.st_mode & 07777, 0, 8);
    }
    return out.join(QLatin1Char('\n'));
}

// Bodies, pictures, attachments and exported messages are the user's mail: what the tools make of them
// is readable by the user only, the folders they make included, however open the umask is.
TEST_F(MessageFilesTest, WhatTheToolsWriteIsTheUsersOnlyWhateverTheUmask) {
    // Message 0 supplies the HTML body and its picture, and message 1 supplies the attachment, as
    // the file checks below expect.
    const QString html = testenv::WriteFile(path(QStringLiteral("html.eml")), corpus::Messages().at(0).bytes);
    const QString attached =
        testenv::WriteFile(path(QStringLiteral("att.eml")), corpus::Messages().at(1).bytes);
    // A umask of 0 takes nothing off the modes the tools ask for, so only modes the tools set
    // themselves can pass; 022 is the common default.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        // The mask goes into the folder name as three octal digits, umask000 and umask022, so the
        // two rounds write to separate places.
        const QString root = path(QStringLiteral("umask%1").arg(mask, 3, 8, QLatin1Char('0')));
        const QString exported = root + QStringLiteral("-export.eml");
        // umask applies to the whole process. It is restored before any check, so the ASSERT below
        // cannot return while the test's mask is still set.
        const mode_t before = ::umask(mask);
        ExtractRequest request;
        request.messageFile = html;
        request.bodyFolder = root + QStringLiteral("/new/body");
        const QStringList notWritten = RunExtract(request).notWritten;
        request.messageFile = attached;
        // Clearing bodyFolder makes the second run write only attachments, into a folder of its
        // own.
        request.bodyFolder.clear();
        request.attachmentsFolder = root + QStringLiteral("/new/attachments");
        const QStringList alsoNotWritten = RunExtract(request).notWritten;
        mail::Message message;
        message.SetWorkFolder(root + QStringLiteral("-work"));
        message.ImportMessageFile(html, mail::BodyPartHtml, 2, 0);
        const QString copy =
            CopyBodyFolderInto(message.GetHtmlBodyPath(), root + QStringLiteral("/imported"));
        SendRunInput input;
        input.format = MessageFormat::Text;
        input.groupName = QStringLiteral("Friends");
        input.plainBody = [] { return QStringLiteral("Hello"); };
        // The export runs while the mask is still set, because the exported file's mode is checked
        // below.
        const qint32 exportResult = ExportComposedMessage(input, exported);
        ::umask(before);

        SCOPED_TRACE(root.toStdString());
        EXPECT_EQ(QStringList(), notWritten + alsoNotWritten);
        EXPECT_EQ(0, exportResult);
        for (const QString& made :
             {QStringLiteral("/new/body/Body.txt"), QStringLiteral("/new/body/Body1/logo.png"),
              QStringLiteral("/new/attachments/über Bericht.pdf"),
              QStringLiteral("/imported/Body1/index.htm")})
            EXPECT_TRUE(QFileInfo(root + made).isFile()) << made.toStdString();
        // Each string lists every entry that is not private, so an empty string means all passed,
        // and a failure shows each name with its mode.
        EXPECT_EQ(std::string(), NotPrivateBelow(root).toStdString());
        EXPECT_EQ(std::string(), NotPrivateBelow(root + QStringLiteral("-work")).toStdString());
        struct stat st {};
        ASSERT_EQ(0, ::stat(QFile::encodeName(exported).constData(), &st));
        // The exported .eml is a single file outside both trees, so its mode is read directly.
        EXPECT_EQ(0600u, st.st_mode & 07777);
    }
}

TEST_F(MessageFilesTest, FreeNamesAreSafeUniqueAndAtMost255Bytes) {
    const QString folder = path(QStringLiteral("f"));
    QDir().mkpath(folder);
    struct Case {
        QString given;
        QString expected;
    };
    // Three hundred é characters take 600 bytes in UTF-8, well past 255, so the name must be cut.
    const QString longStem(300, QChar(0x00E9)); // two bytes each in UTF-8
    const Case cases[] = {
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("..\\..\\boot.ini"), QStringLiteral("boot.ini")},
        {QStringLiteral(".."), QStringLiteral("fallback.dat")},
        {QStringLiteral("a\u0000b\u001fc\u007f.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QString(), QStringLiteral("fallback.dat")},
    };
    // Separators of either kind, control characters and a leading dot are dropped; a name that is
    // empty or only ".." gives the fallback.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FreeFileNameIn(folder, c.given, QStringLiteral("fallback.dat")))
            << c.given.toStdString();

    const QString cut = FreeFileNameIn(folder, longStem + QStringLiteral(".pdf"), QStringLiteral("f.dat"));
    // The limit counts UTF-8 bytes, not characters, and the cut keeps the ".pdf" extension.
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QLatin1String(".pdf")));
    // Writing the first name to disk makes the same request collide, so the second name takes "
    // (2)" before the extension and must still fit in 255 bytes.
    testenv::WriteFile(folder + QLatin1Char('/') + cut, "x");
    const QString second = FreeFileNameIn(folder, longStem + QStringLiteral(".pdf"), QStringLiteral("f.dat"));
    EXPECT_NE(cut, second);
    EXPECT_LE(second.toUtf8().size(), 255);
    EXPECT_TRUE(second.endsWith(QLatin1String(" (2).pdf")));
}

TEST_F(MessageFilesTest, RecipientAndTimestampFiles) {
    const corpus::Eml eml = corpus::Messages().at(0);
    ExtractRequest request;
    request.messageFile = testenv::WriteFile(path(QStringLiteral("m.eml")), eml.bytes);
    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    request.recipientsFile = out + QStringLiteral("/recipients.txt");
    request.timestampsFile = out + QStringLiteral("/times.txt");
    {
        // The folder watcher is scoped so that it stops before the files are read back below.
        testenv::FolderEvents events(out);
        ASSERT_EQ(QStringList(), RunExtract(request).notWritten);
        // Both lists are personal data: readable by the user only from the moment they exist.
        for (const QString& file : {request.recipientsFile, request.timestampsFile})
            EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner,
                      QFile::permissions(file) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
                << file.toStdString();
        // An attrib event would mean the mode was changed after the file appeared, leaving a
        // moment when others could read it.
        EXPECT_EQ(QStringList(), events.namesWith(QStringLiteral("attrib")))
            << "modes changed after creation";
    }
    // Each recipient is a block of Name, Address and Type ending in "-". A recipient without a
    // name keeps an empty Name line.
    EXPECT_EQ(QByteArray("Name: Bob\r\nAddress: bob@example.com\r\nType: Normal recipient\r\n-\r\n"
                         "Name: Last, First\r\nAddress: lf@example.com\r\nType: Normal recipient\r\n-\r\n"
                         "Name: \r\nAddress: carl@example.com\r\nType: Carbon copy recipient\r\n-\r\n"),
              testenv::ReadFile(request.recipientsFile));
    const QString times = QString::fromUtf8(testenv::ReadFile(request.timestampsFile));
    EXPECT_TRUE(times.startsWith(QLatin1String("By: in.example.org\r\nDateTime: "))) << times.toStdString();
    EXPECT_TRUE(times.contains(QLatin1String("\r\nFor: bob@example.com\r\n")));
    // The two blanks after "TimeZoneBias:" are the separator and the leading blank that
    // OutputNumber gives a non-negative value, as checked below.
    EXPECT_TRUE(times.contains(
        QLatin1String("\r\nID: abc123\r\nProtocol: ESMTP\r\nTimeZoneBias:  300 \r\nVia: \r\n-\r\n")));

    // A message without Received headers leaves an existing timestamps file as it was.
    testenv::WriteFile(request.timestampsFile, "kept");
    request.messageFile = testenv::WriteFile(path(QStringLiteral("n.eml")), corpus::Messages().at(1).bytes);
    ASSERT_EQ(QStringList(), RunExtract(request).notWritten);
    EXPECT_EQ(QByteArray("kept"), testenv::ReadFile(request.timestampsFile));
    // A negative number gets only a trailing blank and any other number gets a blank on each side:
    // -300 gives "-300 " and 0 gives " 0 ".
    EXPECT_EQ(QStringLiteral("-300 "), OutputNumber(-300));
    EXPECT_EQ(QStringLiteral(" 0 "), OutputNumber(0));
    // A Received date is written at the header's own time, without a zone name: the system's name
    // beside a time of another zone would be wrong.
    const QDateTime inZone(QDate(2026, 12, 8), QTime(10, 11, 12), QTimeZone(3 * 3600));
    const QString shown = OutputDateTime(inZone);
    EXPECT_TRUE(shown.startsWith(QLocale::system().toString(inZone.date(), QLocale::ShortFormat) + ' '))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QLatin1String("10:11:12"))) << shown.toStdString();
    // At midnight only the short date is written, with no time after it.
    EXPECT_EQ(QLocale::system().toString(inZone.date(), QLocale::ShortFormat),
              OutputDateTime(QDateTime(inZone.date(), QTime(0, 0), QTimeZone(-3600))));
}

TEST_F(MessageFilesTest, ChecksAndStopsComeBeforeAnyOutput) {
    ExtractRequest request;
    request.messageFile = path(QStringLiteral("m.eml"));
    // Only the message file is set and no target is given, so the check refuses before anything is
    // read.
    EXPECT_EQ(QStringLiteral("There is nothing to export."), CheckExtractTargets(request));
    request.recipientsFile = path(QStringLiteral("same.txt"));
    request.timestampsFile = path(QStringLiteral("same.txt"));
    EXPECT_EQ(QStringLiteral("You cannot assign a single file for both Recipients and Timestamps."),
              CheckExtractTargets(request));
    // The two names differ only in case and are accepted, so the comparison is case-sensitive.
    request.timestampsFile = path(QStringLiteral("SAME.txt"));
    EXPECT_EQ(QString(), CheckExtractTargets(request));

    // Files that cannot be read give the message-file texts and write nothing.
    struct Case {
        const char* label;
        QByteArray bytes; // empty: no file at all
        const char* text;
    };
    const Case cases[] = {
        {"missing file", QByteArray(), "Error 258: File IO error."},
        {"multipart without boundary",
         "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\n--\r\nbody\r\n",
         "Error 259: Could not find boundry mark."},
        {"unknown transfer encoding",
         "Subject: x\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: x-unheard-of\r\n\r\nbody\r\n",
         "Error 275: Encoding method unknown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no message file, so the "missing file" case finds nothing to read.
        QFile::remove(request.messageFile);
        if (!c.bytes.isEmpty())
            testenv::WriteFile(request.messageFile, c.bytes);
        const ExtractOutcome outcome = RunExtract(request);
        EXPECT_EQ(QLatin1String(c.text), outcome.stopText);
        // A stop means the recipients file is never created, not even empty.
        EXPECT_FALSE(QFile::exists(request.recipientsFile));
    }
    // MessageOk maps to no text at all.
    EXPECT_EQ(QString(), MessageFileFailureText(mail::MessageOk));
    EXPECT_EQ(QStringLiteral("Error 206: Exception."), MessageFileFailureText(mail::MessageFileResult(201)));
    EXPECT_EQ(QStringLiteral("Error 1002: BINHEX CRC error."),
              MessageFileFailureText(mail::MessageBinhexCrcError));
}

TEST_F(MessageFilesTest, WhatCouldNotBeWrittenIsNeverReportedDone) {
    // A plain file stands where folders are wanted, so the attachments folder and the recipients
    // file below it cannot be made.
    const QString blocker = testenv::WriteFile(path(QStringLiteral("a-file")), "not a folder");
    ExtractRequest request;
    request.messageFile = testenv::WriteFile(path(QStringLiteral("m.eml")), corpus::Messages().at(1).bytes);
    request.attachmentsFolder = blocker + QStringLiteral("/inside");
    request.recipientsFile = blocker + QStringLiteral("/r.txt");
    const ExtractOutcome outcome = RunExtract(request);
    // All three failed outputs are listed; the report leaves out the completion line and names the
    // recipients file.
    EXPECT_EQ(3, outcome.notWritten.size()) << outcome.notWritten.join(' ').toStdString();
    const QString report = ExtractReport(outcome);
    EXPECT_FALSE(report.contains(QLatin1String("completed")));
    EXPECT_TRUE(report.contains(request.recipientsFile));
}

// Body.txt holds the text read in its charset: one bad byte of a UTF-8 HTML body replaces only itself,
// and a gb2312 body holding GBK characters reads as Chinese.
TEST_F(MessageFilesTest, BodyTextIsReadInItsCharsetWithOnlyBadBytesReplaced) {
    const QList<QPair<QByteArray, QString>> cases = {
        {"Content-Type: text/html; charset=utf-8\r\n\r\n<p>\xd0\x9f\xd1\x80\xd0\xb8 \xff "
         "\xd0\xbc\xd0\xb8\xd1\x80</p>",
         QStringLiteral(u"При \uFFFD мир")},
        {"Content-Type: text/plain; charset=gb2312\r\n\r\n\xce\xd2\xb0\xd1\x88\xd2\xe9\x46\xcd\xb7",
         QStringLiteral(u"我把堃镕头")},
    };
    for (const auto& [part, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        ExtractRequest request;
        request.messageFile = testenv::WriteFile(
            path(QStringLiteral("m.eml")), "From: a@example.org\r\nMIME-Version: 1.0\r\n" + part + "\r\n");
        request.bodyFolder = path(QStringLiteral("body"));
        ASSERT_EQ(QStringList(), RunExtract(request).notWritten);
        const QString body =
            QString::fromUtf8(testenv::ReadFile(request.bodyFolder + QStringLiteral("/Body.txt")));
        EXPECT_TRUE(body.contains(text)) << body.toStdString();
        // Equal counts of U+FFFD mean that no byte besides the bad one was replaced.
        EXPECT_EQ(text.count(QChar(0xFFFD)), body.count(QChar(0xFFFD)));
    }
}

// uuencode as mailers write it, blanks or grave accents for zero bits; stripped, its lines lose their
// trailing blanks as they do in transit (the empty line before "end" was a blank).
QByteArray Uuencoded(const QByteArray& data, bool stripped) {
    // The header line is 17 bytes, which the damaged copy in the test below relies on.
    QByteArray out = "begin 644 a.zip\r\n";
    const char zero = stripped ? ' ' : '`';
    // Each line carries 45 bytes, so 4000 bytes make 88 full lines and one line of 40.
    for (qsizetype at = 0; at < data.size(); at += 45) {
        const QByteArray chunk = data.mid(at, 45);
        // The length character is 32 plus the byte count: 45 gives 'M' and 40 gives 'H'.
        QByteArray line(1, char(32 + chunk.size()));
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            // The last chunk is padded with zero bytes to a whole group of three.
            const QByteArray three = (chunk.mid(i, 3) + QByteArray(2, '\0')).left(3);
            // Three bytes form a 24-bit value, which is cut into four 6-bit values from the top.
            // Each nonzero value v becomes character 32+v, and zero becomes the chosen zero
            // character.
            const uint v = uint(uchar(three[0])) << 16 | uint(uchar(three[1])) << 8 | uchar(three[2]);
            for (int shift = 18; shift >= 0; shift -= 6)
                line += ((v >> shift) & 63) ? char(32 + ((v >> shift) & 63)) : zero;
        }
        // Only the blank form loses its trailing zero characters, as a mail path that drops
        // trailing blanks would leave it.
        while (stripped && line.endsWith(' '))
            line.chop(1);
        out += line + "\r\n";
    }
    // The closing zero-length line is "`", or in the stripped form a lone blank that was dropped,
    // leaving an empty line.
    return out + (stripped ? "\r\n" : "`\r\n") + "end\r\n";
}

// Whole parts extract byte for byte: uuencode whose lines lost their trailing blanks, uuencode ended by
// its zero-length line without "end", uuencode and base64 whose LF lines run into the boundary of a
// CR LF message, base64 without its "=" padding. A part whose data ends early (uuencode without its
// last lines, cut base64, a cut text body) or is damaged (a uuencode character outside its alphabet) is
// a failure of that part, named, never "completed", and no such attachment is saved as if it were whole.
TEST_F(MessageFilesTest, WholePartsExtractAndCutOrDamagedPartsAreFailures) {
    QByteArray data;
    // Positions 38 to 44 of each 45-byte line are zero, as is every seventh byte, and the rest
    // fall in 1 to 251. So every line ends in zero groups that become trailing blanks to strip.
    for (int i = 0; i < 4000; ++i)
        data += i % 45 >= 38 || i % 7 == 0 ? '\0' : char(i * 37 % 251 + 1);
    const QByteArray stripped = Uuencoded(data, true), graves = Uuencoded(data, false);
    QByteArray damaged = graves;
    // Index 47 is the 31st character of the first data line, after the 17-byte "begin" line; 'q'
    // lies outside the uuencode range of 32 to 96.
    damaged[17 + 30] = 'q';
    const struct {
        const char* encoding;
        QByteArray encoded; // with the line end before the boundary when it has its own
        QByteArray bytes;   // "": not saved
    } parts[] = {
        {"x-uuencode", stripped, data},
        {"uuencode", graves, data},
        {"x-uuencode", stripped.left(stripped.size() / 2), {}},
        {"base64", data.toBase64().chopped(3), {}},
        {"base64", data.toBase64(QByteArray::OmitTrailingEquals), data},
        {"x-uuencode", graves.chopped(5), data}, // no "end" line
        {"x-uuencode", QByteArray(graves).replace("\r\n", "\n"), data},
        {"base64", data.left(3999).toBase64() + "\n", data.left(3999)},
        {"x-uuencode", damaged, {}},
    };
    // The text body's base64 breaks off after 21 characters, not a multiple of four, which is why
    // outcome.cutBody names Body.txt.
    QByteArray eml =
        "From: a@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
        "--m\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\nc2VlIGF0dGFjaGVkIGZpb\r\n";
    ExtractRequest request;
    request.attachmentsFolder = path(QStringLiteral("parts"));
    request.bodyFolder = path(QStringLiteral("body"));
    QStringList saved, failed;
    for (int i = 0; i < int(std::size(parts)); ++i) {
        // Parts are named 0.zip to 8.zip so that a saved file's number finds its entry again
        // below.
        const QByteArray name = QByteArray::number(i) + ".zip";
        eml += "--m\r\nContent-Type: application/zip\r\nContent-Disposition: attachment; filename=" + name +
               "\r\nContent-Transfer-Encoding: " + parts[i].encoding + "\r\n\r\n" + parts[i].encoded +
               (parts[i].encoded.endsWith('\n') ? "" : "\r\n");
        (parts[i].bytes.isEmpty() ? failed : saved) << QString::fromLatin1(name);
    }
    request.messageFile = testenv::WriteFile(path(QStringLiteral("m.eml")), eml + "--m--\r\n");
    const ExtractOutcome outcome = RunExtract(request);
    EXPECT_EQ(QStringList(), outcome.notWritten);
    EXPECT_EQ(failed, outcome.cutShort);
    const QString body = request.bodyFolder + QStringLiteral("/Body.txt");
    EXPECT_EQ(body, outcome.cutBody);
    EXPECT_EQ(saved, FilesBelow(request.attachmentsFolder));
    for (const QString& name : saved)
        EXPECT_EQ(parts[name.section(QLatin1Char('.'), 0, 0).toInt()].bytes,
                  testenv::ReadFile(request.attachmentsFolder + QLatin1Char('/') + name))
            << name.toStdString();
    const QString report = ExtractReport(outcome);
    // The report gives the count and lists the failed parts, then a separate paragraph names
    // Body.txt as holding the cut text.
    EXPECT_EQ(
        QStringLiteral("These parts are cut short or damaged in the message and were not saved (3):\n") +
            failed.join(QLatin1Char('\n')) +
            QStringLiteral("\n\nThe message's text is cut short or damaged: %1 holds what there was of it.")
                .arg(body),
        report);
}

// Parts past the bounds (more parts than are read, multiparts nested deeper than are followed, lines
// past the reading's bound) are left out, and the report names what was left out beside the completion;
// the part the reading stopped in is not saved.
TEST_F(MessageFilesTest, PartsPastTheBoundsAreNamedInTheReport) {
    // The message has one part more than kMaxParts, each with empty headers and holding "x".
    const QByteArray many = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n" +
                            QByteArray("--m\r\n\r\nx\r\n").repeated(mail::kMaxParts + 1) + "--m--\r\n";
    // The nesting is built from the inside out, each level with its own boundary from n0 to n999,
    // giving 1000 levels.
    QByteArray deep = "Content-Type: text/plain\r\n\r\ndeep body";
    for (int i = 0; i < 1000; ++i) {
        const QByteArray b = "n" + QByteArray::number(i);
        deep = "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n" + deep + "\r\n--" +
               b + "--\r\n";
    }
    // The attachment has kMaxPartLines lines that start with "--" but are no boundary, so the
    // reading stops inside a.log.
    const QByteArray log = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
                           "Content-Disposition: attachment; filename=a.log\r\n\r\n" +
                           QByteArray("-- comment\r\n").repeated(mail::kMaxPartLines) + "--m--\r\n";
    const QString done = QStringLiteral("Extract process has been completed.\n");
    const QList<QPair<QByteArray, QString>> cases = {
        {many, done + QStringLiteral("Only the first 20000 parts of the message were read.")},
        {log, QStringLiteral(
                  "These parts are cut short or damaged in the message and were not saved (1):\na.log\n\n"
                  "The rest of the message after its 100000th line that starts with \"--\" was left "
                  "out.")},
        {"MIME-Version: 1.0\r\n" + deep,
         done + QStringLiteral("Parts nested more than 100 levels deep were left out.")},
    };
    for (const auto& [eml, text] : cases) {
        ExtractRequest request;
        request.messageFile = testenv::WriteFile(path(QStringLiteral("m.eml")), eml);
        request.bodyFolder = path(QStringLiteral("body"));
        request.attachmentsFolder = path(QStringLiteral("parts"));
        const ExtractOutcome outcome = RunExtract(request);
        // In no case is anything saved to the attachments folder, the cut a.log included.
        EXPECT_EQ(QStringList(), FilesBelow(request.attachmentsFolder));
        // The report is compared whole, so the completion line must appear exactly where no part
        // was cut.
        EXPECT_EQ(text, ExtractReport(outcome)) << ExtractReport(outcome).toStdString();
    }
}

TEST_F(MessageFilesTest, WorkFoldersOfEarlierRunsAreRemoved) {
    const QDateTime first(QDate(2026, 12, 8), QTime(14, 5, 9));
    // The name is month-day-year_hour-minute-second: 8 December 2026 at 14:05:09 gives
    // 12-08-2026_14-05-09.
    EXPECT_EQ(QStringLiteral("12-08-2026_14-05-09"), WorkFolderName(first));
    EXPECT_EQ(QStringLiteral("12-08-2026_23-00-00"),
              WorkFolderName(QDateTime(QDate(2026, 12, 8), QTime(23, 0))));
    const QString a = MakeWorkFolder(first);
    ASSERT_FALSE(a.isEmpty());
    testenv::WriteFile(a + QStringLiteral("/Body1/index.htm"), "x");
    QDir(TempFolder()).mkdir(QStringLiteral("keep-me"));
    EXPECT_EQ(a, MakeWorkFolder(first)); // the same second: the same folder, kept
    EXPECT_TRUE(QFile::exists(a + QStringLiteral("/Body1/index.htm")));
    // One second later a new folder is made and the earlier one is removed with its contents,
    // while other entries of the temporary folder stay.
    const QString b = MakeWorkFolder(first.addSecs(1));
    EXPECT_TRUE(QFileInfo(b).isDir());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo(TempFolder() + QStringLiteral("keep-me")).isDir());
}

TEST_F(MessageFilesTest, ImportFlagsFollowTheExtendedSetting) {
    // Without the Extended setting the flags are 2 when true and 0 when false.
    EXPECT_EQ(2, MessageImportFlags(true));
    EXPECT_EQ(0, MessageImportFlags(false));
    // With Extended saved as "1", 8 is added to each result, giving 10 and 8.
    SaveSetting(Sections::Account, Keys::Extended, QStringLiteral("1"));
    EXPECT_EQ(10, MessageImportFlags(true));
    EXPECT_EQ(8, MessageImportFlags(false));
    // "1 " with a trailing blank does not count as on, so the results fall back to 2 and 0.
    SaveSetting(Sections::Account, Keys::Extended, QStringLiteral("1 "));
    EXPECT_EQ(2, MessageImportFlags(true));
    EXPECT_EQ(0, BodyPartFromChoice(false, false, false));
    EXPECT_EQ(3, BodyPartFromChoice(false, false, true));
}

} // namespace
