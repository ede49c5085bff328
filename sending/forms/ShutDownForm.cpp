/*
 * Runs the shutdown countdown shown after a send run. A one-second timer lowers the number on the
 * counter label from 60. At zero the dialog ends as accepted, closes the sending window, tells the
 * hook, and asks the power-off service to switch the system off. Before zero, Cancel is the only
 * way out; Escape, Alt+F4 and a window-manager close are all turned away. m_closingOurselves is
 * set just before each of the dialog's own exits, and closeEvent accepts a close only then.
 */
#include "sending/forms/ShutDownForm.h"

#include "ui/MessageBoxes.h"
#include "ui/WindowConventions.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

bool LogindPowerOff::requestPowerOff() {
    // An invalid proxy, for example when no system bus or login manager is reachable, counts as a
    // refusal.
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    if (!manager.isValid())
        return false;
    // Interactive: the desktop's policy agent may ask for a password when the policy wants one.
    const QDBusMessage reply = manager.call(QStringLiteral("PowerOff"), true);
    // Any answer other than a normal method return, such as an error reply for a denied policy, is
    // a refusal.
    return reply.type() == QDBusMessage::ReplyMessage;
}

ShutDownForm::ShutDownForm(QWidget* sendingWindow, PowerOffService& powerOff,
                           std::function<void(bool)> shuttingDown, QWidget* parent)
    : QDialog(parent), m_sendingWindow(sendingWindow), m_powerOff(powerOff),
      m_shuttingDown(std::move(shuttingDown)) {
    setObjectName(QStringLiteral("ShutDownForm"));
    SetUpDialog(this, QStringLiteral("Shut Down"), QStringLiteral("Welcome.htm"));
    // No close box: the countdown ends by Cancel or by reaching zero.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    auto* label1 =
        new QLabel(QStringLiteral("Velanto is going to shut down the system in 60 seconds."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(
        QStringLiteral("If you do not want to shut down Windows, please press the Cancel button."), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* label3 = new QLabel(QStringLiteral("Remaining Time :"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    // The label's text is the countdown's only state: tick parses it back to a number each second.
    m_counter = new QLabel(QStringLiteral("60"), this);
    m_counter->setObjectName(QStringLiteral("Label4"));
    auto* label5 = new QLabel(QStringLiteral("Seconds."), this);
    label5->setObjectName(QStringLiteral("Label5"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));

    auto* texts = new QVBoxLayout;
    texts->addWidget(label1);
    texts->addWidget(label2);
    auto* counterRow = new QHBoxLayout;
    counterRow->addWidget(label3);
    counterRow->addWidget(m_counter);
    counterRow->addWidget(label5);
    counterRow->addStretch();
    texts->addLayout(counterRow);
    auto* top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignTop);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // Started at once, so the first tick comes one second after construction, and 60 ticks take
    // the label from 60 to 0.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ShutDownForm::tick);
    connect(m_cancel, &QPushButton::clicked, this, &ShutDownForm::cancelCountdown);
    m_timer->start();
}

void ShutDownForm::tick() {
    // After Cancel or zero the timer is stopped and the flag set, so a later call, such as one
    // from a test, changes nothing.
    if (!m_timer->isActive() && m_closingOurselves)
        return;
    m_counter->setText(QString::number(m_counter->text().toInt() - 1));
    // Any value but 0 just waits for the next tick; the 60th tick from 60 gives "0" and the
    // shutdown goes ahead.
    if (m_counter->text() != QLatin1String("0"))
        return;
    m_timer->stop();
    m_closingOurselves = true;
    done(QDialog::Accepted);
    // The sending window is held by a QPointer, so a window already deleted is skipped.
    if (m_sendingWindow)
        m_sendingWindow->close();
    // The hook hears true before the request is made; a refusal below takes it back with false.
    if (m_shuttingDown)
        m_shuttingDown(true);
    if (!m_powerOff.requestPowerOff()) {
        // The program keeps running, so it must keep asking about unsaved changes.
        if (m_shuttingDown)
            m_shuttingDown(false);
        ShowMessage(parentWidget(), QStringLiteral("The system refused to shut down."), QMessageBox::Warning);
    }
}

// The flag marks this exit as the dialog's own for closeEvent; the base reject is called directly
// because this class's reject does nothing.
void ShutDownForm::cancelCountdown() {
    m_timer->stop();
    m_closingOurselves = true;
    QDialog::reject();
}

// Escape does not end the countdown; only Cancel does.
void ShutDownForm::reject() {}

void ShutDownForm::closeEvent(QCloseEvent* event) {
    // A close that the dialog did not start itself is ignored while the countdown runs.
    if (m_closingOurselves)
        event->accept();
    else
        event->ignore();
}

void ShutDownForm::keyPressEvent(QKeyEvent* event) {
    // Alt+F4 is swallowed so the shortcut cannot end the countdown; every other key goes to
    // QDialog.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
