/*
 * Builds one dialog of eighteen recipient fields from a table of labels, object names, typing
 * limits and list kinds, plus add and modify variants that store its contents. Each subclass's OK
 * slot calls CheckedFields, which trims every field, writes the trimmed text back and validates
 * the address. The store's result then goes to FinishStore, which either keeps the stored row and
 * accepts, or warns and leaves the dialog open. Ask runs a dialog modally and returns stored(), so
 * callers get a value only after a successful store. The two grid helpers modify or delete one
 * grid row and change the grid model only on success.
 */
#include "recipients/forms/RecipientForms.h"

#include "core/TextUtil.h"
#include "recipients/RecipientLists.h"
#include "recipients/forms/RecipientGrid.h"
#include "recipients/forms/ValidateEmail.h"
#include "ui/DialogButtons.h"
#include "ui/FieldLabels.h"
#include "ui/MessageBoxes.h"
#include "ui/WindowConventions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The table's order is the order of m_fields and of RecipientValues, so index 0 must stay the
// email line edit that EmailBox reads, and 2 and 3 must stay the names that FinishStore keeps.
struct FieldControl {
    const char* label;
    const char* name;
    int maxLength;
    int list; // 0 none, 1 titles, 2 countries, 3 states
};

constexpr std::array<FieldControl, 18> kControls{{
    {"Email :", "EmailTextBox", 255, 0},
    {"Title :", "TitleComboBox", 16, 1},
    {"First Name :", "FirstNameTextBox", 64, 0},
    {"Last Name :", "LastNameTextBox", 64, 0},
    {"Country :", "CountryComboBox", 64, 2},
    {"State :", "StateComboBox", 64, 3},
    {"City :", "CityTextBox", 64, 0},
    {"Address 1 :", "Address1TextBox", 64, 0},
    {"Address 2 :", "Address2TextBox", 64, 0},
    {"ZIP Code :", "ZIPTextBox", 64, 0},
    {"Phone :", "PhoneTextBox", 64, 0},
    {"Fax :", "FaxTextBox", 64, 0},
    {"Company :", "CompanyTextBox", 64, 0},
    {"Job Title :", "JobTextBox", 64, 0},
    {"Web Site :", "SiteTextBox", 64, 0},
    {"IP Address :", "IPTextBox", 64, 0},
    {"Date Added :", "DateTextBox", 64, 0},
    {"Additional Field :", "AddTextBox", 64, 0},
}};

template <size_t N>
void fillList(QComboBox* box, const std::array<const char*, N>& items) {
    for (const char* item : items)
        box->addItem(QString::fromUtf8(item));
}

// Any field that is not a combo box is taken to be a QLineEdit, which holds because the
// constructor makes only these two kinds.
QLineEdit* editOf(QWidget* field) {
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->lineEdit();
    return static_cast<QLineEdit*>(field);
}

QString textOf(QWidget* field) {
    return editOf(field)->text();
}

// Stored values may be longer than the typing limits (imports write them): they are shown in full so
// that OK writes back what is stored, not a cut copy.
void setTextOf(QWidget* field, const QString& text) {
    SetUncutText(editOf(field), text);
}

constexpr const char* kHelpTopic = "Group Manager 1.htm";

} // namespace

RecipientFieldsDialog::RecipientFieldsDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, caption, QString::fromLatin1(kHelpTopic));
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame"));
    auto* grid = new QGridLayout(frame);
    QWidget* previous = nullptr;
    for (size_t i = 0; i < kControls.size(); ++i) {
        const FieldControl& c = kControls[i];
        auto* label = new QLabel(QString::fromLatin1(c.label), frame);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        QWidget* field = nullptr;
        if (c.list) {
            auto* box = new QComboBox(frame);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            // The items are offers only: what the user types is stored as typed, never completed into
            // an item ("MA" stays "MA", not "Maine").
            box->setCompleter(nullptr);
            // Any list value other than 1 or 2 falls to the state items.
            if (c.list == 1)
                fillList(box, TitleListItems);
            else if (c.list == 2)
                fillList(box, CountryListItems);
            else
                fillList(box, StateListItems);
            // Clearing both the index and the edit text leaves a new dialog blank instead of
            // showing the first item.
            box->setCurrentIndex(-1);
            box->setEditText(QString());
            field = box;
        } else {
            field = new QLineEdit(frame);
        }
        // The limit goes on the inner line edit, so it also holds for the editable combo boxes.
        SetTypingLimit(editOf(field), c.maxLength);
        field->setObjectName(QString::fromLatin1(c.name));
        NameAfterLabel(label, field);
        grid->addWidget(label, int(i), 0);
        // The title field is narrow; every other field reaches the same right edge.
        grid->addWidget(field, int(i), 1, 1, c.list == 1 ? 1 : 2);
        if (c.list == 1)
            field->setFixedWidth(1000 / 15);
        // Tab order follows the table; after the loop, previous is the last field, which leads on
        // to OK and then Cancel.
        if (previous)
            setTabOrder(previous, field);
        previous = field;
        m_fields[i] = field;
    }
    grid->setColumnMinimumWidth(1, 3435 / 15);

    const DialogButtons buttons = MakeDialogButtons(this, {.apart = true});
    setTabOrder(previous, buttons.ok);
    setTabOrder(buttons.ok, buttons.cancel);
    // OK does not close the dialog by itself; only FinishStore accepts, and only after a
    // successful store.
    connect(buttons.ok, &QPushButton::clicked, this, &RecipientFieldsDialog::OKButton_Click);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons.row);
}

RecipientValues RecipientFieldsDialog::TrimFields() {
    RecipientValues values;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        values[i] = TrimBlanks(textOf(m_fields[i]));
        setTextOf(m_fields[i], values[i]);
    }
    return values;
}

void RecipientFieldsDialog::SetFields(const RecipientValues& values) {
    for (size_t i = 0; i < m_fields.size(); ++i)
        setTextOf(m_fields[i], values[i]);
}

QLineEdit* RecipientFieldsDialog::EmailBox() const {
    return static_cast<QLineEdit*>(m_fields[0]);
}

// When the address is refused, nothing reaches the store, m_stored stays empty and the dialog
// stays open.
std::optional<RecipientValues> RecipientFieldsDialog::CheckedFields() {
    const RecipientValues values = TrimFields();
    if (!ValidateEmail(values[0], this)) {
        EmailBox()->setFocus();
        return std::nullopt;
    }
    return values;
}

void RecipientFieldsDialog::FinishStore(StoreResult result, const QString& failure,
                                        const RecipientValues& values, const char* notFoundText) {
    switch (result) {
    case StoreResult::Done:
        // Takes first name, last name and address, by the table's indexes, in the member order of
        // GridRecipient.
        m_stored = RecipientEdit{values[2], values[3], values[0]};
        accept();
        return;
    // Every refusal shows a warning and returns without accepting, so m_stored stays empty and the
    // user can correct the fields and press OK again.
    case StoreResult::Duplicate:
        ShowMessage(this, QString::fromLatin1(RecipientExistsText), QMessageBox::Warning);
        return;
    case StoreResult::NotFound:
        ShowMessage(this, QString::fromLatin1(notFoundText), QMessageBox::Warning);
        return;
    case StoreResult::Failed:
        ShowMessage(this, failure, QMessageBox::Warning);
        return;
    }
}

// ---- Add

RecipientAddForm::RecipientAddForm(const QString& groupName, QWidget* parent)
    : RecipientFieldsDialog(QStringLiteral("Add Recipient"), parent), m_groupName(groupName) {
    setObjectName(QStringLiteral("RecipientAddForm"));
}

void RecipientAddForm::OKButton_Click() {
    QString failure;
    if (const std::optional<RecipientValues> values = CheckedFields())
        FinishStore(AddRecipient(m_groupName, *values, &failure), failure, *values, GroupNotFoundText);
}

// The exec result is not needed: stored() is set only on a successful store, so Cancel or closing
// the window yields nullopt.
std::optional<RecipientEdit> RecipientAddForm::Ask(const QString& groupName, QWidget* parent) {
    RecipientAddForm form(groupName, parent);
    form.exec();
    return form.stored();
}

// ---- Modify

RecipientModifyForm::RecipientModifyForm(const QString& groupName, const QString& email, QWidget* parent,
                                         const char* formName)
    : RecipientFieldsDialog(QStringLiteral("Modify Recipient"), parent) {
    setObjectName(QString::fromLatin1(formName));
    // The row is found once, here; OK writes to this row and no other.
    const StoredRecipient stored = ReadRecipient(groupName, email);
    // The ids, not the group name and address, identify the row, so an address edited in the
    // dialog still updates the row that was read.
    m_groupId = stored.groupId;
    m_recordId = stored.recordId;
    // A record id of 0 leaves the fields blank; OK still passes the ids on, and the store's answer
    // decides what happens.
    if (m_recordId != 0)
        SetFields(stored.values);
}

void RecipientModifyForm::OKButton_Click() {
    QString failure;
    if (const std::optional<RecipientValues> values = CheckedFields())
        FinishStore(ModifyRecipient(m_groupId, m_recordId, *values, &failure), failure, *values,
                    RecipientNotFoundText);
}

std::optional<RecipientEdit> RecipientModifyForm::Ask(const QString& groupName, const QString& email,
                                                      QWidget* parent, const char* formName) {
    RecipientModifyForm form(groupName, email, parent, formName);
    form.exec();
    return form.stored();
}

// ---- Grid rows

bool ModifyGridRecipient(QWidget* parent, const QString& groupName, RecipientGridModel* model, int row,
                         const char* formName) {
    // The address is taken from the model row before the dialog opens.
    const std::optional<RecipientEdit> modified =
        RecipientModifyForm::Ask(groupName, model->recipient(row).email, parent, formName);
    if (!modified)
        return false;
    // The grid row takes the values as stored, not the unchecked text of the fields.
    model->setRecipient(row, *modified);
    return true;
}

bool DeleteGridRecipient(QWidget* parent, const QString& groupName, RecipientGridModel* model, int row) {
    const QString email = model->recipient(row).email;
    // Answering no returns false without touching the store or the grid.
    if (!AskYesNo(parent, QStringLiteral("Are you sure you want to delete '") + email + QStringLiteral("'?")))
        return false;
    QString failure;
    // Duplicate shows the not-found text here as well; the grid row is removed only on Done.
    switch (DeleteRecipient(groupName, email, &failure)) {
    case StoreResult::Done:
        model->removeRecipient(row);
        return true;
    case StoreResult::NotFound:
    case StoreResult::Duplicate:
        ShowMessage(parent, QString::fromLatin1(RecipientNotFoundText), QMessageBox::Warning);
        return false;
    case StoreResult::Failed:
        ShowMessage(parent, failure, QMessageBox::Warning);
        return false;
    }
    // Reached only for a result outside the enum's listed values.
    return false;
}
