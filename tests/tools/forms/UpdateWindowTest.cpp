// The update window's states against a loopback web server: what each answer shows, the download that
// opens the installer in the browser (or shows its address when no browser takes it), Return on the focused
// button and Close during the fetch.
#include "tests/support/TimeBounds.h"
#include "tests/tools/HttpTestServer.h"
#include "tools/UpdateCheck.h"
#include "tools/forms/UpdateForm.h"
#include "ui/ShellOpener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using testenv::EndedLongBeforeItsTimeOut;
using toolstest::HttpAnswer;
using toolstest::HttpTestServer;

namespace {

// The window against the loopback web server, with the browser replaced by a recorder.
class UpdateWindow : public ::testing::Test {
protected:
    // Every test points the window at the loopback server and cuts the fetch timeout to 400 ms, so
    // a stalled answer fails quickly. The recorder stands in for the browser: it keeps each
    // address it is given and returns true, as if a browser took it.
    void SetUp() override {
        qputenv("VELANTO_TEST_MAKER_HOST", server.hostAndPort());
        SetUpdateFetchTimeoutForTesting(400);
        SetWebPageOpenerForTesting([this](const QString& url) {
            opened << url;
            return true;
        });
    }
    // Puts back a 30000 ms timeout, an empty opener and no test host, so nothing set here reaches
    // the next test.
    void TearDown() override {
        qunsetenv("VELANTO_TEST_MAKER_HOST");
        SetUpdateFetchTimeoutForTesting(30000);
        SetWebPageOpenerForTesting({});
    }
    // Each test's answer is served at this one path, and the installer's address is expected
    // beside it on the same host.
    void publish(const HttpAnswer& answer) { server.serve("/download-ost/setup.upd", answer); }
    // The window's texts are found by object name, from Label1 to Label3. The form must have the
    // label asked for, since the pointer is used without a check.
    static QString label(UpdateForm& form, int i) {
        return form.findChild<QLabel*>(QStringLiteral("Label%1").arg(i))->text();
    }
    static QPushButton* check(UpdateForm& form) {
        return form.findChild<QPushButton*>(QStringLiteral("CheckButton"));
    }

    HttpTestServer server;
    QStringList opened;
};

TEST_F(UpdateWindow, OpensReadyToCheck) {
    UpdateForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(label(form, 1),
              QStringLiteral(
                  "Would you like to check the Internet to see if a newer version of Velanto is available?"));
    EXPECT_EQ(label(form, 2), QStringLiteral("Click Check to continue."));
    EXPECT_EQ(label(form, 3), QString());
    EXPECT_EQ(check(form)->text(), QStringLiteral("Check"));
    EXPECT_TRUE(check(form)->isEnabled());
}

// A body of "14.1+12" reads as version 14.1 and a size of 12 MB, as the second label shows. The
// first click fetches it and fills the progress bar to 10000. The second click hands the
// installer's address to the opener, and the button is disabled.
TEST_F(UpdateWindow, NewerVersionThenDownloadOpensTheInstaller) {
    publish({HttpAnswer::Complete, 200, "14.1+12", 0});
    UpdateForm form;
    check(form)->click();
    EXPECT_EQ(form.State(), UpdateState::NewerFound);
    EXPECT_EQ(label(form, 1),
              QStringLiteral("There is a newer version of Velanto available than the one currently "
                             "installed on your system."));
    EXPECT_EQ(label(form, 2), QStringLiteral("Version 14.1 is 12 MB in size."));
    EXPECT_EQ(label(form, 3), QStringLiteral("Click Download to proceed with the update or Close to quit."));
    EXPECT_EQ(check(form)->text(), QStringLiteral("Download"));
    EXPECT_TRUE(check(form)->isEnabled());
    EXPECT_EQ(form.findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->value(), 10000);
    EXPECT_TRUE(opened.isEmpty());

    check(form)->click();
    EXPECT_EQ(form.State(), UpdateState::DownloadStarted);
    EXPECT_EQ(label(form, 1), QStringLiteral("Download in progress."));
    EXPECT_EQ(label(form, 2), QStringLiteral("Please click Close to quit."));
    EXPECT_FALSE(check(form)->isEnabled());
    EXPECT_EQ(check(form)->text(), QStringLiteral("Download"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://") + QString::fromLatin1(server.hostAndPort()) +
                                  QStringLiteral("/download-ost/setup.exe")});
    // The server sees only the version file, so the installer goes to the browser and is never
    // fetched by the window.
    EXPECT_EQ(server.requestedPaths, QList<QByteArray>{"/download-ost/setup.upd"}); // nothing downloaded here

    // A new form starts at Check again, so no state from the earlier window carries over.
    UpdateForm again; // a new showing starts over
    EXPECT_EQ(check(again)->text(), QStringLiteral("Check"));
}

// When no browser takes the installer's address, the window says so and shows the address to copy.
TEST_F(UpdateWindow, WithoutABrowserTheAddressIsShownToCopy) {
    publish({HttpAnswer::Complete, 200, "14.1+12", 0});
    // An opener that returns false stands for no browser taking the address. The window then shows
    // the address in Label3, selectable with the mouse.
    SetWebPageOpenerForTesting([](const QString&) { return false; });
    UpdateForm form;
    check(form)->click();
    check(form)->click();
    EXPECT_EQ(form.State(), UpdateState::NoBrowser);
    EXPECT_EQ(label(form, 1), QStringLiteral("No web browser could be opened."));
    EXPECT_EQ(label(form, 2),
              QStringLiteral("To download the update, copy this address into your web browser:"));
    EXPECT_EQ(label(form, 3), QStringLiteral("http://") + QString::fromLatin1(server.hostAndPort()) +
                                  QStringLiteral("/download-ost/setup.exe"));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Label3"))->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    EXPECT_FALSE(check(form)->isEnabled());
}

// Each case pairs one server answer with the end state it must reach. A 404 fails even with a good
// body, and a stall fails once the 400 ms timeout passes. A body of 40 KB of digits also fails.
TEST_F(UpdateWindow, EveryOtherAnswerEndsUpToDateOrFailed) {
    struct Case {
        HttpAnswer answer;
        UpdateState state;
    } cases[] = {
        {{HttpAnswer::Complete, 200, "14.0.3", 0}, UpdateState::Failed},  // no "+"
        {{HttpAnswer::Complete, 200, "14+12", 0}, UpdateState::UpToDate}, // 14 is 14.0
        {{HttpAnswer::Complete, 200, "abc+12", 0}, UpdateState::Failed},
        {{HttpAnswer::Complete, 200, QByteArray(40 * 1024, '9') + "+1", 0}, UpdateState::Failed},
        {{HttpAnswer::Complete, 404, "14.1+12", 0}, UpdateState::Failed},
        {{HttpAnswer::Stall, 200, {}, 0}, UpdateState::Failed},
    };
    for (const Case& c : cases) {
        publish(c.answer);
        UpdateForm form;
        check(form)->click();
        // The start of the body names the failing case in the test output.
        EXPECT_EQ(form.State(), c.state) << c.answer.body.left(20).constData();
        EXPECT_FALSE(check(form)->isEnabled());
        // Both end states disable the button, but their texts sit on different labels, so each is
        // checked on its own.
        if (c.state == UpdateState::UpToDate) {
            EXPECT_EQ(label(form, 2), QStringLiteral("Please click Close to quit."));
            EXPECT_EQ(label(form, 3), QString());
        } else {
            EXPECT_EQ(label(form, 1), QStringLiteral("Velanto update failed."));
            EXPECT_EQ(label(form, 3), QStringLiteral("Please click Close to quit."));
        }
    }
    EXPECT_TRUE(opened.isEmpty());
}

// The window grows with its texts: every line of the longest state shows whole, even the published
// size with the line end it came with.
TEST_F(UpdateWindow, EveryTextShowsWhole) {
    // The trailing CRLF in the size stays in the text, and the labels must still fit it.
    publish({HttpAnswer::Complete, 200, "14.1+12\r\n", 0});
    UpdateForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    check(form)->click();
    ASSERT_EQ(form.State(), UpdateState::NewerFound);
    // Layout runs in the event loop, so heights are read only after pending events are processed.
    QApplication::processEvents();
    for (int i = 1; i <= 3; ++i) {
        auto* l = form.findChild<QLabel*>(QStringLiteral("Label%1").arg(i));
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << i;
    }
}

// Return presses the button that has the focus in every state: Check, Download, then Close.
TEST_F(UpdateWindow, ReturnPressesTheFocusedButton) {
    publish({HttpAnswer::Complete, 200, "14.1+12", 0});
    UpdateForm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Return goes to whichever widget has the focus at that moment. Three presses walk through
    // Check and Download, then the window closes.
    const auto pressReturn = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    pressReturn();
    EXPECT_EQ(form.State(), UpdateState::NewerFound);
    pressReturn();
    EXPECT_EQ(form.State(), UpdateState::DownloadStarted);
    EXPECT_EQ(opened.size(), 1);
    pressReturn();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(UpdateWindow, RemoteTextIsShownAsPlainText) {
    // Markup in the server's answer must reach Label2 as literal characters, never rendered.
    publish({HttpAnswer::Complete, 200, "14.1+<b>12</b><img src=x>", 0});
    UpdateForm form;
    check(form)->click();
    auto* label2 = form.findChild<QLabel*>(QStringLiteral("Label2"));
    EXPECT_EQ(label2->textFormat(), Qt::PlainText);
    EXPECT_EQ(label2->text(), QStringLiteral("Version 14.1 is <b>12</b><img src=x> MB in size."));
}

TEST_F(UpdateWindow, CloseDuringTheFetchEndsItAndClosesTheWindow) {
    publish({HttpAnswer::Stall, 200, {}, 0});
    // A long timeout here makes sure that only Close, not the timeout, can end the fetch quickly.
    SetUpdateFetchTimeoutForTesting(30000);
    UpdateForm form;
    form.show();
    // The timer fires while click() is still waiting on the fetch, so the fetch must keep the
    // event loop running for Close to be pressed.
    QTimer::singleShot(100, &form,
                       [&] { form.findChild<QPushButton*>(QStringLiteral("CloseButton"))->click(); });
    QElapsedTimer clock;
    clock.start();
    check(form)->click();
    // Ending far under 30000 ms shows that Close cut the fetch short, and the window ends
    // rejected.
    EXPECT_TRUE(EndedLongBeforeItsTimeOut(clock.elapsed(), 30000));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

} // namespace
