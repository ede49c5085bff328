/*
 * Runs the Group Manager window: a combo box of groups, a grid of the chosen group's recipients,
 * and a column of buttons for group and recipient actions. Choosing a group runs
 * LoadGroupRecipients, which reads the group in batches through GroupLoader and turns the message
 * loop between batches. During the load the controls are disabled and a progress bar replaces the
 * grid. m_loading stops a second load from starting, and m_stopLoading, set by reject, ends a load
 * early. The group dialogs' groupsChanged is passed on as the manager's own, and recipient edits
 * patch the grid and total in place instead of reloading the group.
 */
#include "recipients/forms/GroupManagerForm.h"

#include "recipients/RecipientStore.h"
#include "recipients/forms/GroupForms.h"
#include "recipients/forms/RecipientForms.h"
#include "recipients/forms/RecipientGrid.h"
#include "recipients/forms/RecipientSearchForm.h"
#include "recipients/forms/TransferWindows.h"
#include "ui/FieldLabels.h"
#include "ui/MessageBoxes.h"
#include "ui/WindowConventions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr const char* kSpecifyGroup = "Please specify a group.";
constexpr const char* kNoRecipients = "The selected group does not contain any recipients.";
// Rows read between two turns of the message loop while a group loads.
constexpr int kLoadBatch = 2000;

} // namespace

GroupManagerForm::GroupManagerForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GroupManagerForm"));
    SetUpDialog(this, QStringLiteral("Group Manager"), QStringLiteral("Group Manager 1.htm"));

    m_nameLabel = new QLabel(QStringLiteral("Groups:"), this);
    m_nameLabel->setObjectName(QStringLiteral("NameLabel"));
    m_groups = new QComboBox(this);
    m_groups->setObjectName(QStringLiteral("GroupComboBox"));
    m_groups->setMinimumWidth(240);
    NameAfterLabel(m_nameLabel, m_groups);

    m_model = new RecipientGridModel(this);
    // The callback handed to the grid goes through ModifyButton_Click, so it gets the same group
    // and recipient checks as the button.
    m_grid = MakeRecipientGrid(this, m_model, {750, 2197, 2197, 2197}, [this] { ModifyButton_Click(); });

    auto* totalLabel = new QLabel(QStringLiteral("Total Recipients :"), this);
    totalLabel->setObjectName(QStringLiteral("Label"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("Total"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setTextVisible(false);
    m_progress->hide();

    struct ButtonSpec {
        const char* name;
        const char* caption;
        void (GroupManagerForm::*slot)();
    };
    // The table gives the button column's order from top to bottom. m_buttons collects these so
    // SetLoadingState can disable them together. Close is kept out, so it stays usable during a
    // load and can stop it.
    const ButtonSpec specs[] = {
        {"NewGroupButton", "New Group", &GroupManagerForm::NewGroupButton_Click},
        {"RenameGroupButton", "Rename Group", &GroupManagerForm::RenameGroupButton_Click},
        {"DeleteGroupButton", "Delete Group", &GroupManagerForm::DeleteGroupButton_Click},
        {"AddButton", "Add Recipient", &GroupManagerForm::AddButton_Click},
        {"ModifyButton", "Modify Recipient", &GroupManagerForm::ModifyButton_Click},
        {"DeleteButton", "Delete Recipient", &GroupManagerForm::DeleteButton_Click},
        {"SearchButton", "Search Recipient", &GroupManagerForm::SearchButton_Click},
        {"ImportButton", "Import", &GroupManagerForm::ImportButton_Click},
        {"ExportButton", "Export", &GroupManagerForm::ExportButton_Click},
    };
    auto* buttonColumn = new QVBoxLayout;
    for (const ButtonSpec& spec : specs) {
        auto* button = new QPushButton(QString::fromLatin1(spec.caption), this);
        button->setObjectName(QString::fromLatin1(spec.name));
        // With autoDefault off, focusing a button does not make it the one Enter presses.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, spec.slot);
        buttonColumn->addWidget(button);
        m_buttons << button;
    }
    buttonColumn->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &GroupManagerForm::reject);
    buttonColumn->addWidget(close);

    // activated fires only when the user picks an entry, not on setCurrentIndex or a refill, so
    // clearing or refilling the list never starts a load.
    connect(m_groups, &QComboBox::activated, this, &GroupManagerForm::LoadGroupRecipients);

    auto* top = new QHBoxLayout;
    top->addWidget(m_nameLabel);
    top->addWidget(m_groups, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(totalLabel);
    bottom->addWidget(m_total);
    bottom->addWidget(m_progress, 1);
    // The count stays beside its label while the progress bar is hidden.
    bottom->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(m_grid, 1);
    left->addLayout(bottom);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttonColumn);
    resize(820, 480);

    // The window opens with no group selected and an empty grid; nothing loads until the user
    // picks one.
    m_groups->addItems(ReadGroupList(this));
    m_groups->setCurrentIndex(-1);
    ClearGrid();
}

// Escape, the Close button and the title bar's close all come here through QDialog.
void GroupManagerForm::reject() {
    // A load in progress sees this at its next turn of the message loop and stops.
    m_stopLoading = true;
    QDialog::reject();
}

void GroupManagerForm::SetTotal(int total) {
    m_total->setText(QString::number(total));
}

void GroupManagerForm::ClearGrid() {
    m_model->clear();
    m_grid->setEnabled(false);
    SetTotal(0);
}

// While loading, the grid is hidden behind the progress bar and the total is red, marking "Reading
// Group" or a count that is not yet final.
void GroupManagerForm::SetLoadingState(bool loading) {
    m_nameLabel->setEnabled(!loading);
    m_groups->setEnabled(!loading);
    for (QPushButton* button : std::as_const(m_buttons))
        button->setEnabled(!loading);
    m_grid->setVisible(!loading);
    m_progress->setVisible(loading);
    QPalette palette = m_total->palette();
    palette.setColor(QPalette::WindowText, loading ? Qt::red : Qt::black);
    m_total->setPalette(palette);
}

// processEvents in the loop lets events run mid-load. The combo box is disabled then, and
// m_loading also turns away a second call, such as one from ImportButton_Click.
void GroupManagerForm::LoadGroupRecipients() {
    const QString name = m_groups->currentText();
    if (name.isEmpty() || m_loading)
        return;
    m_loading = true;
    m_stopLoading = false;
    m_total->setText(QStringLiteral("Reading Group"));
    m_grid->setEnabled(false);
    SetLoadingState(true);
    m_model->clear();

    // QPointer notices if the window is destroyed during processEvents; after that no member may
    // be touched.
    QPointer<GroupManagerForm> self(this);
    GroupLoader loader;
    bool more = loader.Start(name);
    // qMax keeps the range from being 0 to 0 for an empty group, which would turn the bar into a
    // busy indicator.
    m_progress->setRange(0, qMax(1, loader.Expected()));
    m_progress->setValue(0);
    m_model->reserve(loader.Expected());
    const GroupLoader::RowSink take = [this](QByteArrayView first, QByteArrayView last,
                                             QByteArrayView email) {
        // Rows go to addPending during a batch, and showPending runs once after each batch.
        m_model->addPending(first, last, email);
    };
    while (more) {
        more = loader.Read(kLoadBatch, take);
        m_model->showPending();
        // qMin keeps the bar within its range if more rows are read than were counted at Start.
        m_progress->setValue(qMin(m_model->rowCount(), m_progress->maximum()));
        QCoreApplication::processEvents();
        if (!self)
            return; // the window is gone; the loader still closes its connection
        if (m_stopLoading)
            break;
    }
    loader.Finish();

    SetLoadingState(false);
    // m_stopLoading is set only by reject, so this branch means the window was closed during the
    // read.
    if (m_stopLoading) {
        // Closed while loading: show no half-read group.
        m_groups->setCurrentIndex(-1);
        ClearGrid();
    } else {
        SetTotal(m_model->rowCount());
        UpdateRecipientGridState(m_grid);
    }
    m_loading = false;
    // Rows that end at a damaged page are not the group: the grid says so rather than pass for it.
    if (!m_stopLoading && !loader.ReadError().isEmpty())
        ShowMessage(this, IncompleteListText(m_model->rowCount(), loader.ReadError()), QMessageBox::Warning);
}

// After setCurrentIndex(-1) the text is empty, so an empty text means no group is chosen.
bool GroupManagerForm::CheckGroup() {
    if (m_groups->currentText().isEmpty()) {
        WarnAndFocus(m_groups, QString::fromLatin1(kSpecifyGroup));
        return false;
    }
    return true;
}

// Counts the grid's rows, so a group that was not loaded, or whose load was stopped, counts as
// empty.
bool GroupManagerForm::CheckRecipients() {
    if (!CheckGroup())
        return false;
    if (m_model->rowCount() == 0) {
        WarnAndFocus(m_groups, QString::fromLatin1(kNoRecipients));
        return false;
    }
    return true;
}

void GroupManagerForm::NewGroupButton_Click() {
    GroupNewForm form(m_groups, this);
    // Forwards the dialog's new name list, so windows listening to the manager follow the change.
    connect(&form, &GroupNameDialog::groupsChanged, this, &GroupManagerForm::groupsChanged);
    form.exec();
}

void GroupManagerForm::RenameGroupButton_Click() {
    if (!CheckGroup())
        return;
    {
        GroupRenameForm form(m_groups, this);
        connect(&form, &GroupNameDialog::groupsChanged, this, &GroupManagerForm::groupsChanged);
        form.exec();
    }
    // A rename (or a group found gone) refills the list without a selection: nothing is shown then.
    if (m_groups->currentIndex() < 0)
        ClearGrid();
}

void GroupManagerForm::DeleteGroupButton_Click() {
    if (!CheckGroup())
        return;
    const QString name = m_groups->currentText();
    if (!AskYesNo(this, QStringLiteral("Are you sure you want to delete '") + name + QStringLiteral("'?")))
        return;
    QString failure;
    const StoreResult result = DeleteGroup(name, &failure);
    // Only Failed keeps the list. For Done and NotFound the group is gone either way, so the list
    // is refilled and the grid cleared.
    if (result == StoreResult::Failed) {
        ShowMessage(this, failure, QMessageBox::Warning);
        return;
    }
    emit groupsChanged(RefillGroupList(m_groups, false));
    ClearGrid();
    if (result == StoreResult::NotFound)
        ShowMessage(this, QString::fromLatin1(GroupNotFoundText), QMessageBox::Warning);
}

void GroupManagerForm::AddButton_Click() {
    if (!CheckGroup())
        return;
    const std::optional<GridRecipient> added = RecipientAddForm::Ask(m_groups->currentText(), this);
    if (!added)
        return;
    // The new row goes at the end whatever the group's order; a reload puts it in place.
    std::vector<GridRecipient> row{*added};
    m_model->append(std::move(row));
    UpdateRecipientGridState(m_grid);
    // The total follows the label's own number, so it stays in step with edits made since the last
    // load.
    SetTotal(m_total->text().toInt() + 1);
}

void GroupManagerForm::ModifyButton_Click() {
    if (!CheckRecipients())
        return;
    // ModifyGridRecipient changes the grid row itself; the grid state is updated only when it
    // reports true.
    if (ModifyGridRecipient(this, m_groups->currentText(), m_model, CurrentRecipientRow(m_grid),
                            "RecipientModifyForm1"))
        UpdateRecipientGridState(m_grid);
}

void GroupManagerForm::DeleteButton_Click() {
    if (!CheckRecipients())
        return;
    if (!DeleteGridRecipient(this, m_groups->currentText(), m_model, CurrentRecipientRow(m_grid)))
        return;
    UpdateRecipientGridState(m_grid);
    // The count drops only when DeleteGridRecipient reports that a row went.
    SetTotal(m_total->text().toInt() - 1);
}

void GroupManagerForm::SearchButton_Click() {
    if (!CheckRecipients())
        return;
    {
        RecipientSearchForm form(m_groups->currentText(), this);
        form.exec();
    }
    // What the search changed shows when the group is chosen again.
    m_groups->setCurrentIndex(-1);
    ClearGrid();
}

void GroupManagerForm::ImportButton_Click() {
    if (m_groups->count() == 0) {
        WarnAndFocus(m_groups, QStringLiteral("There is no group to import the data to."));
        return;
    }
    // An empty callable means no import window is available. The group reloads only when the
    // window reports true, and LoadGroupRecipients does nothing when no group is chosen.
    if (auto& open = OpenRecipientImportWindow(); open && open(this))
        LoadGroupRecipients();
}

void GroupManagerForm::ExportButton_Click() {
    if (m_groups->count() == 0) {
        WarnAndFocus(m_groups, QStringLiteral("There is no group to export the data from."));
        return;
    }
    // An export changes no stored rows, so the grid is not reloaded.
    if (auto& open = OpenRecipientExportWindow())
        open(this);
}
