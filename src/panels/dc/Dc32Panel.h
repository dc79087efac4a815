#pragma once
#include "panels/framework/TestPanel.h"

#include <array>

class QButtonGroup;
class QComboBox;

namespace qd {

// The 32-channel DC acquisition modules: one block of 32 values per tick (RMS, average, duty cycle, pulse
// width or frequency, as chosen), their settings and AD status, the sample rate, and calibration per group
// of eight channels or per channel.
class Dc32Panel : public TestPanel {
    Q_OBJECT
public:
    explicit Dc32Panel(const PanelEnv& env);

protected:
    void beforeReads() override;
    void onPortToggle() override;

private:
    enum class Quantity { Rms, Average, Duty, PulseWidth, Frequency, None };
    struct ReadOption {
        QString name;
        QString caption;
        int start;
        Quantity quantity;
    };
    static const QList<ReadOption>& readOptions();

    void buildValues();
    void buildSettings();
    void buildCalibration();
    PollRead blockRead();
    void showBlock(const QByteArray& reply, Quantity quantity);
    // What the 32 boxes measure follows the quantity last shown in them.
    void describeChannels(Quantity quantity);
    const ReadOption& selectedReadOption() const;

    // "停止读数再修改": polling stops and the settings open.
    void stopToModify();
    // After a setting was written: read mode again, and "占空比读取" no longer chosen.
    void resumeReading();
    // A setting's code into its register (function 6), the reply appended; nullopt: nothing to send.
    void writeSetting(int reg, std::optional<int> code);
    void writeZeroSuppression();
    void writeSampleRate();
    void readSampleRate();
    // The code of a combo's listed entry (its index); nullopt, with a message, for a text it does not list.
    std::optional<int> listedCode(QComboBox* combo);
    // Calibration of one group of eight channels or one channel: CE, code, target, the calibration tail.
    void calibrate(int code, int target);
    void calibrateChannel(int code);

    std::array<QLineEdit*, 4> coefficients_{}; // Text1, Text2, Text8, Text9: channels 1-8 .. 25-32
    QButtonGroup* readGroup_ = nullptr;
    QAbstractButton* lastReadOption_ = nullptr; // where a refused "停止读数再修改" goes back to
    QButtonGroup* sampleRates_ = nullptr;
    QComboBox* responseTime_ = nullptr;    // Combo3
    QComboBox* pulseUnit_ = nullptr;       // Combo1
    QComboBox* resolution_ = nullptr;      // Combo2
    QComboBox* filter_ = nullptr;          // Combo5
    QLineEdit* zeroSuppression_ = nullptr; // Text7
    QLabel* adStatus_ = nullptr;           // Label4
    QLineEdit* text5_ = nullptr;
    QList<PollRead> fixedReads_; // the reads after the block
    Quantity described_ = Quantity::None;
    QStringList calibrationButtons_;
    QStringList settingButtons_;
};

} // namespace qd
