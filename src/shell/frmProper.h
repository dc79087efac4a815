#pragma once
#include <QString>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;

namespace qd {

class SerialLink;

// Serial settings dialog: port number, line settings and flow control of the one link. Not modal;
// it leaves the main window alone. After a successful OK it reports the port and speed so that the
// owner can show the search dialog.
class frmProper : public QWidget {
    Q_OBJECT
public:
    explicit frmProper(SerialLink& link, QWidget* parent = nullptr);

    // The settings text cut the way the dialog shows it: fixed positions from the end, two more
    // characters when the stop bits are "1.5".
    struct Fields {
        QString speed;
        QChar parity;
        QString dataBits;
        QString stopBits;
    };
    static Fields split(const QString& settings);
    // 0 n, 1 o, 2 e, 3 m, 4 s; -1 for anything else.
    static int parityCode(QChar letter);

    // The per-user store the dialog writes (application "QD", group "Properties").
    static std::unique_ptr<QSettings> openStore();
    // The last network server used (application "QD", group "Network"): offered, never applied at start.
    static std::unique_ptr<QSettings> openNetworkStore();

signals:
    void accepted(int port, const QString& baudText);

private:
    void frmProper_Load();
    void cmdOK_Click();
    void cboPort_Click();
    void cboConnection_Click();
    bool applyConnection();
    void warn(const QString& text);

    SerialLink& link_;
    QComboBox* cboPort_;
    QLabel* device_;
    QComboBox* cboSpeed_;
    QComboBox* cboDataBits_;
    QComboBox* cboParity_;
    QComboBox* cboStopBits_;
    QButtonGroup* optFlow_;
    QComboBox* cboConnection_;
    QLineEdit* txtHost_;
    QLineEdit* txtNetPort_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    int chosenFlow_ = 0;
    bool echo_ = false; // no control sets it
};

} // namespace qd
