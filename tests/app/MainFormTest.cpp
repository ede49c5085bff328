/*
 * Exercises the main window: filling its controls from settings and the database, the Composer
 * interface other windows use to read and change the message, layout at minimum size, the Insert,
 * Caps and Num panes, and closing with its save prompt and temporary file clean-up. Each test
 * starts from cleared settings and a fresh data folder. MessageBoxRecorder captures each message
 * box and returns scripted answers, and FileDialogAnswers does the same for file dialogs. The
 * close tests also redirect the program folder to a temporary directory and seed the files the
 * clean-up is expected to remove or keep.
 */
#include "app/MainForm.h"
#include "app/KeyboardIndicators.h"
#include "app/LockState.h"
#include "app/MainFormLogic.h"
#include "core/Database.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "editor/HtmlEditor.h"
#include "sending/forms/ComposerInput.h"
#include "tests/support/DialogAnswers.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ShellOpener.h"
#include "ui/WindowConventions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Creates any missing parent folders first; the default content is a single "x".
void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
    // after a failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// SqlQuote is applied before the name goes into the statement, so a name with an apostrophe such
// as Alpha's stays one value; exactly one row must be written.
void addGroup(const QString& name) {
    Connection db;
    ASSERT_TRUE(db.Open());
    ASSERT_EQ(db.ExecuteWrite(QStringLiteral("INSERT INTO [Groups] ([GroupName]) VALUES ('") +
                              SqlQuote(name) + QStringLiteral("')")),
              1);
}

void setting(const char* section, const char* key, const QString& value) {
    SaveSetting(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// Uses EXPECT rather than ASSERT, so a missing child is reported with its object name and the
// pointer is still returned.
template <typename T>
T* child(QWidget* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::ClearSettings();
        testenv::FreshDataPath();
    }

    // Records every message box raised during a test, so tests can check both how many were shown
    // and their text.
    testenv::MessageBoxRecorder boxes;
};

TEST_F(MainFormTest, LoadFillsTheFieldsFromSettingsAndDatabase) {
    setting(Sections::Account, Keys::Name, QStringLiteral("Anna Lind"));
    setting(Sections::Account, Keys::Email, QStringLiteral("anna@example.com"));
    setting(Sections::Account, Keys::Method, QStringLiteral("Bulk"));
    addGroup(QStringLiteral("Zeta"));
    addGroup(QStringLiteral("Alpha's"));

    MainForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Torvale Velanto Ostrel Edition"));
    auto* from = child<QComboBox>(&form, "FromComboBox");
    // The single sender entry is built from the account's name and email together.
    ASSERT_EQ(from->count(), 1);
    EXPECT_EQ(from->currentText(), QStringLiteral("Anna Lind <anna@example.com>"));
    auto* to = child<QComboBox>(&form, "ToComboBox");
    ASSERT_EQ(to->count(), 2);
    // Zeta was inserted first and stays first, showing the list keeps insertion order even though
    // Alpha's would sort before it.
    EXPECT_EQ(to->itemText(0), QStringLiteral("Zeta")); // table order, not sorted
    EXPECT_EQ(to->itemText(1), QStringLiteral("Alpha's"));
    EXPECT_EQ(to->currentIndex(), 0);
    auto* method = child<QComboBox>(&form, "SendingMethodComboBox");
    EXPECT_EQ(method->count(), 3);
    // The stored value "Bulk" selects the item shown as "Bulk Sending".
    EXPECT_EQ(method->currentText(), QStringLiteral("Bulk Sending"));
    auto* priority = child<QComboBox>(&form, "PriorityComboBox");
    EXPECT_EQ(priority->itemText(0), QStringLiteral("Low"));
    EXPECT_EQ(priority->itemText(2), QStringLiteral("High"));
    // With no priority saved, the middle of the three items, Normal, is selected.
    EXPECT_EQ(priority->currentText(), QStringLiteral("Normal"));
    auto* format = child<QComboBox>(&form, "FormatComboBox");
    EXPECT_EQ(format->count(), 2);
    EXPECT_EQ(format->currentText(), QStringLiteral("HTML"));
    EXPECT_EQ(child<QCheckBox>(&form, "RRRCheckBox")->text(), QStringLiteral("Request read receipt"));
    EXPECT_EQ(child<QPushButton>(&form, "SignatureButton")->text(), QStringLiteral("Signature Manager"));

    // The windows it opens read the message from these controls.
    const Composer& message = form;
    // The Composer view reads straight from the controls checked above: the selected group, the
    // two entries of the group list, and the defaults Normal, HTML and no read receipt.
    EXPECT_EQ(message.Group(), QStringLiteral("Zeta"));
    EXPECT_EQ(message.GroupCount(), 2);
    EXPECT_EQ(message.Editor(), form.editor());
    EXPECT_EQ(message.Priority(), MessagePriority::Normal);
    EXPECT_EQ(message.Format(), MessageFormat::Html);
    EXPECT_FALSE(message.ReadReceipt());

    // The four status panes in order: the help hint, then the Insert, Caps Lock and Num Lock
    // indicators.
    const QStringList panes = {
        child<QLabel>(&form, "MessagePane")->text(), child<QLabel>(&form, "InsPane")->text(),
        child<QLabel>(&form, "CapsPane")->text(), child<QLabel>(&form, "NumPane")->text()};
    EXPECT_EQ(panes, (QStringList{"For Help Press F1", "INS", "CAPS", "NUM"}));
}

// What an imported message changes lands in the controls: the subject, the format, and the files
// appended to the attachment list (its first file shown).
TEST_F(MainFormTest, WindowsChangeTheMessageThroughTheComposer) {
    MainForm form;
    auto* attachments = child<QComboBox>(&form, "AttachmentComboBox");
    attachments->addItem(QStringLiteral("/tmp/mine.pdf"));
    // Leaving nothing selected shows that adding attachments selects the first entry, even though
    // that entry was already in the list.
    attachments->setCurrentIndex(-1);
    Composer& message = form;
    message.SetSubject(QStringLiteral("Imported"));
    message.SetFormat(MessageFormat::Text);
    message.AddAttachments({QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")});
    EXPECT_EQ(child<QLineEdit>(&form, "SubjectTextBox")->text(), QStringLiteral("Imported"));
    EXPECT_EQ(child<QComboBox>(&form, "FormatComboBox")->currentText(), QStringLiteral("Text"));
    EXPECT_EQ(message.Attachments(),
              QStringList({QStringLiteral("/tmp/mine.pdf"), QStringLiteral("/tmp/a.txt"),
                           QStringLiteral("/tmp/b.txt")}));
    // Index 0 is the file that was already there, not the first one added.
    EXPECT_EQ(attachments->currentIndex(), 0);
    // Each control a refused send names gets the focus, and no other.
    form.show();
    for (const auto& [field, name] : {std::pair{Composer::Field::AccountButton, "EmailButton"},
                                      {Composer::Field::GroupButton, "GroupButton"},
                                      {Composer::Field::Subject, "SubjectTextBox"}}) {
        message.FocusField(field);
        EXPECT_EQ(form.focusWidget()->objectName().toStdString(), name);
    }
}

TEST_F(MainFormTest, LoadLeavesListsEmptyWhenSettingsOrGroupsAreMissing) {
    setting(Sections::Account, Keys::Name, QStringLiteral("Anna Lind"));
    setting(Sections::Account, Keys::Method, QStringLiteral("Other"));
    MainForm form;
    // An account with a name but no email gives no sender entry.
    EXPECT_EQ(child<QComboBox>(&form, "FromComboBox")->count(), 0);
    EXPECT_EQ(child<QComboBox>(&form, "ToComboBox")->count(), 0);
    EXPECT_EQ(child<QComboBox>(&form, "ToComboBox")->currentIndex(), -1);
    // "Other" is not one of the three methods, so nothing is selected.
    EXPECT_EQ(child<QComboBox>(&form, "SendingMethodComboBox")->currentText(), QString());

    // An empty name yields no item text even when an address is given.
    EXPECT_EQ(SenderItemText(QString(), QStringLiteral("a@b.c")), QString());
}

TEST_F(MainFormTest, LoadStartsWithTheSignatureWhenItIsOn) {
    // Status "1" turns the signature on, and the window is expected to choose personal sending
    // when it is on.
    setting(Sections::Signature, Keys::Status, QStringLiteral("1"));
    setting(Sections::Signature, Keys::Message, QStringLiteral("<p>Kind regards, Anna</p>"));
    testenv::FileDialogAnswers dialogs; // a save dialog, should one come, is cancelled
    {
        MainForm form;
        EXPECT_TRUE(form.editor()->DocumentHTML().contains(QStringLiteral("Kind regards, Anna")));
        EXPECT_EQ(child<QComboBox>(&form, "SendingMethodComboBox")->currentText(),
                  QStringLiteral("Personal Sending"));
        // The signature is where a new message starts, not a change: closing untouched asks nothing.
        EXPECT_FALSE(form.editor()->IsDirty());
        EXPECT_TRUE(form.editor()->CurrentDocumentPath().isEmpty());
        // close() returns true only when the window actually closed; no prompt was answered here.
        EXPECT_TRUE(form.close());
        EXPECT_TRUE(boxes.seen().empty());
    }
    // Content the user asked for (a template, an imported body) is a change.
    MainForm form;
    form.editor()->SetDocumentHTML(QStringLiteral("<p>template</p>"));
    // Setting HTML from code is expected to mark the document modified, unlike the starting
    // signature.
    EXPECT_TRUE(form.editor()->IsDirty());
}

// The window never gets smaller than its layout needs: no control is cut off at its minimum size.
TEST_F(MainFormTest, AtItsMinimumSizeEveryControlIsWhole) {
    MainForm form;
    // Starting large makes the later shrink to 1x1 a real change of size.
    form.resize(900, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // After the hook, a request for 1x1 is expected to settle at exactly minimumSize(), which the
    // wait below checks.
    HookMinWinSize(&form);
    form.resize(1, 1);
    // The window system takes the new size in its own time; the layout follows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.windowHandle()->size() == form.minimumSize(); }, 5000));
    // Delivers the pending layout requests so widget geometry matches the new size before it is
    // measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* client = child<QWidget>(&form, "ClientArea");
    for (QWidget* w : client->findChildren<QWidget*>()) {
        // Hidden widgets, separate windows and the unnamed internals of composite controls are not
        // checked.
        if (!w->isVisible() || w->isWindow() || w->objectName().isEmpty())
            continue;
        // Mapping to the client area gives each widget's rectangle in the client's coordinates,
        // wherever it is nested.
        const QRect placed(w->mapTo(client, QPoint(0, 0)), w->size());
        EXPECT_TRUE(client->rect().contains(placed)) << w->objectName().toStdString();
        if (qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w) ||
            qobject_cast<QCheckBox*>(w)) {
            // A width under the size hint would cut off text in labels, combos, buttons and check
            // boxes.
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        }
    }
}

TEST_F(MainFormTest, TypingInTheEditorMarksTheDocumentModified) {
    MainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window must be active for key clicks to reach the focused widget.
    form.activateWindow();
    HtmlEditor* editor = form.editor();
    ASSERT_FALSE(editor->IsDirty());
    // The editor may host an inner widget that takes the keys, so the first focusable descendant
    // is used, falling back to the editor itself.
    QWidget* target = editor;
    for (QWidget* w : editor->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus) {
            target = w;
            break;
        }
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }, 5000));
    // QByteArray's size leaves out the terminator, so exactly the five letters are typed.
    for (char c : QByteArray("Hello"))
        QTest::keyClick(form.windowHandle(), c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->IsDirty(); }, 5000));
}

TEST_F(MainFormTest, InsertKeyTogglesTheInsPaneAndOtherKeysDoNot) {
    MainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* ins = child<QLabel>(&form, "InsPane");
    // The Insert pane starts disabled, meaning insert mode is off.
    EXPECT_FALSE(ins->isEnabled());
    QTest::keyClick(form.windowHandle(), Qt::Key_Insert);
    EXPECT_TRUE(ins->isEnabled());
    QTest::keyClick(form.windowHandle(), Qt::Key_A);
    // Neither a letter nor Delete may toggle the pane; only Insert does.
    QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
    EXPECT_TRUE(ins->isEnabled());
    QTest::keyClick(form.windowHandle(), Qt::Key_Insert);
    EXPECT_FALSE(ins->isEnabled());
}

TEST_F(MainFormTest, LockPanesShowTheSystemsStateWhenTheWindowOpensAndGetsTheFocusBack) {
    // The first value is Caps Lock and the second Num Lock, as the pane checks below show.
    std::optional<LockState> locks = LockState{true, false};
    // The reader captures locks by reference, so each later change to locks is what the window
    // sees next.
    SetLockStateReaderForTesting([&locks] { return locks; });
    MainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* caps = child<QLabel>(&form, "CapsPane");
    auto* num = child<QLabel>(&form, "NumPane");
    EXPECT_TRUE(caps->isEnabled());
    EXPECT_FALSE(num->isEnabled());
    // Changed in another program: seen when the window gets the focus back.
    locks = LockState{false, true};
    // Sending the activation event directly stands for the window getting the focus back after
    // another program changed the locks.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    EXPECT_FALSE(caps->isEnabled());
    EXPECT_TRUE(num->isEnabled());
    // Caps Lock pressed in the window: its release still carries the old state, the system has the new.
    locks = LockState{true, true};
    // On Caps Lock's release the pane follows the reader, here caps on; the next release with the
    // reader showing caps off turns it off.
    QTest::keyRelease(form.windowHandle(), Qt::Key_CapsLock);
    EXPECT_TRUE(caps->isEnabled());
    locks = LockState{false, true};
    QTest::keyRelease(form.windowHandle(), Qt::Key_CapsLock);
    EXPECT_FALSE(caps->isEnabled());
    // A platform that gives no state leaves the panes as they are.
    locks.reset();
    QApplication::sendEvent(&form, &activate);
    EXPECT_TRUE(num->isEnabled());
    // Puts the default reader back so later tests do not see this lambda.
    SetLockStateReaderForTesting(nullptr);
}

// From its uses, the arguments are press or release, the key, auto-repeat, the native modifier
// bits and whether those bits are available, and true here means some indicator changed.
TEST(KeyboardIndicatorsTest, LockStatesFollowTheX11ModifierBits) {
    KeyboardIndicators keys;
    // Caps Lock's own press carries the old state, its release the new one.
    EXPECT_FALSE(keys.keyEvent(true, Qt::Key_CapsLock, false, 0, true));
    EXPECT_TRUE(keys.keyEvent(false, Qt::Key_CapsLock, false, KeyboardIndicators::X11LockMask, true));
    EXPECT_TRUE(keys.capsOn());
    EXPECT_FALSE(keys.numOn());
    // Any key carries the full modifier bits: Num set and Lock unset turn Caps off and Num on.
    EXPECT_TRUE(keys.keyEvent(true, Qt::Key_A, false, KeyboardIndicators::X11NumLockMask, true));
    EXPECT_FALSE(keys.capsOn());
    EXPECT_TRUE(keys.numOn());
    // Other window systems report nothing: the panes keep their state.
    EXPECT_FALSE(keys.keyEvent(true, Qt::Key_A, false, 0, false));
    EXPECT_TRUE(keys.numOn());
    // Holding Insert down flips it once.
    EXPECT_TRUE(keys.keyEvent(true, Qt::Key_Insert, false, 0, false));
    // An auto-repeated Insert is ignored, so holding the key down flips insert mode once.
    EXPECT_FALSE(keys.keyEvent(true, Qt::Key_Insert, true, 0, false));
    EXPECT_TRUE(keys.insertOn());
}

// The close: save prompt and clean-up.
class MainFormCloseTest : public MainFormTest {
protected:
    // Points the program folder at a temporary directory and seeds preview files, temporary files
    // in both letter cases, a file that must survive, and a read-only import body.
    void SetUp() override {
        MainFormTest::SetUp();
        originalProgramFolder = ProgramFolder();
        ASSERT_TRUE(program.isValid());
        SetProgramFolderForTesting(program.path());
        writeFile(TempFolder() + QStringLiteral("Preview.htm"), "<p>preview</p>");
        writeFile(TempFolder() + QStringLiteral("Preview.eml"));
        writeFile(program.path() + QStringLiteral("/a.tmp"));
        writeFile(program.path() + QStringLiteral("/B.TMP"));
        writeFile(program.path() + QStringLiteral("/keep.txt"));
        writeFile(importBody() + QStringLiteral("/part/body.htm"));
        // The import body file and its folder are made read-only, so the clean-up has to remove
        // the ImportBody tree even without write permission.
        QFile::setPermissions(importBody() + QStringLiteral("/part/body.htm"), QFile::ReadOwner);
        QFile::setPermissions(importBody() + QStringLiteral("/part"), QFile::ReadOwner | QFile::ExeOwner);
    }
    // Restores the real program folder so later tests do not use the deleted temporary directory.
    void TearDown() override {
        SetProgramFolderForTesting(originalProgramFolder);
        MainFormTest::TearDown();
    }

    // Appended without a separator, like TempFolder() + "Preview.htm", so DataPath() is used as
    // ending in one.
    QString importBody() const { return DataPath() + QStringLiteral("ImportBody"); }

    // Checks a subset of the seeded files; B.TMP is not checked here.
    bool temporaryFilesRemain() const {
        return QFileInfo::exists(TempFolder() + QStringLiteral("Preview.htm")) &&
               QFileInfo::exists(TempFolder() + QStringLiteral("Preview.eml")) &&
               QFileInfo::exists(program.path() + QStringLiteral("/a.tmp")) &&
               QFileInfo::exists(importBody() + QStringLiteral("/part/body.htm"));
    }
    // Both .tmp and .TMP go, keep.txt stays, and the whole ImportBody folder is removed.
    bool temporaryFilesGone() const {
        return !QFileInfo::exists(TempFolder() + QStringLiteral("Preview.htm")) &&
               !QFileInfo::exists(TempFolder() + QStringLiteral("Preview.eml")) &&
               !QFileInfo::exists(program.path() + QStringLiteral("/a.tmp")) &&
               !QFileInfo::exists(program.path() + QStringLiteral("/B.TMP")) &&
               QFileInfo::exists(program.path() + QStringLiteral("/keep.txt")) &&
               !QFileInfo::exists(importBody());
    }

    // A modified document that came from the preview's temporary file.
    void modifyPreviewDocument(MainForm& form) {
        // The loaded path is in the temporary folder, so the modified document counts as untitled
        // and saving it needs the save dialog.
        ASSERT_TRUE(form.editor()->LoadDocument(TempFolder() + QStringLiteral("Preview.htm")));
        form.editor()->DOM().pasteHTML(QStringLiteral("<b>changed</b>"));
        ASSERT_TRUE(form.editor()->IsDirty());
    }

    QString originalProgramFolder;
    // The directory and everything in it are removed when the fixture is destroyed.
    QTemporaryDir program;
    testenv::FileDialogAnswers dialogs;
};

TEST_F(MainFormCloseTest, AnUnmodifiedDocumentClosesWithoutAskingAndCleansUp) {
    MainForm form;
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_TRUE(temporaryFilesGone());
}

TEST_F(MainFormCloseTest, CancelKeepsTheWindowAndEveryFile) {
    MainForm form;
    modifyPreviewDocument(form);
    boxes.answer(QMessageBox::Cancel);
    EXPECT_FALSE(form.close());
    // The single box is the save question asked before closing.
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last(), QStringLiteral("Do you want to save the changes?"));
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(form.editor()->IsDirty());
    EXPECT_TRUE(temporaryFilesRemain());
}

// The preview's file counts as untitled, so Yes opens the save dialog rather than writing in
// place.
TEST_F(MainFormCloseTest, YesAfterAPreviewGoesThroughTheSaveDialog) {
    MainForm form;
    modifyPreviewDocument(form);
    const QString target = program.path() + QStringLiteral("/saved.htm");
    boxes.answer(QMessageBox::Yes);
    dialogs.answer(target);
    EXPECT_TRUE(form.close());
    ASSERT_EQ(dialogs.seen().size(), 1u);
    EXPECT_EQ(dialogs.seen()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs.seen()[0].title, QStringLiteral("Save"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("changed"));
    EXPECT_TRUE(temporaryFilesGone());
}

// Both attempts use the same form: an empty dialog answer is a cancelled dialog, and a target in a
// missing folder makes the save fail.
TEST_F(MainFormCloseTest, ACancelledSaveDialogOrAFailedSaveKeepsTheWindowOpen) {
    MainForm form;
    modifyPreviewDocument(form);
    boxes.answer(QMessageBox::Yes);
    dialogs.answer(QString());
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(temporaryFilesRemain());

    boxes.answer(QMessageBox::Yes);
    dialogs.answer(program.path() + QStringLiteral("/no such folder/saved.htm"));
    EXPECT_FALSE(form.close());
    // The failed save adds an error box after the question.
    EXPECT_TRUE(boxes.last().startsWith(QStringLiteral("The document could not be saved")));
    EXPECT_TRUE(form.editor()->IsDirty());
    EXPECT_TRUE(temporaryFilesRemain());
}

TEST_F(MainFormCloseTest, YesSavesATitledDocumentInPlace) {
    const QString file = program.path() + QStringLiteral("/letter.htm");
    writeFile(file, "<html><body><p>letter</p></body></html>");
    MainForm form;
    ASSERT_TRUE(form.editor()->LoadDocument(file));
    form.editor()->DOM().pasteHTML(QStringLiteral("<i>signed</i>"));
    boxes.answer(QMessageBox::Yes);
    EXPECT_TRUE(form.close());
    // A document with a real file path is saved to it with no dialog.
    EXPECT_TRUE(dialogs.seen().empty());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("signed"));
}

TEST_F(MainFormCloseTest, NoOrAShutdownDiscardTheChanges) {
    {
        MainForm form;
        modifyPreviewDocument(form);
        boxes.answer(QMessageBox::No);
        EXPECT_TRUE(form.close());
        EXPECT_TRUE(dialogs.seen().empty());
        EXPECT_TRUE(temporaryFilesGone());
    }
    // The first close removed Preview.htm, so it is written again for the second form.
    writeFile(TempFolder() + QStringLiteral("Preview.htm"), "<p>preview</p>");
    MainForm form;
    modifyPreviewDocument(form);
    const size_t asked = boxes.seen().size();
    // During shutdown the close skips the save question and discards the changes.
    form.SetClosingForShutDown(true);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(boxes.seen().size(), asked);
}

// The send run's body file and the preview are saves of the program's own: the document stays modified,
// the close still asks, and Yes goes through the save dialog (the preview's file counts as untitled).
TEST_F(MainFormCloseTest, AfterASendOrAPreviewTheCloseStillAsksToSave) {
    QStringList shown;
    // Replaces opening a file in the desktop with recording its path.
    SetFileOpenerForTesting([&](const QString& path) {
        shown << path;
        return true;
    });
    for (const char* what : {"send", "preview"}) {
        SCOPED_TRACE(what);
        const size_t asked = boxes.seen().size();
        const QString target =
            program.path() + QStringLiteral("/") + QLatin1String(what) + QStringLiteral(".htm");
        MainForm form;
        form.editor()->DOM().pasteHTML(QStringLiteral("<b>composed</b>"));
        ASSERT_TRUE(form.editor()->IsDirty());
        if (QLatin1String(what) == QLatin1String("send"))
            EXPECT_EQ(SendRunInputFrom(form).writeHtmlBody(), TempFolder() + QStringLiteral("Preview.htm"));
        else
            form.ExecuteCommand(CommandId::Preview);
        QFile body(TempFolder() + QStringLiteral("Preview.htm"));
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        EXPECT_TRUE(body.readAll().contains("composed"));
        EXPECT_TRUE(form.editor()->IsDirty());

        boxes.answer(QMessageBox::Yes);
        dialogs.answer(target);
        EXPECT_TRUE(form.close());
        // Exactly one new box per round, the save question.
        ASSERT_EQ(boxes.seen().size(), asked + 1);
        EXPECT_EQ(boxes.last(), QStringLiteral("Do you want to save the changes?"));
        ASSERT_FALSE(dialogs.seen().empty());
        EXPECT_EQ(dialogs.seen().back().kind, FileDialogKind::Save);
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll().contains("composed"));
    }
    SetFileOpenerForTesting(nullptr);
    // Only the preview round opened a file, and it was the .eml copy, not the .htm body.
    EXPECT_EQ(shown, QStringList{TempFolder() + QStringLiteral("Preview.eml")});
}

TEST_F(MainFormCloseTest, TemporaryCopiesCountAsUntitled) {
    EXPECT_TRUE(IsUntitledDocumentPath(QString()));
    EXPECT_TRUE(IsUntitledDocumentPath(TempFolder() + QStringLiteral("Preview.htm")));
    EXPECT_TRUE(IsUntitledDocumentPath(importBody() + QStringLiteral("/part/body.htm")));
    // "ImportBody" + "Copy/body.htm" makes the sibling folder ImportBodyCopy, so sharing the
    // name's prefix is not enough to count as a temporary copy.
    EXPECT_FALSE(IsUntitledDocumentPath(importBody() + QStringLiteral("Copy/body.htm")));
    // Only the preview's own file counts as untitled; another file in the temporary folder does
    // not.
    EXPECT_FALSE(IsUntitledDocumentPath(TempFolder() + QStringLiteral("Letter.htm")));
}

} // namespace
