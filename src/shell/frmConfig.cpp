/*
 * Sets the address and baud rate, or the parity, of the module chosen in the main window. The
 * constructor lays out the three groups and frmConfig_Load fills them from the shared
 * SelectedModule and the link, then hides the broadcast group. The two OK buttons that talk to the
 * port hand their work to WindowLife::submit, which runs Command1_Click or Command5_Click once the
 * port is free; each builds a Modbus write-multiple-registers request (function 0x10) to the
 * module's configuration registers, exchanges it through an ExchangeScope, reports the result and
 * closes. closeEvent is the common exit: it consumes the selection, enables the main window again
 * and ends any wait still running.
 */
#include "shell/frmConfig.h"

#include "core/CalibrationRecord.h"
#include "core/Format.h"
#include "core/Placement.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/ExchangeScope.h"
#include "link/LinkState.h"
#include "link/SerialLink.h"
#include "shell/BusScanner.h"
#include "shell/DialogReply.h"
#include "shell/TypedNumber.h"
#include "shell/UpDown.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/Named.h"

namespace qd {
namespace {

// Shown both as the warning on OK and as the tooltip of a refused address.
const QString kAddressRange = QStringLiteral("请输入0到254之间的地址！");

// Keeps the low eight bits of each value, so passing start >> 8 and start gives the high and low
// bytes: start 0x0123 becomes 0x01 and then 0x23.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v & 0xFF));
    return b;
}

} // namespace

// The position in this list, not the rate shown, is what Command1_Click sends as the baud code;
// some rates appear twice, at different positions.
QStringList frmConfig::baudList() {
    return {QStringLiteral("115200"), QStringLiteral("9600"),  QStringLiteral("19200"),
            QStringLiteral("38400"),  QStringLiteral("2400"),  QStringLiteral("4800"),
            QStringLiteral("9600"),   QStringLiteral("19200"), QStringLiteral("38400"),
            QStringLiteral("57600")};
}

// First two characters, a dash, then the last four: "AB123456" gives "AB-3456"; a code shorter
// than six characters repeats some of them, as "ABC" gives "AB-ABC".
QString frmConfig::moduleName(const QString& model) {
    return model.left(2) + QLatin1Char('-') + model.right(4);
}

// No parent, so the frmComm that disables itself before creating it does not disable this dialog
// too; main_ is kept to enable it again on close.
frmConfig::frmConfig(SerialLink& link, SelectedModule& selected, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Dialog), link_(link), selected_(selected), main_(mainWindow) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("地址设置"));

    // Branch command: new address and baud of the selected module.
    auto* branch = new QGroupBox(QStringLiteral("支路命令"));
    branch->setObjectName(QStringLiteral("Frame1"));
    Label2_ = named<QLabel>(QStringLiteral("Label2"), QString());
    Text1_ = new QLineEdit(QStringLiteral("1"));
    Text1_->setObjectName(QStringLiteral("Text1"));
    // The arrows step from 1 to 254; typed text is checked on its own, against 0 to 254, by
    // Text1_Change and Command1_Click.
    UpDown1_ = new UpDown(Text1_, 1, 254);
    UpDown1_->setObjectName(QStringLiteral("UpDown1"));
    Cbospeed1_ = new QComboBox;
    Cbospeed1_->setObjectName(QStringLiteral("Cbospeed1"));
    auto* Command1 = named<QPushButton>(QStringLiteral("Command1"), QStringLiteral("确定"));
    auto* Command2 = named<QPushButton>(QStringLiteral("Command2"), QStringLiteral("取消"));
    auto* address = new QHBoxLayout;
    address->setSpacing(0);
    address->addWidget(Text1_);
    address->addWidget(UpDown1_);
    auto* grid = new QGridLayout(branch);
    grid->addWidget(named<QLabel>(QStringLiteral("Label1(1)"), QStringLiteral("模块：")), 0, 0);
    grid->addWidget(Label2_, 0, 1);
    grid->addWidget(named<QLabel>(QStringLiteral("Label1(2)"), QStringLiteral("地址[十进制]：")), 1, 0);
    grid->addLayout(address, 1, 1);
    grid->addWidget(named<QLabel>(QStringLiteral("Label1(3)"), QStringLiteral("波特率：")), 2, 0);
    grid->addWidget(Cbospeed1_, 2, 1);
    auto* branchButtons = new QHBoxLayout;
    branchButtons->addStretch();
    branchButtons->addWidget(Command1);
    branchButtons->addWidget(Command2);
    grid->addLayout(branchButtons, 3, 0, 1, 2);

    // Parity.
    auto* parityFrame = new QGroupBox(QStringLiteral("奇偶校验设置"));
    parityFrame->setObjectName(QStringLiteral("Frame2"));
    // Button ids equal the option index, which is also the parity code read from LinkState and
    // written to the module.
    parity_ = new QButtonGroup(this);
    const QString parityCaptions[4] = {QStringLiteral("无校验"), QStringLiteral("奇校验"),
                                       QStringLiteral("偶校验"), QStringLiteral("2位停止位")};
    auto* parityRow = new QHBoxLayout(parityFrame);
    for (int i = 0; i < 4; ++i) {
        Option1_[i] = new QRadioButton(parityCaptions[i]);
        Option1_[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        parity_->addButton(Option1_[i], i);
        parityRow->addWidget(Option1_[i]);
    }
    auto* Command5 = named<QPushButton>(QStringLiteral("Command5"), QStringLiteral("确定"));
    parityRow->addStretch();
    parityRow->addWidget(Command5);

    // Broadcast to address 250: never offered, since the dialog always has a module to talk to.
    broadcast_ = new QGroupBox(QStringLiteral("广播命令"));
    broadcast_->setObjectName(QStringLiteral("Frame3"));
    Text2_ = new QLineEdit(QStringLiteral("1"));
    Text2_->setObjectName(QStringLiteral("Text2"));
    auto* UpDown2 = new UpDown(Text2_, 1, 254);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    Cbospeed2_ = new QComboBox;
    Cbospeed2_->setObjectName(QStringLiteral("Cbospeed2"));
    auto* Command3 = named<QPushButton>(QStringLiteral("Command3"), QStringLiteral("确定"));
    auto* Command4 = named<QPushButton>(QStringLiteral("Command4"), QStringLiteral("取消"));
    auto* bgrid = new QGridLayout(broadcast_);
    bgrid->addWidget(named<QLabel>(QStringLiteral("Label1(0)"), QStringLiteral("模块：")), 0, 0);
    bgrid->addWidget(named<QLabel>(QStringLiteral("Label4"), QString()), 0, 1);
    bgrid->addWidget(named<QLabel>(QStringLiteral("Label3(1)"), QStringLiteral("地址[十进制]：")), 1, 0);
    auto* baddress = new QHBoxLayout;
    baddress->setSpacing(0);
    baddress->addWidget(Text2_);
    baddress->addWidget(UpDown2);
    bgrid->addLayout(baddress, 1, 1);
    bgrid->addWidget(named<QLabel>(QStringLiteral("Label3(2)"), QStringLiteral("波特率：")), 2, 0);
    bgrid->addWidget(Cbospeed2_, 2, 1);
    auto* bbuttons = new QHBoxLayout;
    bbuttons->addStretch();
    bbuttons->addWidget(Command3);
    bbuttons->addWidget(Command4);
    bgrid->addLayout(bbuttons, 3, 0, 1, 2);

    auto* Command6 = named<QPushButton>(QStringLiteral("Command6"), QStringLiteral("退出"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Command6);

    auto* column = new QVBoxLayout(this);
    column->addWidget(branch);
    column->addWidget(parityFrame);
    column->addWidget(broadcast_);
    column->addLayout(bottom);

    // Each edit restyles the box at once; the value itself is only read when OK is pressed.
    connect(Text1_, &QLineEdit::textChanged, this, &frmConfig::Text1_Change);
    // The commands that talk to the port wait for it to be free; the dialog outlives them.
    connect(Command1, &QPushButton::clicked, this, [this] {
        // The click only queues the work; Command1_Click may run later, when the port is free, so
        // it reads the fields as they are then.
        WindowLife::of(this).submit(link_, QStringLiteral("Command1"), [this] { Command1_Click(); });
    });
    // Both cancel buttons and the exit button only close; closeEvent does the cleanup for all of
    // them.
    connect(Command2, &QPushButton::clicked, this, &frmConfig::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &frmConfig::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, [this] {
        WindowLife::of(this).submit(link_, QStringLiteral("Command5"), [this] { Command5_Click(); });
    });
    connect(Command6, &QPushButton::clicked, this, &frmConfig::Command6_Click);

    // Runs last, since it fills and sizes widgets the layout above created.
    frmConfig_Load();
}

void frmConfig::frmConfig_Load() {
    Label2_->setText(moduleName(selected_.modelCode));
    Text1_->setText(selected_.address);
    Text2_->setText(selected_.address);
    // The module's current address, taken once: every write goes to it, whatever Text1 holds
    // later.
    target_ = selected_.addressByte();

    Cbospeed1_->addItems(baudList());
    Cbospeed2_->addItems(baudList());
    // The first entry with the link's rate; a rate the list lacks leaves nothing chosen.
    Cbospeed1_->setCurrentIndex(Cbospeed1_->findText(QString::number(link_.line().baud)));
    // The broadcast rate starts at 9600 whatever the link uses.
    Cbospeed2_->setCurrentIndex(Cbospeed2_->findText(QStringLiteral("9600")));

    // Space parity (code 4) has no option here: nothing is ticked.
    const int code = LinkState::instance().parityCode;
    // A code outside 0 to 3 leaves the group unchecked, so Command5_Click asks for a choice before
    // sending anything.
    if (code >= 0 && code < 4) Option1_[code]->setChecked(true);

    broadcast_->setEnabled(false);
    broadcast_->hide();
    CommandTrail::of(this).watch(this, selected_.modelCode);
    adjustSize();
    centreOnScreen(this);
}

void frmConfig::Text1_Change() {
    // A number the box cannot take stays as typed and is marked; it is never turned into another
    // address, which could belong to a module already on the bus.
    const bool refused = !wholeNumber(Text1_->text(), 0, 254);
    // The style, tooltip and property change only when the state flips, not on every keystroke.
    if (Text1_->property("refused").toBool() == refused) return;
    Text1_->setProperty("refused", refused);
    Text1_->setStyleSheet(
        refused ? QStringLiteral("QLineEdit { border: 2px solid #d00000; background: #ffe8e8; }")
                : QString());
    Text1_->setToolTip(refused ? kAddressRange : QString());
}

// True means go ahead. The module's own address passes without a question; an address held by a
// module in the found list asks, with the first such module named, and Cancel gives false; an
// address not in the list passes.
bool frmConfig::addressTakenAsked(int address) {
    if (address == target_) return true;
    for (const SelectedModule::Found& other : selected_.found) {
        if (other.address != address) continue;
        // Both modules by name: the one that has the address, and in the title the one to be moved.
        return Prompts::current().message(this,
                                          QStringLiteral("地址%1已被%2使用，仍要修改吗？")
                                              .arg(address)
                                              .arg(ScanHit::shownModel(other.modelCode)),
                                          QStringLiteral("地址设置 — 地址%1 %2")
                                              .arg(target_)
                                              .arg(ScanHit::shownModel(selected_.modelCode)),
                                          Prompts::Icon::Warning,
                                          Prompts::Buttons::OkCancelDefaultCancel) == Prompts::Answer::Ok;
    }
    return true;
}

void frmConfig::Command1_Click() {
    // Address, rate and a clash are all checked before the selection is consumed or anything is
    // sent; each refusal returns with the dialog still open.
    const auto address = wholeNumber(Text1_->text(), 0, 254);
    if (!address) {
        inform(this, kAddressRange, QStringLiteral("提示"));
        return;
    }
    // The list position is the code sent; it is -1 when the link's rate was not in the list and
    // nothing has been picked since.
    const int code = Cbospeed1_->currentIndex();
    if (code < 0) {
        inform(this, QStringLiteral("请选择波特率！"), QStringLiteral("提示"));
        return;
    }
    if (!addressTakenAsked(*address)) return;
    selected_.consume();
    CommandTrail::of(this).note(QStringLiteral("Text1"), Text1_->text());
    CommandTrail::of(this).note(QStringLiteral("Cbospeed1"), Cbospeed1_->currentText());
    // Two registers, four data bytes: the new address, then the baud code. With target 5, start
    // 0x0100, new address 7 and code 1, the request is 05 10 01 00 00 02 04 00 07 00 01.
    const int start = selected_.configStart();
    ExchangeScope scope(this, link_);
    const Reply reply =
        scope.exchange(bytes({target_, 0x10, start >> 8, start, 0, 2, 4, 0, *address, 0, code}),
                       {.expect = 8, .accept = Accept::AtLeast});
    // An aborted exchange returns without closing, as the closing that ended the wait is already
    // under way.
    if (reply.outcome == Outcome::Aborted) return;
    // A request that never went out has been reported, and the module keeps its address.
    if (reachedModule(this, link_, reply)) {
        // Fewer than eight bytes counts as failure; the module is taken to keep its old address
        // and the selection is left unchanged.
        if (reply.size() >= 8) {
            // Only now does the module live at the new address.
            selected_.address = QString::number(*address);
            selected_.nextSearchStart = selected_.address;
            // Only the first entry with the old address and the same model moves, so a later clash
            // check sees this module at its new address.
            for (SelectedModule::Found& f : selected_.found)
                if (f.address == target_ && f.modelCode == selected_.modelCode) {
                    f.address = *address;
                    break;
                }
            inform(this, QStringLiteral("模块配置成功!"), QStringLiteral("成功!"));
        } else {
            inform(this, QStringLiteral("模块配置失败!"), QStringLiteral("失败!"), Prompts::Icon::Critical);
        }
    }
    // Closes after any reply that was not aborted, success or failure.
    close();
}

void frmConfig::Command5_Click() {
    // -1 when no option is checked.
    const int code = parity_->checkedId();
    if (code < 0) {
        inform(this, QStringLiteral("请选择校验方式！"), QStringLiteral("提示"));
        return;
    }
    selected_.consume();
    // The register two past the configuration start, after the address and baud registers; one
    // register, two data bytes.
    const int reg = selected_.configStart() + 2;
    ExchangeScope scope(this, link_);
    const Reply reply = scope.exchange(bytes({target_, 0x10, reg >> 8, reg, 0, 1, 2, 0, code}),
                                       {.expect = 8, .timeout = 0.5, .accept = Accept::AtLeast});
    if (reply.outcome == Outcome::Aborted) return;
    if (reachedModule(this, link_, reply)) {
        // A parity change keeps the module's address, so the selection and the found list are left
        // alone.
        if (reply.size() >= 8)
            inform(this, QStringLiteral("奇偶校验配置成功!"), QStringLiteral("成功!"));
        else
            inform(this, QStringLiteral("奇偶校验配置失败!"), QStringLiteral("失败!"),
                   Prompts::Icon::Critical);
    }
    close();
}

void frmConfig::Command2_Click() {
    close();
}

void frmConfig::Command4_Click() {
    close();
}

void frmConfig::Command6_Click() {
    close();
}

void frmConfig::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    WindowLife& life = WindowLife::of(this);
    // Skipped while WindowLife reports the window as already closing, so a repeated close, such as
    // the one a command makes after its wait, does not run these steps again.
    if (life.closing()) return;
    // Every way out, the title bar included, gives the main window back and consumes the selection.
    selected_.consume();
    // A dialog made without a main window skips this step.
    if (main_) main_->setEnabled(true);
    // A wait of a command ends now, and the dialog goes once that command has returned.
    life.close(link_);
}

} // namespace qd
