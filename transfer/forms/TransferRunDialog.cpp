/*
 * A base dialog for the transfer windows. It provides helpers that place labels, buttons and a
 * progress frame, and it treats the window as running while the start button is disabled. During a
 * run, Cancel, closing the window and Escape never close it: Cancel and close ask through the
 * derived window's askToCancel and only set the cancel flag. setStartButton must be called before
 * any of these events can arrive.
 */
#include "transfer/forms/TransferRunDialog.h"

#include "recipients/forms/GroupForms.h"
#include "ui/WindowConventions.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

TransferRunDialog::TransferRunDialog(QWidget* parent) : QDialog(parent) {}

// This needs m_startButton, set through setStartButton, before any cancel, close or Escape reaches
// here.
bool TransferRunDialog::isRunning() const {
    return !m_startButton->isEnabled();
}

QLabel* TransferRunDialog::placedLabel(const char* name, const QString& text, int x, int y, int width) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, width, 18);
    return l;
}

QPushButton* TransferRunDialog::placedButton(const char* name, const QString& text, int x, int y, int width) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, width, 26);
    return b;
}

void TransferRunDialog::hookFileBox(QLineEdit* box) {
    m_fileBox = box;
    HookRightClick(box);
}

void TransferRunDialog::addProgressFrame(const QString& title, int y) {
    m_frame = new QGroupBox(title, this);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setGeometry(8, y, 464, 52);
    m_progressBar = new QProgressBar(m_frame);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setGeometry(10, 22, 444, 20);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
}

// Index -1 leaves no group chosen, so the user must pick one.
void TransferRunDialog::fillGroupList(QComboBox* box) {
    box->addItems(ReadGroupList(box->window()));
    box->setCurrentIndex(-1);
}

// The range 0 to 1 at value 0 shows an empty bar until the first progress call.
void TransferRunDialog::resetRun() {
    m_cancelRequested = false;
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
}

// The range is reset only when the maximum changes. The value is clamped, so 120 of 100 shows a
// full bar.
void TransferRunDialog::showProgress(qint32 value, qint32 maximum) {
    if (m_progressBar->maximum() != maximum)
        m_progressBar->setRange(0, maximum);
    m_progressBar->setValue(std::min(value, maximum));
}

void TransferRunDialog::letEventsThrough() {
    QCoreApplication::processEvents();
}

// During a run, Cancel only sets the flag after a Yes; outside a run, it closes the window.
void TransferRunDialog::cancelClicked() {
    if (isRunning()) {
        if (askToCancel())
            m_cancelRequested = true;
        return;
    }
    close();
}

// Ignoring the event keeps the window open under the run. The right-click hook on the file box is
// removed only on a real close.
void TransferRunDialog::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        event->ignore();
        if (askToCancel())
            m_cancelRequested = true;
        return;
    }
    if (m_fileBox)
        UnhookRightClick(m_fileBox);
    QDialog::closeEvent(event);
}

void TransferRunDialog::reject() {
    // Escape during a run must not close the window under the run.
    if (isRunning())
        return;
    QDialog::reject();
}

// Only a button turning checked calls its function; the other button's unchecking is ignored, so a
// switch runs one handler once.
void TransferRunDialog::followModeButtons(QAbstractButton* emailOnly,
                                          const std::function<void()>& chooseEmailOnly,
                                          QAbstractButton* fields,
                                          const std::function<void()>& chooseFields) {
    const auto follow = [this](QAbstractButton* button, const std::function<void()>& choose) {
        connect(button, &QAbstractButton::toggled, this, [choose](bool checked) {
            if (checked)
                choose();
        });
    };
    follow(emailOnly, chooseEmailOnly);
    follow(fields, chooseFields);
}
