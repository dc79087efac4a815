/*
 * Search dialog that collects an address range, model options and quick-search settings. On a
 * valid OK it stores them in the shared SelectedModule and emits scanRequested so the owner can
 * run the scan. Opening it disables the main window, and closeEvent re-enables it on every close,
 * whether by OK, Cancel or the window frame. The captions, including the port and baud values,
 * emit settingsRequested when clicked. The battery and power-module boxes write SelectedModule as
 * soon as they are toggled, while the range and the quick-search choice are written only on OK.
 */
#include "shell/frmSearch.h"

#include "core/Placement.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/SerialLink.h"
#include "shell/BusScanner.h"
#include "shell/ClickLabel.h"
#include "shell/TypedNumber.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qd {

// This is a top-level window with no parent. The main window is held only to disable and re-enable
// it, and it may be null.
frmSearch::frmSearch(SerialLink& link, SelectedModule& selected, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Dialog), link_(link), selected_(selected), main_(mainWindow) {
    setObjectName(QStringLiteral("frmSearch"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("搜索"));

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto* Label1 = new QLabel(
        QStringLiteral("搜索联网的模块,如果要改变串口和波特率,按取消键返回测试程序窗口，进行重新设置! "
                       "如果是多功能功率型产品注意选取下例复选框中的型号。"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    (new QVBoxLayout(frame))->addWidget(Label1);

    auto caption = [this](const QString& name, const QString& text) {
        auto* l = new ClickLabel(text);
        l->setObjectName(name);
        connect(l, &ClickLabel::clicked, this, &frmSearch::settingsRequested);
        return l;
    };
    auto* rangeCaption = caption(QStringLiteral("Label2(5)"), QStringLiteral("搜索地址范围从"));
    auto* portCaption = caption(QStringLiteral("Label2(0)"), QStringLiteral("串  口："));
    // The port and baud captions start empty and are filled by setPortAndBaud from the link.
    port_ = caption(QStringLiteral("Label2(2)"), QString());
    auto* baudCaption = caption(QStringLiteral("Label2(1)"), QStringLiteral("波特率："));
    baud_ = caption(QStringLiteral("Label2(3)"), QString());

    Text2_ = new QLineEdit(QStringLiteral("0"));
    Text2_->setObjectName(QStringLiteral("Text2"));
    // The end field starts from proposedSearchEnd; the start field starts at 0 unless
    // frmSearch_Load replaces it.
    Text1_ = new QLineEdit(selected_.proposedSearchEnd);
    Text1_->setObjectName(QStringLiteral("Text1"));
    auto* Label3 = new QLabel(QStringLiteral("到"));
    Label3->setObjectName(QStringLiteral("Label3"));

    dianchi_ = new QCheckBox(QStringLiteral("BT系列电池巡检模块"));
    dianchi_->setObjectName(QStringLiteral("dianchi"));
    CheckUP_ = new QCheckBox(QStringLiteral("MQ46G、PM、MH、PG系列多功能功率模块"));
    CheckUP_->setObjectName(QStringLiteral("CheckUP"));
    connect(dianchi_, &QCheckBox::toggled, this, &frmSearch::dianchi_Click);
    // This takes effect in SelectedModule at once, even if the dialog is then cancelled.
    connect(CheckUP_, &QCheckBox::toggled, this, [this](bool on) { selected_.extendedSearch = on ? 1 : 0; });

    // The quick search, off unless ticked: it trusts every module to answer within its line time and
    // an allowance, which a slow module may not.
    const QString quickTip = QStringLiteral(
        "快速搜索：无应答的地址只等待请求和应答在线路上的时间加上应答余量（默认50 ms），"
        "不再每个地址等待0.3秒，地址之间也不再间隔100 ms；9600波特率下1到255约需20秒。\n"
        "若某个模块普通搜索能找到而快速搜索找不到，说明它的应答比余量慢（例如设置了应答延时），"
        "请加大应答余量，或改用普通搜索。应答余量保存在本用户的设置中。");
    CheckQuick_ = new QCheckBox(QStringLiteral("快速搜索"));
    CheckQuick_->setObjectName(QStringLiteral("CheckQuick"));
    CheckQuick_->setToolTip(quickTip);
    auto* turnaroundCaption = new QLabel(QStringLiteral("应答余量"));
    turnaroundCaption->setToolTip(quickTip);
    SpinTurnaround_ = new QSpinBox;
    SpinTurnaround_->setObjectName(QStringLiteral("SpinTurnaround"));
    // The allowance is bounded by BusScanner's limits and starts from the saved per-user value.
    SpinTurnaround_->setRange(BusScanner::kMinTurnaroundMs, BusScanner::kMaxTurnaroundMs);
    SpinTurnaround_->setSuffix(QStringLiteral(" ms"));
    SpinTurnaround_->setValue(BusScanner::savedTurnaroundMs());
    SpinTurnaround_->setToolTip(quickTip);
    SpinTurnaround_->setEnabled(false);
    // The allowance can be edited only while quick search is ticked, and it starts disabled to
    // match the unticked box.
    connect(CheckQuick_, &QCheckBox::toggled, SpinTurnaround_, &QWidget::setEnabled);
    auto* quick = new QHBoxLayout;
    quick->addWidget(CheckQuick_);
    quick->addSpacing(12);
    quick->addWidget(turnaroundCaption);
    quick->addWidget(SpinTurnaround_);
    quick->addStretch();

    auto* Label5 = new QLabel(QStringLiteral("根据产品型号进行勾选，没显示默认不勾选"));
    Label5->setObjectName(QStringLiteral("Label5"));
    auto* Label4 = new QLabel(QStringLiteral("请先选择电脑上正确的COM口，否则会报错！"));
    Label4->setObjectName(QStringLiteral("Label4"));

    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &frmSearch::OK_Click);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);

    auto* line = new QGridLayout;
    line->addWidget(portCaption, 0, 0);
    line->addWidget(port_, 0, 1);
    line->addWidget(baudCaption, 0, 2);
    line->addWidget(baud_, 0, 3);
    auto* range = new QHBoxLayout;
    range->addWidget(rangeCaption);
    range->addWidget(Text2_);
    range->addWidget(Label3);
    range->addWidget(Text1_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(frame);
    column->addLayout(line);
    column->addLayout(range);
    column->addWidget(dianchi_);
    column->addWidget(CheckUP_);
    column->addLayout(quick);
    column->addWidget(Label5);
    column->addWidget(Label4);
    column->addLayout(buttons);

    frmSearch_Load();
}

// This drops the ",p,d,s" tail: 6 characters, or 8 when the text holds "1.5". Example:
// "9600,n,8,1.5" has 12 characters, so the first 4, "9600", remain. qMax keeps a short text from
// giving a negative count.
QString frmSearch::baudOf(const QString& settings) {
    return settings.left(
        qMax<qsizetype>(0, settings.size() - (settings.contains(QLatin1String("1.5")) ? 8 : 6)));
}

void frmSearch::frmSearch_Load() {
    adjustSize();
    centreOnScreen(this);
    // The main window stays disabled until closeEvent, so it takes no input while this dialog is
    // open.
    if (main_) main_->setEnabled(false);
    setPortAndBaud(link_.portText(), baudOf(link_.settings()));
    // Ticking the battery box also puts its usual start address in the start field.
    if (selected_.extendedSearch == 1) CheckUP_->setChecked(true);
    // setChecked fires toggled, so this restore goes through dianchi_Click, which writes
    // batterySearch again.
    if (selected_.batterySearch == 1) dianchi_->setChecked(true);
    // Ticking the box also enables the allowance box through its toggled connection.
    if (selected_.quickSearch == 1) CheckQuick_->setChecked(true);
    // A module just moved to a new address: the search begins there.
    if (!selected_.nextSearchStart.isEmpty()) {
        // This is applied after the checkbox restore so that it wins over the 110 a ticked battery
        // box writes. It is cleared so it serves one opening only.
        Text2_->setText(selected_.nextSearchStart);
        selected_.nextSearchStart.clear();
    }
}

void frmSearch::setPortAndBaud(const QString& port, const QString& baud) {
    port_->setText(port);
    baud_->setText(baud);
}

// Unticking the box leaves the start field as it is.
void frmSearch::dianchi_Click(bool checked) {
    selected_.batterySearch = checked ? 1 : 0;
    if (checked) Text2_->setText(QStringLiteral("110"));
}

void frmSearch::OK_Click() {
    // The address is one byte and the scan runs until it passes the end. An empty or "abc" box is
    // refused rather than read as address 0.
    const auto end = wholeNumber(Text1_->text(), 0, 255);
    const auto start = wholeNumber(Text2_->text(), 0, 255);
    // Example: start 10 with end 5 is refused, while a start equal to the end is accepted.
    if (!start || !end || *start > *end) {
        inform(this, QStringLiteral("搜索地址范围应为0到255之间的整数，且起始地址不能大于结束地址！"),
               QStringLiteral("提示"), Prompts::Icon::Warning);
        return;
    }
    // The values are stored as decimal text of the parsed numbers, not as the box text.
    selected_.searchEnd = QString::number(*end);
    selected_.searchStart = QString::number(*start);
    // Unlike the battery and power-module boxes, the quick flag and the allowance are kept only on
    // a valid OK.
    selected_.quickSearch = CheckQuick_->isChecked() ? 1 : 0;
    // The allowance is written only when it differs from the saved value, so otherwise the store
    // is left untouched.
    if (SpinTurnaround_->value() != BusScanner::savedTurnaroundMs())
        BusScanner::saveTurnaroundMs(SpinTurnaround_->value());
    // Closing first re-enables the main window through closeEvent before scanRequested reaches the
    // owner.
    close();
    emit scanRequested();
}

void frmSearch::closeEvent(QCloseEvent* e) {
    // This runs for every close, including Cancel and the window frame, so the main window is
    // re-enabled however the dialog ends.
    if (main_) main_->setEnabled(true);
    QWidget::closeEvent(e);
}

} // namespace qd
