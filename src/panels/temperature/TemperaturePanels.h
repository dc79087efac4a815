#pragma once
#include "panels/temperature/SensorCommon.h"

#include <QList>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qd {

// Sixteen channel temperatures (and a cold junction where the module has one), the sensor type of
// every channel and the sampling speed; the type and speed commands run in the next poll tick.
class TemperaturePanel : public SensorPanel {
    Q_OBJECT
public:
    struct Variant {
        QString typeReadCaption = QStringLiteral("传感器类型读取");
        QString typeWriteCaption = QStringLiteral("传感器规格设置");
        const QList<sensor::CodeText>* shown = nullptr;   // what a type read shows
        const QList<sensor::CodeText>* written = nullptr; // what a typed text writes (upper case)
        QString typedTexts;                               // the texts a box takes, for the refusal
        QString (*channel)(int hi, int lo) = nullptr;     // channel temperature
        int coldJunction = -1;                            // register of the cold junction; -1: none
        QString (*cold)(int hi, int lo) = nullptr;
        int openingPauseMs = 80;
        QString hint; // Label3(0)
        bool calibration = false;
    };

protected:
    TemperaturePanel(const PanelEnv& env, const QString& panelName, const QString& title,
                     const Variant& variant);

private:
    void buildTypeFrame();
    void readTypes();
    bool takeTypes();
    void writeTypes();

    Variant v_;
    QList<QLineEdit*> types_;
    // What the last type read put into each box, and the code it came from: a box left as it is
    // writes that code back.
    QList<QString> readTexts_;
    QList<int> readCodes_;
    QByteArray typesToWrite_; // 32 data bytes, taken when Comd2 was clicked
};

class ThermocouplePanel : public TemperaturePanel {
    Q_OBJECT
public:
    explicit ThermocouplePanel(const PanelEnv& env);
};

class ThermocoupleIPanel : public TemperaturePanel {
    Q_OBJECT
public:
    explicit ThermocoupleIPanel(const PanelEnv& env);
};

class RtdPanel : public TemperaturePanel {
    Q_OBJECT
public:
    explicit RtdPanel(const PanelEnv& env);
};

// The sixteen-channel resistance module with one range for all channels.
class ResistancePanel : public SensorPanel {
    Q_OBJECT
public:
    explicit ResistancePanel(const PanelEnv& env);

private:
    void readRange();
    QButtonGroup* ranges_ = nullptr;
    int rangeToWrite_ = 0;
};

// The eight-channel resistance module: a range or sensor per channel, line-resistance compensation
// behind a lock, common point, auto segment and speed; its commands talk to the module at once, in
// set-up mode.
class ResistanceBPanel : public SensorPanel {
    Q_OBJECT
public:
    explicit ResistanceBPanel(const PanelEnv& env);

protected:
    void enterReadMode() override;

private:
    void buildChannelChoice();
    void chooseChannel(int n);
    void showChosenChannel(const QString& text);
    void writeRange();
    void lock(bool unlock);
    void writeCompensation();
    void writeSwitch(int reg, QButtonGroup* group, QLabel* status, const QString& name);

    QList<QLineEdit*> resistances_;
    QList<QLineEdit*> compensations_;
    QList<QLineEdit*> codes_;
    QButtonGroup* channels_ = nullptr;
    QLineEdit* text5_ = nullptr;
    QComboBox* optR_ = nullptr;
    QRadioButton* optR0_ = nullptr;
    QButtonGroup* commonPoint_ = nullptr;
    QButtonGroup* segment_ = nullptr;
    QLabel* labGd_ = nullptr;
    QLabel* label17_ = nullptr;
    QLabel* label6_ = nullptr;
    QPushButton* command8_ = nullptr;
};

} // namespace qd
