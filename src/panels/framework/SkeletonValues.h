#pragma once
#include <QString>
#include <QStringList>

namespace qd {

// The fixed skeleton values of each test panel: poll interval, mode captions, counter reset,
// whether set-up mode is refused while auto-verify runs, and the port toggle button.
struct SkeletonValues {
    enum class Wording { Standard, SetUp, Own };
    QString panel;
    int timerMs = 200;
    Wording wording = Wording::Standard;
    QString setupCaption; // Option1, only for Wording::Own
    QString readCaption;  // Option2, only for Wording::Own
    QString command9Caption;
    bool command9IsCommand = false; // the panel uses Command9 for something else
    QStringList command9Resets;
    bool autoVerifyGuard = false;
    QString portToggle; // object name of the "关闭串口" button, empty when none

    QString option1Caption() const;
    QString option2Caption() const;
    // The label that counts good reads ("LabTX" or "Label16").
    QString sentCounter() const;

    // Values for a panel name; a panel without a row gets the standard values.
    static SkeletonValues of(const QString& panel);
};

} // namespace qd
