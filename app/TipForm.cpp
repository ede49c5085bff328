/*
 * Builds the modal tip window: a white card with a heading and the wrapped tip beside two
 * pictures, a start-up check box, and Next Tip and OK buttons. Every tip comes from the Run held
 * by reference, so its once-per-run first-run tip and its random picks carry over between windows,
 * and the constructor already shows one. ShowTip checks the start-up setting unless the user
 * asked, then runs the window modally.
 */
#include "app/TipForm.h"

#include "app/Tips.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ui/Pictures.h"
#include "ui/WindowConventions.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// m_tips stays a reference, so the Run must outlive the window; every widget gets this as parent
// and is deleted with it.
TipForm::TipForm(TipOfTheDay::Run& tips, QWidget* parent) : QDialog(parent), m_tips(tips) {
    setObjectName(QStringLiteral("TipForm"));
    SetUpDialog(this, QStringLiteral("Tip of the Day"), QStringLiteral("Welcome.htm"));

    auto* picture1 = new QLabel(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setPixmap(TipPicture(48));
    picture1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* picture2 = new QLabel(this);
    picture2->setObjectName(QStringLiteral("Picture2"));
    picture2->setPixmap(VelantoPicture(48));
    picture2->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);

    auto* label1 = new QLabel(QStringLiteral("Did you know..."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = label1->font();
    bold.setBold(true);
    // The heading is 1.3 times the label's usual size, e.g. 9 pt becomes 11.7 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    label1->setFont(bold);

    m_tipText = new QLabel(this);
    m_tipText->setObjectName(QStringLiteral("TipText"));
    m_tipText->setWordWrap(true);
    m_tipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tipText->setMinimumSize(360, 130);

    // The tip sits on a white card, as on a page.
    auto* card = new QFrame(this);
    card->setFrameShape(QFrame::StyledPanel);
    // QLabel derives from QFrame, so this rule also whitens the heading and tip text inside the
    // card.
    card->setStyleSheet(QStringLiteral("QFrame { background: white; }"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(label1);
    cardLayout->addWidget(m_tipText, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(picture1);
    side->addStretch(1);
    side->addWidget(picture2);
    auto* body = new QHBoxLayout;
    body->addLayout(side);
    body->addWidget(card, 1);

    m_tipCheckBox = new QCheckBox(QStringLiteral("Show Tips at Startup"), this);
    m_tipCheckBox->setObjectName(QStringLiteral("TipCheckBox"));
    // The box starts ticked whatever is stored; only a click writes the setting.
    m_tipCheckBox->setChecked(true);
    auto* next = new QPushButton(QStringLiteral("Next Tip"), this);
    next->setObjectName(QStringLiteral("NextTipButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_tipCheckBox);
    bottom->addStretch(1);
    bottom->addWidget(next);
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    connect(next, &QPushButton::clicked, this, &TipForm::ShowNextTip);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Stored at once: OK is not needed, and the close box keeps what was clicked.
    connect(m_tipCheckBox, &QCheckBox::clicked, this, [](bool on) {
        // clicked fires only on user clicks, not on the setChecked call above, so building the
        // window never writes the setting.
        SaveSetting(Setting::OptionsTips, on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    ShowNextTip();
}

void TipForm::ShowNextTip() {
    m_tipText->setText(m_tips.Next());
}

void TipForm::ShowTip(QWidget* parent, TipOfTheDay::Run& tips, bool asked) {
    if (!asked && !TipOfTheDay::ShowAtStartup())
        return;
    TipForm form(tips, parent);
    form.exec();
}
