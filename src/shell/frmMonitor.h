#pragma once
#include "shell/TrafficModel.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qd {

// "通讯监视": every frame of the tool as it passes the traffic tap, beside any panel. Listens only while
// it is open.
class frmMonitor : public QWidget {
    Q_OBJECT
public:
    explicit frmMonitor(int capacity = TrafficModel::kCapacity, QWidget* parent = nullptr);
    ~frmMonitor() override;

    TrafficModel* model() const { return model_; }
    QTableView* table() const { return GrdFrames_; }

    // The rows shown, as CSV (UTF-8 with a byte-order mark, so a spreadsheet reads the Chinese texts) or
    // as one text line each. False when the file cannot be written.
    bool saveCsv(const QString& path) const;
    bool saveText(const QString& path) const;
    // One shown row as a text line.
    QString textLine(int row) const;

    void CmdPause_Click();
    void CmdClear_Click();
    void CmdSaveCsv_Click();
    void CmdSaveText_Click();

private:
    void applyAddress();
    void applySource();
    void applyOutcome();
    void fillSources();
    void showCount();
    void afterRefresh();
    void saveAs(const QString& title, const QString& suffix, const QString& filter,
                const std::function<bool(const QString&)>& save);

    TrafficModel* model_;
    int listener_ = 0;
    QLineEdit* TxtAddress_;
    QComboBox* CboSource_;
    QComboBox* CboOutcome_;
    QCheckBox* CheFollow_;
    QPushButton* CmdPause_;
    QLabel* LabCount_;
    QTableView* GrdFrames_;
};

} // namespace qd
