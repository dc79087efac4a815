#pragma once
#include "panels/framework/TestPanel.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace qd {

// The battery-string monitors (BT1001, and every module the battery search finds): string values and
// cell voltages of a 24-cell or a 54-cell monitor, chosen with Option1/Option2, both polled; current
// range and baud rate written on request.
class BatteryPanel : public TestPanel {
    Q_OBJECT
public:
    explicit BatteryPanel(const PanelEnv& env);

    int cells() const { return map_->cells; }

    // How one register is shown.
    enum class Enc {
        Signed, // "+"/"-" from the high byte, 65536 − w when negative, ÷ divisor, "0.0000"
        Masked, // bit 15 cleared, ÷ divisor, shortest form
    };
    struct Quantity {
        int reg;
        Enc enc;
        double divisor;
        int box; // Text3(box)
    };
    // The register map of one monitor size.
    struct Map {
        int cells;
        int start; // the block read each tick
        int count;
        double timeout;
        QList<Quantity> quantities;
        int firstCell; // cells follow, signed ÷ 1000, into Text3(5) onward
        int rangeRegister;
        int baudRegister;
    };

protected:
    // Option2: the 54-cell monitor; Option1: the 24-cell monitor. Both keep polling.
    void enterReadMode() override;
    void enterSetupMode() override;

private:
    void useMap(const Map& map);
    void decode(const QByteArray& reply);
    void show(int box, const QString& text, bool negative);
    void readRange();
    void writeRange();
    void writeBaud();
    // The reply of a write: its count added to Labfhzj and (at most eight) bytes appended with a blank
    // before each.
    void logWriteReply(const QByteArray& reply);

    const Map* map_ = nullptr;
    QGroupBox* upperCells_ = nullptr; // "25到54节电压"
    QLineEdit* range_ = nullptr;      // Txt_Currnet
    QList<QRadioButton*> bauds_;      // Option3..Option6: codes 1..4
};

} // namespace qd
