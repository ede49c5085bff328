#pragma once
#include "app/Tips.h"

#include <QDialog>

class QCheckBox;
class QLabel;

// "Tip of the Day": one tip at a time, the next on request, and the switch for tips at start-up.
class TipForm : public QDialog {
    Q_OBJECT
public:
    // tips: the run's tips, which outlive the window.
    explicit TipForm(TipOfTheDay::Run& tips, QWidget* parent = nullptr);

    // Shows the window modally unless tips at start-up are off and the user did not ask for the tip
    // (asked: the Tip of the Day command); then nothing is shown and it returns at once.
    static void ShowTip(QWidget* parent, TipOfTheDay::Run& tips, bool asked);

    void ShowNextTip();

private:
    TipOfTheDay::Run& m_tips;
    QLabel* m_tipText;
    QCheckBox* m_tipCheckBox;
};
