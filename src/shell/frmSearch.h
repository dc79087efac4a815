#pragma once
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qd {

class ClickLabel;
class SerialLink;
struct SelectedModule;

// Search dialog: address range and search options. The main window stays disabled while it is open.
class frmSearch : public QWidget {
    Q_OBJECT
public:
    frmSearch(SerialLink& link, SelectedModule& selected, QWidget* mainWindow);

    // The port and speed shown after the serial settings changed.
    // The port number, or host:port of a network server.
    void setPortAndBaud(const QString& port, const QString& baud);
    // The speed part of a settings text ("9600,n,8,1" -> "9600").
    static QString baudOf(const QString& settings);

signals:
    void settingsRequested(); // a caption label was clicked
    void scanRequested();     // OK with valid bounds; the bounds are in SelectedModule

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void frmSearch_Load();
    void OK_Click();
    void dianchi_Click(bool checked);

    SerialLink& link_;
    SelectedModule& selected_;
    QPointer<QWidget> main_;
    QLineEdit* Text1_;
    QLineEdit* Text2_;
    ClickLabel* port_;
    ClickLabel* baud_;
    QCheckBox* dianchi_;
    QCheckBox* CheckUP_;
    QCheckBox* CheckQuick_;
    QSpinBox* SpinTurnaround_;
};

} // namespace qd
