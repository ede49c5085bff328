// Each message's text as the three tools give it: printed, extracted into Body.txt and imported into the
// editor. Broken UTF-8 sequences, text without a label, UTF-16 byte order marks, charsets named only by
// the HTML, a Content-Type without subtype and plain text that looks like markup.
#include "editor/HtmlEditor.h"
#include "mail/MailCharsets.h"
#include "mail/Message.h"
#include "mail/print/MessagePrinter.h"
#include "tests/mail/print/PrintedText.h"
#include "tests/support/TestComposer.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/MessageFileFixture.h"
#include "tools/MessageExtract.h"
#include "tools/forms/MessageImport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// One message run through all three tools. The subject must equal the composer's subject and also
// appear in the printed text. The shown lines must appear in every tool's output, and replaced is
// the exact number of U+FFFD characters Body.txt must contain.
struct TextCase {
    const char* what;
    QByteArray head; // headers after From and MIME-Version
    QByteArray body;
    QString subject;
    QStringList shown; // lines each tool shows
    // Defaults to zero, so any case that leaves it out requires Body.txt to contain no replacement
    // character at all.
    qsizetype replaced = 0;
};

// Builds bodies with the same mail::EncodeCharset the product uses. A failed encode is only a
// non-fatal expectation naming the charset, so the test carries on.
QByteArray Encoded(const QString& text, const char* charset) {
    QByteArray bytes;
    EXPECT_TRUE(mail::EncodeCharset(text, QLatin1String(charset), &bytes)) << charset;
    return bytes;
}

QList<TextCase> Cases() {
    const QString accented = u"Grüße aus Köln, schöne Größe. Voilà: café crème"_s;
    const QString russian = u"Привет, мир"_s;
    // Shared prefix for both HTML cases. Its meta tag names koi8-r, so the second HTML case checks
    // that the Content-Type charset takes precedence over it.
    const QByteArray meta =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"
        "</head><body><p>";
    // Only the first case sets a subject. The others leave it empty, so the composer's subject
    // must be empty, and the printed-text check for an empty string always passes.
    return {
        {"UTF-8 after a code point above U+10FFFF and a CESU-8 surrogate",
         "Subject: =?utf-8?B?" + ("\xed\xa0\xbd\xed\xb8\x80 Köln grüßt"_ba).toBase64() +
             "?=\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n",
         "\xf4\x90\x80\x80 " + accented.toUtf8(),
         QString(6, QChar(0xFFFD)) + u" Köln grüßt"_s,
         {accented},
         4},
        {"UTF-8 without a label, one bad byte",
         "Content-Type: text/plain\r\n",
         russian.toUtf8() + " \xff " + u"Пока"_s.toUtf8(),
         {},
         {russian, u"Пока"_s},
         1},
        {"UTF-16 with a big-endian byte order mark",
         "Content-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n",
         ("\xfe\xff" + Encoded(u"Grüße aus Köln\r\nZweite Zeile"_s, "utf-16be")).toBase64(),
         {},
         {u"Grüße aus Köln"_s, u"Zweite Zeile"_s}},
        {"HTML whose charset is in <meta> only",
         "Content-Type: text/html\r\n",
         meta + Encoded(russian, "koi8-r") + "</p></body></html>",
         {},
         {russian}},
        {"HTML whose MIME label wins over <meta>",
         "Content-Type: text/html; charset=windows-1251\r\n",
         meta + Encoded(russian, "windows-1251") + "</p></body></html>",
         {},
         {russian}},
        {"Content-Type without a subtype",
         "Content-Type: text\r\n",
         u"Grüße aus Köln"_s.toUtf8(),
         {},
         {u"Grüße aus Köln"_s}},
        {"Content-Type without a subtype, with a charset",
         "Content-Type: text; charset=koi8-r\r\n",
         Encoded(russian, "koi8-r"),
         {},
         {russian}},
        {"plain text that looks like markup",
         "Content-Type: text/plain; charset=us-ascii\r\n",
         "Press <Enter> to continue\r\nIf a<b and c>d\r\nSee <http://example.com/a?x=1&y=2>\r\nAs typed: "
         "&lt;",
         {},
         {u"Press <Enter> to continue"_s, u"If a<b and c>d"_s, u"See <http://example.com/a?x=1&y=2>"_s,
          u"As typed: &lt;"_s}},
    };
}

class MessageTextPathsTest : public toolstest::MessageFileFixture {
protected:
    // One editor serves every case. It is created before the first test and deleted after the
    // last, so each loop's import step reuses it.
    static void SetUpTestSuite() { editor = new HtmlEditor; }
    static void TearDownTestSuite() {
        delete editor;
        editor = nullptr;
    }
    static inline HtmlEditor* editor = nullptr;
};

// Every line shown, each where it belongs: whitespace as the tools lay it out does not count.
void ExpectShown(const QString& where, const QString& text, const QStringList& lines) {
    // simplified() collapses every whitespace run, line breaks included, into one space. That lets
    // an expected line match even if a tool wrapped or re-spaced it, but it means expected lines
    // may hold single spaces only.
    const QString simplified = text.simplified();
    for (const QString& line : lines)
        EXPECT_TRUE(simplified.contains(line))
            << where.toStdString() << " lacks " << line.toStdString() << " in: " << text.toStdString();
}

TEST_F(MessageTextPathsTest, PrintExtractAndImportReadTheSameText) {
    for (const TextCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Every case writes the same m.eml path, so each iteration overwrites the previous
        // message.
        const QString file =
            testenv::WriteFile(path(QStringLiteral("m.eml")), "From: a@example.org\r\nMIME-Version: 1.0\r\n" +
                                                                  c.head + "\r\n" + c.body + "\r\n");
        mail::Message message;
        // A failed ASSERT here returns from the test function, so the remaining cases are skipped.
        ASSERT_EQ(mail::MessageOk, message.ImportMessageFile(file, mail::BodyPartHtml, 0));
        mail::MessagePrinter printer;
        const QString pdf = path(QStringLiteral("m.pdf"));
        // Sends the printer's output to a file so its text can be read back.
        printer.SetOutputFileForTesting(pdf);
        ASSERT_EQ(mail::PrintOk, printer.PrintMessage(message.GetMessageHandle()));
        ExpectShown(QStringLiteral("print"), printtest::PdfText(pdf), c.shown + QStringList(c.subject));

        ExtractRequest extract;
        extract.messageFile = file;
        extract.bodyFolder = path(QStringLiteral("body"));
        extract.attachmentsFolder = path(QStringLiteral("parts"));
        extract.bodyPartAttachments = true;
        // An empty notWritten list means the extractor wrote every file it meant to write.
        ASSERT_EQ(QStringList(), RunExtract(extract).notWritten);
        const QString bodyText = QString::fromUtf8(testenv::ReadFile(extract.bodyFolder + "/Body.txt"_L1));
        ExpectShown(QStringLiteral("Body.txt"), bodyText, c.shown);
        // Only Body.txt is checked for the replacement count. Print and import are checked just
        // for the visible lines.
        EXPECT_EQ(c.replaced, bodyText.count(QChar(0xFFFD)));
        // Even with bodyPartAttachments set, these single-part messages must leave no file in the
        // parts folder.
        EXPECT_EQ(QStringList(), QDir(extract.attachmentsFolder).entryList(QDir::Files));

        testenv::TestComposer composer;
        composer.editor = editor;
        ASSERT_TRUE(ImportMessageIntoComposer(file, composer).done);
        ExpectShown(QStringLiteral("import"), editor->DOM().bodyOuterText(), c.shown);
        EXPECT_EQ(c.subject, composer.subject);
        EXPECT_EQ(QStringList(), composer.attachments);
        // Removes the body folder so the next case cannot read this case's Body.txt. The parts
        // folder and the PDF stay.
        QDir(path(QStringLiteral("body"))).removeRecursively();
    }
}

} // namespace
