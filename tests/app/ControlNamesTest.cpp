// Every input control of every window can be told apart by a screen reader: it has an accessible name,
// a text of its own (check and radio buttons), or a label tied to it as buddy.
#include "app/MainForm.h"
#include "app/SystemInfoForm.h"
#include "app/TipForm.h"
#include "recipients/forms/GroupForms.h"
#include "recipients/forms/GroupManagerForm.h"
#include "recipients/forms/RecipientForms.h"
#include "recipients/forms/RecipientSearchForm.h"
#include "sending/forms/EmailManagerForm.h"
#include "sending/forms/HistoryManagerForm.h"
#include "sending/forms/SendMailForm1.h"
#include "sending/forms/SignatureManagerForm.h"
#include "sending/forms/ThreadForm.h"
#include "tests/support/TestEnvironment.h"
#include "transfer/forms/RecipientExportForm.h"
#include "transfer/forms/RecipientImportForm.h"
#include "ui/FieldLabels.h"
#include "ui/HelpViewer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks that every input control in each of the program's windows has a name a screen reader can
// use. IsInput decides which widgets count as inputs, folding the parts of combo boxes and table
// headers into their owners. Unnamed walks one window's descendants and lists each input that has
// no accessible name, no button text and no label pointing to it as buddy. The first test builds
// each window in turn from a factory and expects that list to be empty. The second test pins down
// how AccessibleNameOf turns label texts into names.
bool IsInput(const QWidget* w) {
    // The line edit inside an editable combo box and the list inside a combo's popup belong to the combo.
    if (qobject_cast<const QComboBox*>(w->parentWidget()))
        return false;
    // A table's header is part of the table.
    if (qobject_cast<const QHeaderView*>(w))
        return false;
    // A combo's popup is a separate top-level window whose parent is the combo, so widgets nested
    // anywhere inside it are skipped, not just its direct children.
    if (w->window() != w && qobject_cast<const QComboBox*>(w->window()->parentWidget()))
        return false;
    // Push buttons are not on this list, so only check and radio buttons among buttons are
    // checked; QAbstractItemView covers list, tree and table views alike.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

// The inputs of a window that nothing names, described by class and object name.
QStringList Unnamed(QWidget* window) {
    QStringList unnamed;
    // The labels are gathered once so each input can be matched against every label of the window,
    // wherever that label sits.
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    // findChildren searches recursively, so inputs inside nested group boxes and panels are
    // included.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The send window's hidden subject holder is not for the user.
        if (!IsInput(w) || w->objectName() == QLatin1String("TextSubject"))
            continue;
        // A name made only of spaces counts as no name.
        if (!w->accessibleName().trimmed().isEmpty())
            continue;
        // Only check and radio buttons get here among buttons, and their own visible text is
        // enough.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().trimmed().isEmpty())
            continue;
        const bool labelled =
            std::any_of(labels.begin(), labels.end(), [w](const QLabel* l) { return l->buddy() == w; });
        // Each entry reads like "QLineEdit SubjectBox", so a failure names the class and object of
        // each offender.
        if (!labelled)
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return unnamed;
}

} // namespace

TEST(ControlNames, EveryInputOfEveryWindowIsNamed) {
    testenv::FreshDataPath();
    testenv::ClearSettings();
    // GroupNewForm takes a combo of existing groups, so one with a single group is supplied.
    QComboBox groups;
    groups.addItem(QStringLiteral("Friends"));
    // The tips run is shared by reference with TipForm and must outlive the window built from it.
    TipOfTheDay::Run tips;
    // Factories rather than ready windows, so only one window exists at a time and each is built
    // with the settings cleared above.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"MainForm", [] { return std::make_unique<MainForm>(); }},
        {"GroupManagerForm", [] { return std::make_unique<GroupManagerForm>(); }},
        {"GroupNewForm", [&] { return std::make_unique<GroupNewForm>(&groups); }},
        {"RecipientAddForm", [] { return std::make_unique<RecipientAddForm>(QStringLiteral("Friends")); }},
        {"RecipientModifyForm",
         [] {
             return std::make_unique<RecipientModifyForm>(QStringLiteral("Friends"),
                                                          QStringLiteral("a@b.cd"));
         }},
        {"RecipientSearchForm",
         [] { return std::make_unique<RecipientSearchForm>(QStringLiteral("Friends")); }},
        {"RecipientImportForm", [] { return std::make_unique<RecipientImportForm>(); }},
        {"RecipientExportForm", [] { return std::make_unique<RecipientExportForm>(); }},
        {"EmailManagerForm", [] { return std::make_unique<EmailManagerForm>(); }},
        {"HistoryManagerForm", [] { return std::make_unique<HistoryManagerForm>(); }},
        {"SendMailForm1", [] { return std::make_unique<SendMailForm1>(); }},
        {"SignatureManagerForm", [] { return std::make_unique<SignatureManagerForm>(); }},
        {"ThreadForm", [] { return std::make_unique<ThreadForm>(); }},
        {"TipForm", [&tips] { return std::make_unique<TipForm>(tips); }},
        {"SystemInfoForm", [] { return std::make_unique<SystemInfoForm>(); }},
        {"HelpViewer", [] { return std::make_unique<HelpViewer>(); }},
    };
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> window = make();
        // Comparing the joined list with an empty string makes a failure print every unnamed
        // control along with the window's name.
        EXPECT_EQ(Unnamed(window.get()).join(QStringLiteral(", ")).toStdString(), "") << name;
    }
}

TEST(ControlNames, LabelTextsBecomeNames) {
    // From these cases: trailing spaces and a colon are trimmed, a single & marking a shortcut is
    // dropped, a doubled && becomes one &, and an empty label gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"Username :", "Username"},
        {"&Subject:", "Subject"},
        {"Send from recipient # :", "Send from recipient #"},
        {"A && B :", "A & B"},
        {"Find what :", "Find what"},
        {"", ""},
    };
    for (const auto& [label, name] : cases)
        EXPECT_EQ(AccessibleNameOf(QString::fromUtf8(label)).toStdString(), name) << label;
}
