#pragma once
#include "shell/BusScanner.h"

#include <QMainWindow>
#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

namespace qd {

class PanelFactory;
class SerialLink;
class frmCalRecord;
class frmConfig;
class frmMonitor;
class frmOptions;
class frmProper;
class frmSearch;
class frmSearching;
struct SelectedModule;

// Main window: owns the serial link, lists the modules found on the bus and opens every other window.
class frmComm : public QMainWindow {
    Q_OBJECT
public:
    // Takes ownership of the link.
    explicit frmComm(SerialLink* link, PanelFactory* factory = nullptr, QWidget* parent = nullptr);
    ~frmComm() override;

    SerialLink& link() { return *link_; }
    QTreeWidget* list() const { return LV_; }
    // Start-up: show the window, then the search dialog over it (which disables it).
    void start();

    // Toolbar and menu handlers.
    void Command1_Click(); // 搜索
    void Command2_Click(); // 通讯参数
    void Command3_Click(); // 配置通讯
    void Command4_Click(); // 测试
    void Command5_Click(); // 参数设置
    void Command6_Click(); // 退出
    void mnuTest_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuMonitor_Click();   // 通讯监视
    void mnuCalRecord_Click(); // 校准记录
    void mnuRecord_Toggled(bool on); // 记录校准操作
    void LV_ItemClick(QTreeWidgetItem* item);

    void showSearch();
    void showSettings();
    void addRow(const ScanHit& hit);

    // The title, with host:port while a network server carries the bus.
    void showConnection();
    static QString title() { return QStringLiteral("QD系列采集器通用测试软件(V25.03.14)-岚峰科仪"); }

signals:
    // "退出": the program ends (main connects this to the application's quit).
    void quitRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void runTest();
    void startScan();
    void layoutColumns();

    SerialLink* link_;
    PanelFactory* factory_;
    SelectedModule& selected_;
    QTreeWidget* LV_;
    QPointer<frmSearch> search_;
    QPointer<frmSearching> searching_;
    QPointer<frmProper> settings_;
    QPointer<frmConfig> config_;
    QList<QPointer<frmOptions>> options_;
    QPointer<QWidget> about_;
    QPointer<QWidget> panel_;
    QPointer<frmMonitor> monitor_;
    QPointer<frmCalRecord> calRecord_;
};

} // namespace qd
