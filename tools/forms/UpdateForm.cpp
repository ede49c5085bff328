/*
 * Shows an update check as a series of views. Show applies the texts, button state, progress and
 * focus from an UpdateView, and remembers its state. CheckButton_Click either opens the installer
 * address, when the remembered state is NewerFound, or runs a blocking fetch of the update file
 * and shows the view built from the answer. A close during the fetch aborts it and sets
 * m_closeWanted. The click handler then closes the window after showing the result.
 */
#include "tools/forms/UpdateForm.h"

#include "tools/MakerSite.h"
#include "ui/Pictures.h"
#include "ui/ShellOpener.h"
#include "ui/WindowConventions.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The fetcher is built once with its timeout and serves every check made from this window.
UpdateForm::UpdateForm(QWidget* parent) : QDialog(parent), m_fetcher(UpdateFetchTimeoutMs()) {
    setObjectName(QStringLiteral("UpdateForm"));
    SetUpDialog(this, QStringLiteral("Check for Updates"), QStringLiteral("Contact Information.htm"));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture"));
    picture->setPixmap(VelantoPicture(64));
    picture->setAlignment(Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_label[i] = new QLabel(this);
        m_label[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        // What the web site sends is shown as it stands, never interpreted as markup.
        m_label[i]->setTextFormat(Qt::PlainText);
        // The installer's address, when no browser took it, is there to be copied.
        m_label[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_label[i]->setWordWrap(true);
        m_label[i]->setMinimumWidth(360);
        texts->addWidget(m_label[i]);
    }
    texts->addStretch();
    auto* frame = new QGroupBox(QStringLiteral("Progress"), this);
    frame->setObjectName(QStringLiteral("Frame"));
    m_progress = new QProgressBar(frame);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    // Show moves the bar only to its maximum, for a view with progressFull, and never back to 0.
    m_progress->setRange(0, 10000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    (new QVBoxLayout(frame))->addWidget(m_progress);

    m_check = new QPushButton(QStringLiteral("Check"), this);
    m_check->setObjectName(QStringLiteral("CheckButton"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_check);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(m_check, &QPushButton::clicked, this, &UpdateForm::CheckButton_Click);
    connect(m_close, &QPushButton::clicked, this, &UpdateForm::reject);
    // The window opens on the ready view, so m_state and the button caption are set before the
    // first click.
    Show(ReadyView());
}

void UpdateForm::Show(const UpdateView& view) {
    // The stored state decides what the next click on Check does.
    m_state = view.state;
    m_label[0]->setText(view.label1);
    m_label[1]->setText(view.label2);
    m_label[2]->setText(view.label3);
    m_check->setText(view.buttonCaption);
    m_check->setEnabled(view.buttonEnabled);
    // A view without progressFull leaves the bar where it was.
    if (view.progressFull)
        m_progress->setValue(m_progress->maximum());
    (view.focusOnCheck ? m_check : m_close)->setFocus();
    // Longer texts wrap onto more lines: the window grows so that none of them is cut off.
    layout()->activate();
    // The layout is activated first so that the height is measured with the new texts at the
    // current width. The window only grows, never shrinks.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

void UpdateForm::CheckButton_Click() {
    // Ignores clicks while the button is disabled or a fetch is still running.
    if (!m_check->isEnabled() || m_fetcher.IsRunning())
        return;
    // The button stays disabled unless the next view enables it.
    m_check->setEnabled(false);
    if (m_state == UpdateState::NewerFound) {
        const QString installer = InstallerUrl();
        // If no browser took the address, the view shows it in the selectable labels to be copied.
        Show(OpenWebPage(installer) ? DownloadView() : NoBrowserView(installer));
        return;
    }
    Show(CheckingView());
    // The fetch returns only when it ends; an abort from reject during it also ends here.
    const UpdateFetchResult result = m_fetcher.Fetch(QUrl(UpdateFileUrl()));
    Show(ViewForAnswer(result, InstalledVersionText()));
    // A close asked for during the fetch is carried out only now, after the answer has been shown.
    if (m_closeWanted)
        QDialog::reject();
}

// Closing while the fetch runs ends the fetch; the window goes once the click handler has finished.
void UpdateForm::reject() {
    if (m_fetcher.IsRunning()) {
        m_closeWanted = true;
        m_fetcher.Abort();
        return;
    }
    QDialog::reject();
}

// During a fetch the close event is ignored and turned into an abort; CheckButton_Click closes the
// window afterwards.
void UpdateForm::closeEvent(QCloseEvent* event) {
    if (m_fetcher.IsRunning()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
