#pragma once
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qd {

class SerialLink;
class UpDown;
struct SelectedModule;

// Address, baud and parity of the selected module. The main window stays disabled while it is open;
// every command ends by closing it. Its commands run when the port is free (WindowLife::submit), and a
// close during their wait ends the wait; the dialog is deleted once the command has returned.
class frmConfig : public QWidget {
    Q_OBJECT
public:
    frmConfig(SerialLink& link, SelectedModule& selected, QWidget* mainWindow);

    // The baud list of both frames; a module's baud code is the entry's index, so the repeated
    // rates are deliberate.
    static QStringList baudList();
    // "AH1001" -> "AH-1001".
    static QString moduleName(const QString& model);

    // The commands themselves; a click submits them.
    void Command1_Click(); // branch command: new address and baud code
    void Command2_Click(); // 取消
    void Command4_Click(); // broadcast 取消
    void Command5_Click(); // parity
    void Command6_Click(); // 退出

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void frmConfig_Load();
    void Text1_Change();
    // False when `address` belongs to another module of the last search and the user keeps it.
    bool addressTakenAsked(int address);

    SerialLink& link_;
    SelectedModule& selected_;
    QPointer<QWidget> main_;
    quint8 target_ = 0; // the module's address when the dialog opened

    QLabel* Label2_;
    QLineEdit* Text1_;
    UpDown* UpDown1_;
    QComboBox* Cbospeed1_;
    QRadioButton* Option1_[4];
    QButtonGroup* parity_;
    QGroupBox* broadcast_;
    QLineEdit* Text2_;
    QComboBox* Cbospeed2_;
};

} // namespace qd
