#pragma once
#include "core/CalibrationRecord.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace qd {

// "校准记录": the records of the record file, filtered by address, model code and date range, and the
// filtered rows exported as CSV. Records written while it is open join the list.
class frmCalRecord : public QWidget {
    Q_OBJECT
public:
    explicit frmCalRecord(CalibrationRecord& record, QWidget* parent = nullptr);

    // The file read again.
    void reload();
    // The rows that pass the filters, oldest first.
    const QList<CalibrationEntry>& shown() const { return shown_; }
    QTableWidget* table() const { return LstRecord_; }
    // The shown rows as CSV (UTF-8 with a byte-order mark); false when the file cannot be written.
    bool exportCsv(const QString& path) const;

    void CmdExport_Click();

private:
    void applyFilters();
    bool passes(const CalibrationEntry& e) const;
    void fillModels();
    static QStringList cells(const CalibrationEntry& e);

    QPointer<CalibrationRecord> record_;
    QList<CalibrationEntry> all_;
    QList<CalibrationEntry> shown_;
    QLineEdit* TxtAddress_;
    QComboBox* CboModel_;
    QDateEdit* DateFrom_;
    QDateEdit* DateTo_;
    QLabel* LabCount_;
    QTableWidget* LstRecord_;
};

} // namespace qd
