#pragma once
#include <QList>
#include <QString>
#include <functional>

namespace qd {

// Selection and search state shared by every window for the whole run.
struct SelectedModule {
    int selectedRow = 0;  // 0: nothing selected; rows count from 1
    QString address;      // decimal text of the clicked row's address
    QString modelCode;    // text of the clicked row's model column
    int voltageRange = 0; // of the module found last; whole number 0..65535
    int currentRange = 0;
    QString searchStart = QStringLiteral("0");
    QString searchEnd = QStringLiteral("250");
    int batterySearch = 0;  // 1: identity block at 0x0203, listed as BT1001
    int extendedSearch = 0; // 1: identity block at 0x00F0
    int quickSearch = 0;    // 1: a silent address costs its line time and an allowance, not 0.3 s
    // Set after a module took a new address: the search dialog opens with it as its start, once.
    QString nextSearchStart;
    // What the last search listed, address and model code as read, kept up to date when the address
    // dialog moves a module: a new address already taken is asked about first.
    struct Found {
        int address = 0;
        QString modelCode;
    };
    QList<Found> found;
    // The end address the search dialog proposes (the demo bus proposes its highest address).
    QString proposedSearchEnd = QStringLiteral("250");

    // Told when a command has used up the selection (the main window takes the row's highlight away).
    std::function<void()> onConsumed;

    // A command used the selection: the user clicks a row again before the next one.
    void consume() {
        selectedRow = 0;
        if (onConsumed) onConsumed();
    }

    // Start register of the identity block for the current options.
    int identityStart() const { return batterySearch ? 0x0203 : extendedSearch ? 0x00F0 : 0x0050; }
    // Start of the writable configuration block (address dialog, range write).
    int configStart() const { return extendedSearch ? 0x00F0 : 0x0050; }
    // The address as the request's first byte ("5" gives 5).
    quint8 addressByte() const { return static_cast<quint8>(address.trimmed().toInt() & 0xFF); }

    static SelectedModule& instance() {
        static SelectedModule s;
        return s;
    }
};

} // namespace qd
