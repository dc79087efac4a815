#pragma once
#include <QWidget>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qd {

class SerialLink;
struct SelectedModule;

// General settings of the selected module: model code, ranges, response time, wiring mode, zero
// suppression, wireless upload and version. It leaves the main window enabled and stays open across
// commands until "退出". Its commands, and the reads that fill it once it is shown, run when the port is
// free (WindowLife::submit); a close during their wait ends the wait, and the dialog is deleted once
// the command has returned.
class frmOptions : public QWidget {
    Q_OBJECT
public:
    frmOptions(SerialLink& link, SelectedModule& selected);

    // The opening reads have run (whatever the module answered).
    bool settingsRead() const { return settingsRead_; }

    // The commands themselves; a click submits them.
    void Command1_Click(); // model code
    void Command2_Click(); // ranges
    void Command3_Click(); // response time
    void Command4_Click(); // wiring mode
    void Command5_Click(); // zero suppression
    void Command6_Click(); // upload interval
    void Command7_Click(); // upload count
    void Command8_Click(); // read version
    void Command9_Click(); // read response time
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void frmOptions_Load();
    // The module's current settings into the boxes.
    void readSettings();
    QByteArray address() const;
    int reg(int normal, int extended) const;
    // Sends a write and reports the outcome; `okText` is the success message.
    void write(const QByteArray& request, int expected, double seconds,
               const QString& okText = QStringLiteral("模块配置成功!"));

    SerialLink& link_;
    SelectedModule& selected_;
    // The module the dialog was opened for: the main window stays usable, and clicking another row
    // must not redirect these writes.
    quint8 target_;

    QLineEdit* Text1_;
    QLineEdit* Text2_;
    QLineEdit* Text3_;
    QLineEdit* Text4_;
    QLineEdit* Text5_;
    QLineEdit* Text6_;
    QPushButton* Command1_;
    QRadioButton* Option1_[7];
    QButtonGroup* response_;
    QLabel* Label7_;
    QRadioButton* Option2_;
    QRadioButton* Option3_;
    QGroupBox* wiring_;
    QGroupBox* upload_;
    QLabel* version_;
    bool readsStarted_ = false;
    bool settingsRead_ = false;
};

} // namespace qd
