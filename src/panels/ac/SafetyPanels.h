#pragma once
#include "panels/framework/TestPanel.h"
#include "panels/framework/shared/Measures.h"

#include <QHash>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qd {

// Three-phase electrical-safety modules: one read per tick whose data is kept from every long-enough
// reply (energies are shown from it on every tick), model-dependent registers 0x0029-0x002E, deferred
// range write, energy clear and relays, the 0xAA calibration group and the temperature steps.
class SafetyPanel : public TestPanel {
    Q_OBJECT
public:
    explicit SafetyPanel(const PanelEnv& env);

    enum class Enc {
        Voltage,
        Current,
        MaskedInteger,
        MaskedTenths,
        Hundredths,
        Tenths,
        Thousandths,
        Power,
        TotalPower,
        Ratio,
        SignMagnitudePower,
        SignMagnitudeTotal,
        Temperature,
        CountedEnergy, // n ÷ 1000
        MeterEnergy,   // n × V × I ÷ 3 600 000
        Wiring,
        PhaseSequence,
    };
    // A box of either control array.
    enum class Array { Text3, TxtP };
    struct Field {
        int reg; // an energy takes this register and the next
        Enc enc;
        Array array;
        int box;
        QString caption;
        Measure what = {};
    };
    // What registers 0x0029-0x002E hold on a module: six fields on TxtP(17)-TxtP(22).
    enum class Column { Relays, Temperature4, Wireless };
    static QList<Field> columnFields(Column column);

protected:
    enum class Kind { Wired, Wireless };
    SafetyPanel(const PanelEnv& env, const QString& panelName, const QString& title, Kind kind);

    void beforeReads() override;

private:
    void build();
    QString text(const Field& f) const;
    void show(const QList<Field>& fields);
    // Everything but the energies, from an exact reply; the model chooses registers 0x0029-0x002E.
    void showExact();
    Column column() const;
    QLineEdit* box(const Field& f) const;

    // Deferred commands.
    void serviceRangeWrite();
    EnergyClear energyClear();
    void serviceRelay(QPushButton* button, int reg, const QString& closeCaption, const QString& openCaption);

    // Calibration.
    void calibrateZeroSequence();
    void calibrateRated();
    void calibrateTemperature(int code, int expected, const QString& echo);

    Kind kind_;
    int count_; // registers read per tick
    QByteArray data_;
    QList<Field> energies_;
    QList<Field> others_;
    QString dumps_; // the reply dumps of the deferred commands since "清空显示"
    QHash<int, QLineEdit*> txtP_;
    QHash<int, QLabel*> labP_;
    QPushButton* relay1_ = nullptr;
    QPushButton* relay2_ = nullptr;
    QLineEdit* text5_ = nullptr;
};

// The wireless variant: meter energies forward, analog inputs and resistances, a port toggle that also
// switches modes, and no range write.
class WirelessSafetyPanel : public SafetyPanel {
    Q_OBJECT
public:
    explicit WirelessSafetyPanel(const PanelEnv& env);

protected:
    void onPortToggle() override;
};

} // namespace qd
