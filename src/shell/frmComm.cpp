#include "shell/frmComm.h"

#include "core/CalibrationRecord.h"
#include "core/ChangeConfirmation.h"
#include "core/Format.h"
#include "core/Placement.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/ExchangeScope.h"
#include "link/SerialLink.h"
#include "panels/framework/TestPanel.h"
#include "shell/ClickLabel.h"
#include "shell/PanelDispatch.h"
#include "shell/PanelFactory.h"
#include "shell/frmCalRecord.h"
#include "shell/frmConfig.h"
#include "shell/frmMonitor.h"
#include "shell/frmOptions.h"
#include "shell/frmProper.h"
#include "shell/frmSearch.h"
#include "shell/frmSearching.h"
#include "shell/frmabout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qd {
namespace {

// A window that talks to the port may be inside a wait of its own: closing it ends the wait, and it is
// deleted once its handler has returned. Any other window goes at once.
void dismiss(QWidget* window) {
    if (!window) return;
    if (WindowLife::of(window).running())
        window->close();
    else
        delete window;
}

struct Column {
    const char* key;
    QString caption;
    double share; // of the list's width
};
const Column kColumns[] = {
    {"Address", QStringLiteral("地址"), 3.0 / 22},      {"Model", QStringLiteral("模块型号"), 1.0 / 7},
    {"HighLimit", QStringLiteral("电压量程"), 1.0 / 7}, {"LowLimit", QStringLiteral("电流量程"), 1.0 / 7},
    {"Format", QStringLiteral("版本"), 1.0 / 7},        {"Alarm", QStringLiteral("Alarm"), 1.0 / 7},
    {"Remark", QStringLiteral("Remark"), 1.0 / 7},
};

} // namespace

frmComm::frmComm(SerialLink* link, PanelFactory* factory, QWidget* parent)
    : QMainWindow(parent), link_(link), factory_(factory ? factory : &PanelFactory::instance()),
      selected_(SelectedModule::instance()) {
    setObjectName(QStringLiteral("frmComm"));
    link_->setParent(this);
    setWindowTitle(title());

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    auto* toolbar = new QHBoxLayout;
    struct Tool {
        const char* caption;
        QStyle::StandardPixmap icon;
        void (frmComm::*handler)();
    };
    const Tool tools[] = {
        {"搜索", QStyle::SP_FileDialogContentsView, &frmComm::Command1_Click},
        {"通讯参数", QStyle::SP_ComputerIcon, &frmComm::Command2_Click},
        {"配置通讯", QStyle::SP_DriveNetIcon, &frmComm::Command3_Click},
        {"测试", QStyle::SP_MediaPlay, &frmComm::Command4_Click},
        {"参数设置", QStyle::SP_FileDialogDetailedView, &frmComm::Command5_Click},
        {"退出", QStyle::SP_DialogCloseButton, &frmComm::Command6_Click},
    };
    for (int i = 0; i < 6; ++i) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("Command%1").arg(i + 1));
        button->setIcon(style()->standardIcon(tools[i].icon));
        button->setIconSize(QSize(24, 24));
        auto* caption = new ClickLabel(QString::fromUtf8(tools[i].caption));
        caption->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        caption->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, tools[i].handler);
        // The caption is part of the tool: a click on it acts like the button.
        connect(caption, &ClickLabel::clicked, button, &QPushButton::click);
        toolbar->addWidget(button);
        toolbar->addWidget(caption);
        toolbar->addSpacing(12);
    }
    toolbar->addStretch();
    column->addLayout(toolbar);

    LV_ = new QTreeWidget;
    LV_->setObjectName(QStringLiteral("LV"));
    LV_->setRootIsDecorated(false);
    LV_->setItemsExpandable(false);
    LV_->setUniformRowHeights(true);
    LV_->setAllColumnsShowFocus(true);
    LV_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV_->setColumnCount(7);
    QStringList captions;
    for (const Column& c : kColumns)
        captions << c.caption;
    LV_->setHeaderLabels(captions);
    for (int i = 0; i < 7; ++i)
        LV_->headerItem()->setData(i, Qt::UserRole, QString::fromLatin1(kColumns[i].key));
    LV_->header()->setStretchLastSection(false);
    connect(LV_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { LV_ItemClick(item); });
    // A double click, or Enter on the current row, selects the row and opens its test panel.
    connect(LV_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        LV_ItemClick(item);
        Command4_Click();
    });
    column->addWidget(LV_, 1);
    setCentralWidget(central);

    auto* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    auto* exit = file->addAction(QStringLiteral("退出(&x)"), this, &frmComm::quitRequested);
    exit->setObjectName(QStringLiteral("mnuExit"));
    auto* config = menuBar()->addMenu(QStringLiteral("配置操作(&C)"));
    config->addAction(QStringLiteral("串口通讯设置(&C)"), this, &frmComm::showSettings)
        ->setObjectName(QStringLiteral("mnuSettings"));
    config->addAction(QStringLiteral("地址设置(&A)"), this, &frmComm::Command3_Click)
        ->setObjectName(QStringLiteral("mnuAddress"));
    config->addAction(QStringLiteral("搜索(&S)"), this, &frmComm::showSearch)
        ->setObjectName(QStringLiteral("mnuSearch"));
    config->addAction(QStringLiteral("测试(&D)"), this, &frmComm::mnuTest_Click)
        ->setObjectName(QStringLiteral("mnuTest"));
    // Tools beside every window: the traffic of the port and the record of what changed a module.
    auto* toolsMenu = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    toolsMenu->setObjectName(QStringLiteral("mnuTools"));
    toolsMenu->addAction(QStringLiteral("通讯监视"), this, &frmComm::mnuMonitor_Click)
        ->setObjectName(QStringLiteral("mnuMonitor"));
    toolsMenu->addAction(QStringLiteral("校准记录"), this, &frmComm::mnuCalRecord_Click)
        ->setObjectName(QStringLiteral("mnuCalRecord"));
    toolsMenu->addSeparator();
    auto* record = toolsMenu->addAction(QStringLiteral("记录校准操作"));
    record->setObjectName(QStringLiteral("mnuRecord"));
    record->setCheckable(true);
    record->setChecked(CalibrationRecord::instance().enabled());
    connect(record, &QAction::toggled, this, &frmComm::mnuRecord_Toggled);
    // Per user, on unless turned off; read again at every clear, so it holds for panels already open.
    auto* confirmChanges = toolsMenu->addAction(QStringLiteral("修改模块前确认"));
    confirmChanges->setObjectName(QStringLiteral("mnuConfirmChanges"));
    confirmChanges->setCheckable(true);
    confirmChanges->setChecked(ChangeConfirmation::enabled());
    connect(confirmChanges, &QAction::toggled, this, [](bool on) { ChangeConfirmation::setEnabled(on); });
    auto* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->addAction(QStringLiteral("使用说明(C)"), this, &frmComm::mnuHelp_Click)
        ->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(QStringLiteral("联系我们(&A)"), this, &frmComm::mnuAbout_Click)
        ->setObjectName(QStringLiteral("mnuAbout"));

    resize(760, 480);
    // No row looks selected once a command has used the selection up.
    selected_.onConsumed = [this] {
        LV_->clearSelection();
        LV_->setCurrentItem(nullptr);
    };
}

frmComm::~frmComm() {
    selected_.onConsumed = nullptr;
    // The other windows have no parent (a disabled main window would disable them too).
    for (QWidget* w : {static_cast<QWidget*>(search_), static_cast<QWidget*>(settings_), about_.data(),
                       static_cast<QWidget*>(monitor_), static_cast<QWidget*>(calRecord_)})
        delete w;
    dismiss(searching_);
    dismiss(config_);
    for (const QPointer<frmOptions>& w : options_)
        dismiss(w);
    // A test panel may be inside a wait right now: closing ends the wait, and the panel deletes itself
    // once its handler has returned.
    if (auto* panel = qobject_cast<TestPanel*>(panel_.data()))
        panel->close();
    else
        delete panel_.data();
}

void frmComm::start() {
    show();
    centreOnScreen(this);
    showSearch();
}

void frmComm::layoutColumns() {
    const int width = LV_->viewport()->width();
    for (int i = 0; i < 7; ++i)
        LV_->setColumnWidth(i, static_cast<int>(width * kColumns[i].share));
}

void frmComm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutColumns();
}

void frmComm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    layoutColumns();
}

void frmComm::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    emit quitRequested();
}

void frmComm::showSearch() {
    if (search_) {
        search_->raise();
        search_->activateWindow();
        return;
    }
    search_ = new frmSearch(*link_, selected_, this);
    connect(search_, &frmSearch::settingsRequested, this, &frmComm::showSettings);
    connect(search_, &frmSearch::scanRequested, this, &frmComm::startScan);
    search_->show();
}

void frmComm::showSettings() {
    if (settings_) {
        settings_->raise();
        settings_->activateWindow();
        return;
    }
    settings_ = new frmProper(*link_);
    connect(settings_, &frmProper::accepted, this, [this](int, const QString& baud) {
        showConnection();
        showSearch();
        search_->setPortAndBaud(link_->portText(), baud);
    });
    settings_->show();
}

void frmComm::showConnection() {
    // A network server in use is named in the title; the serial port leaves it as it is.
    const QString where = link_->portText();
    const bool network = where != QString::number(link_->commPort());
    setWindowTitle(network ? title() + QStringLiteral(" - ") + where : title());
}

void frmComm::startScan() {
    LV_->clear();
    selected_.found.clear();
    auto* scan = new frmSearching(*link_, selected_, this);
    searching_ = scan;
    connect(scan, &frmSearching::moduleFound, this, &frmComm::addRow);
    scan->begin();
}

void frmComm::addRow(const ScanHit& hit) {
    auto* item = new QTreeWidgetItem(LV_);
    item->setText(0, hit.rowText());
    item->setText(1, hit.modelText());
    // The row keeps the code as read: dispatch and the dialogs go by it.
    item->setData(1, Qt::UserRole, hit.model);
    if (!hit.modelReadable())
        item->setToolTip(
            1, QStringLiteral(
                   "型号无法识别：该模块可能需要勾选“MQ46G、PM、MH、PG系列多功能功率模块”后重新搜索"));
    selected_.found.append({hit.address, hit.model});
    item->setText(2, hit.voltageText());
    item->setText(3, hit.currentText());
}

void frmComm::LV_ItemClick(QTreeWidgetItem* item) {
    if (!item) return;
    selected_.selectedRow = LV_->indexOfTopLevelItem(item) + 1;
    selected_.address = fmt::generalNumber(fmt::leadingNumber(item->text(0)));
    const QVariant raw = item->data(1, Qt::UserRole);
    selected_.modelCode = raw.isValid() ? raw.toString() : item->text(1);
    // The panel scales with the ranges of the module it is opened for, not those of the module found
    // last; a row without range numbers (not written by the search) keeps the last-found ones.
    static const QRegularExpression number(QStringLiteral("^\\s*\\d"));
    if (number.match(item->text(2)).hasMatch() && number.match(item->text(3)).hasMatch()) {
        selected_.voltageRange = static_cast<int>(fmt::leadingNumber(item->text(2)));
        selected_.currentRange = static_cast<int>(fmt::leadingNumber(item->text(3)));
    }
}

void frmComm::Command1_Click() {
    showSearch();
    selected_.consume();
}

void frmComm::Command2_Click() {
    showSettings();
}

void frmComm::Command3_Click() {
    if (selected_.selectedRow == 0) return;
    setEnabled(false);
    config_ = new frmConfig(*link_, selected_, this);
    config_->show();
    selected_.consume();
}

void frmComm::Command4_Click() {
    if (selected_.selectedRow == 0) {
        inform(this, QStringLiteral("请确认已搜索到模块并已选中需要测试的模块地址！"),
               QStringLiteral("提示"));
        return;
    }
    runTest();
}

void frmComm::mnuTest_Click() {
    if (selected_.selectedRow == 0) return;
    runTest();
}

void frmComm::runTest() {
    setEnabled(false);
    selected_.consume();
    const QString name = PanelDispatch::panelFor(selected_.modelCode);
    PanelEnv env;
    env.link = link_;
    env.selected = &selected_;
    env.mainWindow = this;
    QWidget* panel = factory_->create(name, env);
    if (!panel) {
        inform(this, QStringLiteral("该型号的测试面板尚未提供：%1").arg(name), QStringLiteral("提示"));
        setEnabled(true);
        return;
    }
    // Several modules' panels, trends and exports are told apart by the module in the title.
    panel->setWindowTitle(QStringLiteral("%1 — 地址%2 %3")
                              .arg(panel->windowTitle(), selected_.address.trimmed(),
                                   ScanHit::shownModel(selected_.modelCode)));
    // A test panel deletes itself once no handler of its own is running; anything else goes on close.
    if (!qobject_cast<TestPanel*>(panel)) panel->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmComm> self(this);
    // The panel enables the main window when it closes; this covers one that forgets.
    connect(panel, &QObject::destroyed, this, [self] {
        if (self) self->setEnabled(true);
    });
    panel_ = panel;
    panel->show();
    centreOnScreen(panel);
}

void frmComm::Command5_Click() {
    if (selected_.selectedRow == 0) {
        inform(this, QStringLiteral("请先选中需要设定的传感器！"), QStringLiteral("提示"));
        return;
    }
    // Each options dialog keeps to the module it was opened for, so several may be open.
    auto* options = new frmOptions(*link_, selected_);
    options_.removeAll(nullptr);
    options_.append(options);
    options->show();
    selected_.consume();
}

void frmComm::Command6_Click() {
    emit quitRequested();
}

void frmComm::mnuHelp_Click() {
    inform(this,
           QStringLiteral("1. 用RS-485转换器把模块接到电脑串口，在“通讯参数”中选择端口和波特率。\n"
                          "2. 点“搜索”，输入地址范围后确定，找到的模块列在表中。\n"
                          "3. 点击表中的一行选中模块，再点“测试”打开该型号的测试面板。\n"
                          "4. 每次测试、配置前都需重新点击选中模块。"),
           QStringLiteral("使用说明"));
}

void frmComm::mnuMonitor_Click() {
    if (monitor_) {
        monitor_->raise();
        monitor_->activateWindow();
        return;
    }
    // No parent: it stays usable while a panel disables the main window.
    monitor_ = new frmMonitor;
    monitor_->setAttribute(Qt::WA_DeleteOnClose);
    monitor_->show();
    centreOnScreen(monitor_);
}

void frmComm::mnuCalRecord_Click() {
    if (calRecord_) {
        calRecord_->raise();
        calRecord_->activateWindow();
        return;
    }
    calRecord_ = new frmCalRecord(CalibrationRecord::instance());
    calRecord_->setAttribute(Qt::WA_DeleteOnClose);
    calRecord_->show();
    centreOnScreen(calRecord_);
}

void frmComm::mnuRecord_Toggled(bool on) {
    CalibrationRecord::instance().setEnabled(on);
    CalibrationRecord::rememberEnabled(on);
}

void frmComm::mnuAbout_Click() {
    if (about_) {
        about_->raise();
        return;
    }
    about_ = new frmabout;
    about_->show();
}

} // namespace qd
