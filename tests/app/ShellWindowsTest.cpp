/*
 * Exercises the start-up windows: how Tip of the Day picks tips and keeps the FirstTip and Tips
 * options, the tip window with its check box and Next button, the splash and About forms, and the
 * system information readers. `option` and `setOption` go through GetSetting and SaveSetting on
 * the Options section. Every TipTest clears the settings first, so stored values never carry over
 * from one test to the next. `tipWindowShown` starts a timer that accepts the active modal
 * TipForm, which lets a test tell whether `ShowTip` opened a window at all.
 */
#include "app/AboutForm.h"
#include "app/SplashForm.h"
#include "app/SystemInfoForm.h"
#include "app/TipForm.h"
#include "app/Tips.h"
#include "core/GetWinVer.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The key is read as Latin-1 and looked up in the Options section, the same place `setOption`
// writes to.
QString option(const char* key) {
    return GetSetting(QString::fromLatin1(Sections::Options), QString::fromLatin1(key));
}
void setOption(const char* key, const QString& value) {
    SaveSetting(QString::fromLatin1(Sections::Options), QString::fromLatin1(key), value);
}

// Each test gets cleared settings and a fresh Run, so CurrentTip and whether the first-run tip was
// given both start over.
class TipTest : public ::testing::Test {
protected:
    void SetUp() override { testenv::ClearSettings(); }
    TipOfTheDay::Run tips;
};

TEST_F(TipTest, TheFirstRunTipComesOncePerRunWhileFirstTipAsksForIt) {
    // Traced here: "2" gives the first-run tip and then stores "3", while "0" gives it and stores
    // "1".
    setOption(Keys::FirstTip, QStringLiteral("2"));
    EXPECT_EQ(tips.Next(), TipOfTheDay::FirstRunTip());
    EXPECT_EQ(option(Keys::FirstTip), QStringLiteral("3"));
    // Later in the same run, and in every run from "3" on, the tips are random.
    EXPECT_TRUE(TipOfTheDay::Tips().contains(tips.Next()));
    // CurrentTip counts from 1, so the tip it names is `Tips().at(CurrentTip() - 1)`.
    EXPECT_GE(tips.CurrentTip(), 1);
    // A new Run that reads "3" starts with a random tip.
    EXPECT_NE(TipOfTheDay::Run().Next(), TipOfTheDay::FirstRunTip());
    EXPECT_EQ(option(Keys::FirstTip), QStringLiteral("3"));

    // "0" moves to "1" and stays there for the rest of the run.
    TipOfTheDay::Run nextRun;
    // This is set after `nextRun` was built, so the value is read when `Next` is called, not when
    // the Run is made.
    setOption(Keys::FirstTip, QStringLiteral("0"));
    EXPECT_EQ(nextRun.Next(), TipOfTheDay::FirstRunTip());
    EXPECT_NE(nextRun.Next(), TipOfTheDay::FirstRunTip());
    EXPECT_EQ(option(Keys::FirstTip), QStringLiteral("1"));
}

TEST_F(TipTest, WithoutFirstTipOnlyRandomTipsComeAndNothingIsStored) {
    // Fifty draws, each checked against the list by index; with FirstTip absent, no first-run tip
    // ever comes.
    for (int i = 0; i < 50; ++i) {
        const QString tip = tips.Next();
        ASSERT_EQ(tip, TipOfTheDay::Tips().at(tips.CurrentTip() - 1));
    }
    // There are 31 tips and no two are alike, so the index check above points at a single tip.
    EXPECT_EQ(TipOfTheDay::Tips().size(), 31);
    QStringList tips = TipOfTheDay::Tips();
    EXPECT_EQ(tips.removeDuplicates(), 0);
    // The fallback "missing" comes back, which shows that `Next` never created the FirstTip key.
    EXPECT_TRUE(GetSetting(QString::fromLatin1(Sections::Options), QString::fromLatin1(Keys::FirstTip),
                           QStringLiteral("missing")) == QStringLiteral("missing"));
}

TEST_F(TipTest, TipsSettingDecidesTheStartUpShowing) {
    // Traced: absent gives shown, "0" gives hidden, "yes" gives hidden, and "1" gives shown.
    EXPECT_TRUE(TipOfTheDay::ShowAtStartup());
    setOption(Keys::Tips, QStringLiteral("0"));
    EXPECT_FALSE(TipOfTheDay::ShowAtStartup());
    setOption(Keys::Tips, QStringLiteral("yes"));
    EXPECT_FALSE(TipOfTheDay::ShowAtStartup());
    setOption(Keys::Tips, QStringLiteral("1"));
    EXPECT_TRUE(TipOfTheDay::ShowAtStartup());
}

// Shows the tip the way start-up and the Tip of the Day command (asked) do; true when a window came up.
bool tipWindowShown(TipOfTheDay::Run& tips, bool asked) {
    bool shown = false;
    // The timer dies with this call: when no window comes up it must not fire into a later call's stack.
    QObject thisCall;
    // After 50 ms the lambda looks for a TipForm among the modal widgets and accepts it, which
    // ends `ShowTip`'s modal wait; if nothing is modal, it does nothing.
    QTimer::singleShot(50, &thisCall, [&] {
        if (auto* tip = qobject_cast<TipForm*>(QApplication::activeModalWidget())) {
            shown = true;
            tip->accept();
        }
    });
    // When a window comes up, this returns only after the timer has accepted it.
    TipForm::ShowTip(nullptr, tips, asked);
    QApplication::processEvents();
    QApplication::processEvents();
    return shown;
}

TEST_F(TipTest, TipsOffShowsNothingAtStartUpButTheCommandStillShowsTheWindow) {
    // With tips off, the start-up call (`asked` false) shows nothing, but the command (`asked`
    // true) ignores the setting.
    setOption(Keys::Tips, QStringLiteral("0"));
    EXPECT_FALSE(tipWindowShown(tips, false));
    EXPECT_TRUE(tipWindowShown(tips, true));
}

TEST_F(TipTest, TheCheckBoxStoresItsStateAtOnce) {
    setOption(Keys::Tips, QStringLiteral("0"));
    TipForm form(tips);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tip of the Day"));
    auto* box = form.findChild<QCheckBox*>(QStringLiteral("TipCheckBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // Each click stores at once, before the form closes: unchecked stores "0" and checked stores
    // "1".
    box->click();
    EXPECT_EQ(option(Keys::Tips), QStringLiteral("0"));
    box->click();
    EXPECT_EQ(option(Keys::Tips), QStringLiteral("1"));
    auto* text = form.findChild<QLabel*>(QStringLiteral("TipText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(TipOfTheDay::Tips().contains(text->text()));
    // The form advances the Run it was given, so the label and `tips.CurrentTip()` agree.
    form.findChild<QPushButton*>(QStringLiteral("NextTipButton"))->click();
    EXPECT_EQ(text->text(), TipOfTheDay::Tips().at(tips.CurrentTip() - 1));
}

TEST(ShellWindowsTest, SplashAndAboutShowTheVersionAndTheSystem) {
    SplashForm splash;
    // The splash shows the bare major version, and its progress bar runs from 1 to 500.
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("VersionNumber"))->text(), QStringLiteral("14"));
    EXPECT_EQ(splash.ProgressBar()->minimum(), 1);
    EXPECT_EQ(splash.ProgressBar()->maximum(), 500);

    AboutForm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Torvale Velanto"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
              QStringLiteral("Torvale Velanto Ostrel Edition"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Version 14.0"));
    // Label6 carries whatever GetWindowsName reports on this machine.
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label6"))->text(), GetWindowsName());
}

TEST(ShellWindowsTest, SystemInformationReadsProcessorAndMemory) {
    // The model is the text after "model name" and its tab-colon separator; cpuinfo without that
    // line gives an empty string.
    EXPECT_EQ(CpuModelFromCpuInfo(QStringLiteral("processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\n")),
              QStringLiteral("Example CPU @ 3.00GHz"));
    EXPECT_EQ(CpuModelFromCpuInfo(QStringLiteral("processor : 0\n")), QString());
    const QString meminfo =
        QStringLiteral("MemTotal:       16314312 kB\nMemFree:  1 kB\nMemAvailable:    2048 kB\n");
    // Values are kB times 1024: 16314312 kB gives 16705855488 bytes.
    EXPECT_EQ(MemInfoBytes(meminfo, QStringLiteral("MemTotal")), 16314312LL * 1024);
    EXPECT_EQ(MemInfoBytes(meminfo, QStringLiteral("MemAvailable")), 2048LL * 1024);
    // A key that is absent from meminfo gives -1.
    EXPECT_EQ(MemInfoBytes(meminfo, QStringLiteral("SwapTotal")), -1);

    bool screens = false;
    // Rows are label and value pairs; at least one label starts with "Screen".
    for (const auto& row : SystemInformation())
        screens = screens || row.first.startsWith(QStringLiteral("Screen"));
    EXPECT_TRUE(screens);
}

} // namespace
