/*
 * Provides the dialogs that create and rename a group, and the helpers that read the group names
 * and refill the Group Manager's combo box. When a name read breaks off, WarningOnShow waits until
 * the target window is showing and then raises the warning over it. Both dialogs share
 * GroupNameDialog: GroupNameValidator filters the name box as text arrives, TakeName cleans the
 * text again on OK, and each subclass checks the name against the manager's items before calling
 * the store. When the store has changed, or a duplicate is found late, RefillGroups reloads the
 * combo box and emits groupsChanged with the names now stored.
 */
#include "recipients/forms/GroupForms.h"

#include "core/TextUtil.h"
#include "recipients/RecipientStore.h"
#include "recipients/forms/RecipientForms.h"
#include "ui/DialogButtons.h"
#include "ui/FieldLabels.h"
#include "ui/MessageBoxes.h"
#include "ui/WindowConventions.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace {

constexpr const char* kNameTaken =
    "A Group with the name you specified already exists. Specify a different name.";

// Shows a warning over a window once the window shows (at once when it is up).
class WarningOnShow : public QObject {
public:
    // With no window, or one already visible, the box shows at once. Otherwise a filter parented
    // to the window waits for its Show event, and it goes away with the window if that never
    // shows.
    static void Start(QWidget* window, const QString& text) {
        if (!window || window->isVisible()) {
            ShowMessage(window, text, QMessageBox::Warning);
            return;
        }
        window->installEventFilter(new WarningOnShow(window, text));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter removes itself on the first Show, so a later hide and show of the same window
        // does not warn again.
        if (watched == parent() && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // After the window has finished showing, so that the box comes over it.
            QTimer::singleShot(0, this, [this] {
                ShowMessage(static_cast<QWidget*>(parent()), m_text, QMessageBox::Warning);
                deleteLater();
            });
        }
        // Returning false lets the Show event reach the window as usual.
        return false;
    }

private:
    // The constructor is private, so only Start makes one; parenting it to the window gives Qt its
    // ownership.
    WarningOnShow(QWidget* window, QString text) : QObject(window), m_text(std::move(text)) {}
    QString m_text;
};

// Drops every character a group name cannot hold, typed or pasted: a typed one never appears, and a
// pasted text keeps the characters it may hold.
class GroupNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rebuilds the input from the allowed characters and moves the cursor back by those dropped
    // before it. For example, "ab#c" with pos 3 becomes "abc" with pos 2. Every character left is
    // allowed, so the result is always Acceptable: an edit is never refused, only stripped.
    State validate(QString& input, int& pos) const override {
        QString kept;
        int keptBeforeCursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!IsGroupNameCharacter(input[i]))
                continue;
            kept += input[i];
            if (i < pos)
                ++keptBeforeCursor;
        }
        input = kept;
        pos = keptBeforeCursor;
        return Acceptable;
    }
};

} // namespace

// Names read before the error are still returned, so the window lists them, and the warning counts
// how many there are.
QStringList ReadGroupList(QWidget* window) {
    QString readError;
    const QStringList names = ReadGroupNames(&readError);
    if (!readError.isEmpty())
        WarningOnShow::Start(window, IncompleteListText(qint32(names.size()), readError, "groups"));
    return names;
}

QStringList RefillGroupList(QComboBox* managerGroups, bool keepSelection) {
    const QStringList names = ReadGroupList(managerGroups ? managerGroups->window() : nullptr);
    if (managerGroups) {
        const QString selected = managerGroups->currentText();
        // Signals stay blocked during the clear and refill, so the combo box's listeners see no
        // index changes from the rebuild.
        const bool blocked = managerGroups->blockSignals(true);
        managerGroups->clear();
        managerGroups->addItems(names);
        managerGroups->setCurrentIndex(
            keepSelection && !selected.isEmpty() ? managerGroups->findText(selected) : -1);
        // Restores the earlier blocked state instead of unblocking, so a caller that had blocked
        // the signals stays blocked.
        managerGroups->blockSignals(blocked);
    }
    return names;
}

GroupNameDialog::GroupNameDialog(const QString& caption, const QString& label, QComboBox* managerGroups,
                                 QWidget* parent)
    : QDialog(parent), m_groups(managerGroups) {
    SetUpDialog(this, caption, QStringLiteral("Group Manager 1.htm"));
    auto* text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("Label"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("GroupNameTextBox"));
    m_name->setMaxLength(64);
    m_name->setValidator(new GroupNameValidator(m_name));
    NameAfterLabel(text, m_name);
    // Paired with UnhookRightClick in the destructor, while m_name still exists.
    HookRightClick(m_name);

    const DialogButtons buttons = MakeDialogButtons(this);
    connect(buttons.ok, &QPushButton::clicked, this, &GroupNameDialog::OKButton_Click);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(text);
    row->addWidget(m_name, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.row);
    resize(360, sizeHint().height());
}

GroupNameDialog::~GroupNameDialog() {
    UnhookRightClick(m_name);
}

QString GroupNameDialog::TakeName() {
    // Text set from outside the box bypasses its validator: it is cleaned the way typing would have.
    const QString name = TrimBlanks(FilterGroupName(m_name->text()));
    m_name->setText(name);
    return name;
}

// Without a manager list this is empty, so the local duplicate check passes everything and only
// the store's Duplicate result catches a taken name.
QStringList GroupNameDialog::ManagerItems() const {
    QStringList items;
    if (m_groups)
        for (int i = 0; i < m_groups->count(); ++i)
            items << m_groups->itemText(i);
    return items;
}

void GroupNameDialog::RefillGroups(bool keepSelection) {
    emit groupsChanged(RefillGroupList(m_groups, keepSelection));
}

// ---- New

GroupNewForm::GroupNewForm(QComboBox* managerGroups, QWidget* parent)
    : GroupNameDialog(QStringLiteral("New Group"), QStringLiteral("Name :"), managerGroups, parent) {
    setObjectName(QStringLiteral("GroupNewForm"));
}

// Checks run cheapest first: an empty name, then a taken name among the listed ones (letter case
// ignored), and only then the store.
void GroupNewForm::OKButton_Click() {
    const QString name = TakeName();
    if (name.isEmpty()) {
        WarnAndFocus(NameBox(), QStringLiteral("Please enter a name."));
        return;
    }
    if (GroupNameTaken(name, ManagerItems())) {
        ShowMessage(this, QString::fromLatin1(kNameTaken), QMessageBox::Warning);
        return;
    }
    QString failure;
    switch (CreateGroup(name, &failure)) {
    case StoreResult::Done:
        RefillGroups(true);
        accept();
        return;
    case StoreResult::Duplicate:
        // Another window made the group meanwhile: show the lists as they are now.
        RefillGroups(true);
        ShowMessage(this, QString::fromLatin1(kNameTaken), QMessageBox::Warning);
        return;
    // The dialog stays open with the name, so the user can try again.
    case StoreResult::NotFound:
    case StoreResult::Failed:
        ShowMessage(this, failure, QMessageBox::Warning);
        return;
    }
}

// ---- Rename

GroupRenameForm::GroupRenameForm(QComboBox* managerGroups, QWidget* parent)
    : GroupNameDialog(QStringLiteral("Rename Group"), QStringLiteral("New Name :"), managerGroups, parent),
      m_oldName(managerGroups ? managerGroups->currentText() : QString()) {
    setObjectName(QStringLiteral("GroupRenameForm"));
    // The box starts with the current name, so OK without an edit hits the "didn't modify" check.
    NameBox()->setText(m_oldName);
}

void GroupRenameForm::OKButton_Click() {
    const QString name = TakeName();
    if (name.isEmpty()) {
        WarnAndFocus(NameBox(), QStringLiteral("Please enter a name."));
        return;
    }
    // This comparison respects letter case. A change of case alone, such as "Sales" to "sales",
    // passes here but is then refused by GroupNameTaken, because the old name is still in the
    // manager's list.
    if (name == m_oldName) {
        ShowMessage(this, QStringLiteral("You didn't modify the group name."), QMessageBox::Warning);
        return;
    }
    if (GroupNameTaken(name, ManagerItems())) {
        ShowMessage(this, QString::fromLatin1(kNameTaken), QMessageBox::Warning);
        return;
    }
    QString failure;
    // Every outcome that refills passes false, leaving the manager with no selection;
    // RenameGroupButton_Click then clears the grid.
    switch (RenameGroup(m_oldName, name, &failure)) {
    case StoreResult::Done:
        RefillGroups(false);
        accept();
        return;
    case StoreResult::Duplicate:
        RefillGroups(false);
        ShowMessage(this, QString::fromLatin1(kNameTaken), QMessageBox::Warning);
        return;
    case StoreResult::NotFound:
        // The group is gone: the lists show what the database holds now.
        RefillGroups(false);
        ShowMessage(this, QString::fromLatin1(GroupNotFoundText), QMessageBox::Warning);
        reject();
        return;
    // Nothing was written, so the lists stay as they are and the dialog stays open.
    case StoreResult::Failed:
        ShowMessage(this, failure, QMessageBox::Warning);
        return;
    }
}
