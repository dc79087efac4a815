#pragma once
#include "shell/BusScanner.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace qd {

class SerialLink;
struct SelectedModule;

// Scan window: probes the address range of SelectedModule and reports every module found. The main
// window stays disabled while it is open.
class frmSearching : public QWidget {
    Q_OBJECT
public:
    frmSearching(SerialLink& link, SelectedModule& selected, QWidget* mainWindow);

    // Shows the window and starts the scan; false when the port could not be opened (the error has
    // been shown and the window closed).
    bool begin();
    BusScanner& scanner() { return *scanner_; }

signals:
    void moduleFound(const qd::ScanHit& hit);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Command1_Click();
    void found(const ScanHit& hit);
    void finished(bool anyFound);

    SerialLink& link_;
    SelectedModule& selected_;
    QPointer<QWidget> main_;
    BusScanner* scanner_;
    QLabel* Label3_;
    QLabel* Label4_;
    QProgressBar* progress_;
    int first_;
    int found_ = 0;
};

} // namespace qd
