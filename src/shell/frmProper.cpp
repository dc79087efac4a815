/*
 * Serial settings dialog that reads the link's settings text, port number, flow control and
 * network endpoint into its controls, and on OK writes them back to the link in a fixed order. The
 * constructor builds the controls and then calls frmProper_Load, which fills the lists before
 * picking current values and connects the change handlers before forcing each of them once.
 * cmdOK_Click applies the connection, then the port, then the settings text and flow control, and
 * stops at the first refusal with a warning. Only when all of these succeed does it save to the
 * per-user store, close and emit accepted.
 */
#include "shell/frmProper.h"

#include "link/LinkState.h"
#include "core/Placement.h"
#include "core/Prompts.h"
#include "link/Endpoint.h"
#include "link/QtSerialLink.h"
#include "link/SerialLink.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace qd {
namespace {
// Parity entries in list order and the letter each one stands for.
const char kParityLetters[] = {'e', 'o', 'n', 'm', 's'};
} // namespace

frmProper::frmProper(SerialLink& link, QWidget* parent) : QWidget(parent, Qt::Dialog), link_(link) {
    setObjectName(QStringLiteral("frmProper"));
    // Closing deletes the dialog, so a pointer the owner keeps is invalid after any close,
    // including the one a successful OK makes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("串口通讯设置"));

    auto* portFrame = new QGroupBox(QStringLiteral("端口:"));
    cboPort_ = new QComboBox;
    cboPort_->setObjectName(QStringLiteral("cboPort"));
    device_ = new QLabel;
    device_->setObjectName(QStringLiteral("lblDevice"));
    auto* portRow = new QHBoxLayout(portFrame);
    portRow->addWidget(cboPort_);
    portRow->addWidget(device_, 1);

    auto* speedFrame = new QGroupBox(QStringLiteral("波特率:"));
    cboSpeed_ = new QComboBox;
    cboSpeed_->setObjectName(QStringLiteral("cboSpeed"));
    cboSpeed_->setEditable(true);
    (new QHBoxLayout(speedFrame))->addWidget(cboSpeed_);

    auto* lineFrame = new QGroupBox(QStringLiteral("连接参数"));
    cboDataBits_ = new QComboBox;
    cboDataBits_->setObjectName(QStringLiteral("cboDataBits"));
    cboDataBits_->setEditable(true);
    cboParity_ = new QComboBox;
    cboParity_->setObjectName(QStringLiteral("cboParity"));
    cboStopBits_ = new QComboBox;
    cboStopBits_->setObjectName(QStringLiteral("cboStopBits"));
    cboStopBits_->setEditable(true);
    auto* lineGrid = new QGridLayout(lineFrame);
    lineGrid->addWidget(new QLabel(QStringLiteral("数据位:")), 0, 0);
    lineGrid->addWidget(cboDataBits_, 0, 1);
    lineGrid->addWidget(new QLabel(QStringLiteral("奇偶校验:")), 1, 0);
    lineGrid->addWidget(cboParity_, 1, 1);
    lineGrid->addWidget(new QLabel(QStringLiteral("停止位:")), 2, 0);
    lineGrid->addWidget(cboStopBits_, 2, 1);

    auto* flowFrame = new QGroupBox(QStringLiteral("流量控制(&F)"));
    auto* flowColumn = new QVBoxLayout(flowFrame);
    optFlow_ = new QButtonGroup(this);
    const QStringList flows = {QStringLiteral("None"), QStringLiteral("Xon/Xoff"), QStringLiteral("RTS"),
                               QStringLiteral("Xon/RTS")};
    for (int i = 0; i < flows.size(); ++i) {
        auto* opt = new QRadioButton(flows[i]);
        opt->setObjectName(QStringLiteral("optFlow(%1)").arg(i));
        optFlow_->addButton(opt, i);
        flowColumn->addWidget(opt);
    }
    // Only the button turning on records its id; the one turning off also emits idToggled and is
    // ignored, so chosenFlow_ holds the newly checked id.
    connect(optFlow_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) chosenFlow_ = id;
    });

    // The bus may also sit behind a network server; the line settings are then those of its serial side.
    auto* netFrame = new QGroupBox(QStringLiteral("连接方式"));
    cboConnection_ = new QComboBox;
    cboConnection_->setObjectName(QStringLiteral("cboConnection"));
    txtHost_ = new QLineEdit;
    txtHost_->setObjectName(QStringLiteral("txtHost"));
    txtNetPort_ = new QLineEdit;
    txtNetPort_->setObjectName(QStringLiteral("txtNetPort"));
    auto* netRow = new QHBoxLayout(netFrame);
    netRow->addWidget(cboConnection_);
    netRow->addWidget(new QLabel(QStringLiteral("主机:")));
    netRow->addWidget(txtHost_, 1);
    netRow->addWidget(new QLabel(QStringLiteral("端口号:")));
    netRow->addWidget(txtNetPort_);

    cmdOK_ = new QPushButton(QStringLiteral("确定"));
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("取消"));
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK_, &QPushButton::clicked, this, &frmProper::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);

    auto* grid = new QGridLayout(this);
    grid->addWidget(portFrame, 0, 0);
    grid->addWidget(speedFrame, 1, 0);
    grid->addWidget(lineFrame, 0, 1, 2, 1);
    grid->addWidget(flowFrame, 0, 2, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    grid->addWidget(netFrame, 2, 0, 1, 3);
    grid->addLayout(buttons, 3, 0, 1, 3);

    frmProper_Load();
}

// Positions count from the end of the text. Example "9600,n,8,1": length 10, speed is the first 4
// characters, parity is character 6 ('n'), data bits character 8 ('8'), stop bits the last one.
// "9600,n,8,1.5" gives the same fields with "1.5" as the last three.
frmProper::Fields frmProper::split(const QString& s) {
    const int len = static_cast<int>(s.size());
    // Any '.' in the text is taken as 1.5 stop bits and moves every field two characters further
    // from the end.
    const int w = s.contains(QLatin1Char('.')) ? 2 : 0;
    // This is a 1-based lookup that yields a null QChar outside the text, so a short or empty
    // settings string gives empty fields instead of reading out of range.
    auto charAt = [&](int pos1) { return pos1 >= 1 && pos1 <= len ? s.at(pos1 - 1) : QChar(); };
    Fields f;
    // qMax keeps left() from getting a negative count when the text is shorter than the fixed
    // tail.
    f.speed = s.left(qMax(0, len - w - 6));
    f.parity = charAt(len - w - 4);
    const QChar data = charAt(len - w - 2);
    f.dataBits = data.isNull() ? QString() : QString(data);
    f.stopBits = s.right(w + 1);
    return f;
}

// The codes follow a different order from kParityLetters: 'e' is list index 0 but code 2.
int frmProper::parityCode(QChar letter) {
    switch (letter.toLatin1()) {
    case 'n':
        return 0;
    case 'o':
        return 1;
    case 'e':
        return 2;
    case 'm':
        return 3;
    case 's':
        return 4;
    default:
        return -1;
    }
}

std::unique_ptr<QSettings> frmProper::openNetworkStore() {
    auto store = std::make_unique<QSettings>(QStringLiteral("QD"), QStringLiteral("QD"));
    store->beginGroup(QStringLiteral("Network"));
    return store;
}

// QSettings writes the group's values when synced or destroyed, so the caller's unique_ptr decides
// when changes reach the store.
std::unique_ptr<QSettings> frmProper::openStore() {
    auto store = std::make_unique<QSettings>(QStringLiteral("QD"), QStringLiteral("QD"));
    store->beginGroup(QStringLiteral("Properties"));
    return store;
}

// The lists must be filled before current values are picked. setCurrentText on an editable list
// shows even a value not in it, such as a speed of 14400, while the non-editable parity list is
// set by index from the matching letter.
void frmProper::frmProper_Load() {
    for (int n = 1; n <= 30; ++n)
        cboPort_->addItem(QStringLiteral("Com%1").arg(n));
    cboSpeed_->addItems({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    cboDataBits_->addItems({"4", "5", "6", "7", "8"});
    cboParity_->addItems({QStringLiteral("偶校验"), QStringLiteral("奇校验"), QStringLiteral("无"),
                          QStringLiteral("标志"), QStringLiteral("空格")});
    cboStopBits_->addItems({"1", "1.5", "2"});

    const Fields f = split(link_.settings());
    cboSpeed_->setCurrentText(f.speed);
    // If the letter matches no entry, the parity list stays on its first item and
    // LinkState::parityCode keeps its previous value.
    for (int i = 0; i < 5; ++i) {
        if (f.parity != QLatin1Char(kParityLetters[i])) continue;
        cboParity_->setCurrentIndex(i);
        LinkState::instance().parityCode = parityCode(f.parity);
    }
    cboDataBits_->setCurrentText(f.dataBits);
    cboStopBits_->setCurrentText(f.stopBits);

    connect(cboPort_, &QComboBox::currentIndexChanged, this, &frmProper::cboPort_Click);
    // The handler is connected first so the index change updates the device label. The direct call
    // below covers port 1, where index 0 is already current and no change signal fires.
    cboPort_->setCurrentIndex(link_.commPort() - 1);
    cboPort_Click();
    // chosenFlow_ takes the link's value even when no button has that id, so OK sends the same
    // value back.
    chosenFlow_ = link_.handshaking();
    if (QAbstractButton* opt = optFlow_->button(chosenFlow_)) opt->setChecked(true);

    cboConnection_->addItems({QStringLiteral("串口"), QStringLiteral("网络串口服务器(TCP透传)"),
                              QStringLiteral("Modbus TCP网关")});
    auto* real = qobject_cast<QtSerialLink*>(&link_);
    const Endpoint now = real ? real->endpoint() : Endpoint{};
    if (now.network()) {
        txtHost_->setText(now.host);
        txtNetPort_->setText(QString::number(now.port));
    } else {
        auto net = openNetworkStore();
        txtHost_->setText(net->value(QStringLiteral("Host"), QStringLiteral("127.0.0.1")).toString());
        txtNetPort_->setText(net->value(QStringLiteral("Port"), QStringLiteral("502")).toString());
    }
    // The list index is the Endpoint::Kind value, so the three entries must stay in the enum's
    // order; applyConnection casts back the same way.
    cboConnection_->setCurrentIndex(static_cast<int>(now.kind));
    // The simulated bus has no network path.
    cboConnection_->setEnabled(real != nullptr);
    connect(cboConnection_, &QComboBox::currentIndexChanged, this, &frmProper::cboConnection_Click);
    // This is forced once so the host, port and COM controls start enabled to match the chosen
    // kind.
    cboConnection_Click();

    adjustSize();
    centreOnScreen(this);
}

void frmProper::cboPort_Click() {
    device_->setText(link_.deviceName(cboPort_->currentIndex() + 1));
}

void frmProper::cboConnection_Click() {
    // Index 0 is the serial entry; any other index is a network kind, which disables the COM list.
    const bool network = cboConnection_->currentIndex() > 0;
    txtHost_->setEnabled(network);
    txtNetPort_->setEnabled(network);
    cboPort_->setEnabled(!network);
}

// The connection type, host and port; false (with a warning) when they cannot be used.
bool frmProper::applyConnection() {
    // On any link other than QtSerialLink the connection step is skipped and reported as usable.
    auto* real = qobject_cast<QtSerialLink*>(&link_);
    if (!real) return true;
    const auto kind = static_cast<Endpoint::Kind>(cboConnection_->currentIndex());
    if (kind == Endpoint::Kind::Serial) {
        // An empty Endpoint selects the plain serial path.
        real->setEndpoint({});
        return true;
    }
    // fromHostPort yields nothing for host or port text it cannot use; the warning names the 1 to
    // 65535 port range.
    const auto e = Endpoint::fromHostPort(kind, txtHost_->text(), txtNetPort_->text());
    if (!e) {
        warn(QStringLiteral("请输入主机地址和1到65535之间的端口号"));
        return false;
    }
    real->setEndpoint(*e);
    // The server is remembered only after it has been accepted and applied.
    auto net = openNetworkStore();
    net->setValue(QStringLiteral("Host"), e->host);
    net->setValue(QStringLiteral("Port"), QString::number(e->port));
    return true;
}

void frmProper::warn(const QString& text) {
    inform(this, text, QString(), Prompts::Icon::Warning);
}

void frmProper::cmdOK_Click() {
    // Echo is stored before any check, so it takes effect even when a later step refuses.
    LinkState::instance().echo = echo_;

    // The connection is applied first and stays applied if the port or settings below are refused.
    if (!applyConnection()) return;

    const int oldPort = link_.commPort();
    const int newPort = cboPort_->currentIndex() + 1;
    if (newPort != oldPort) {
        // The port closes even when the new number is then refused.
        if (link_.portOpen()) link_.setPortOpen(false);
        // On refusal the old number is put back, but the port stays closed.
        if (!link_.setCommPort(newPort)) {
            warn(link_.errorString());
            link_.setCommPort(oldPort);
            return;
        }
    }

    const int parity = cboParity_->currentIndex();
    const QString speed = cboSpeed_->currentText().trimmed();
    // This builds the "speed,parity,data,stop" text. Example: 9600, parity index 0, 8 and 1 give
    // "9600,e,8,1". An index outside 0..4, such as the -1 of an empty list, falls back to 'n'.
    const QString text =
        QStringLiteral("%1,%2,%3,%4")
            .arg(speed)
            .arg(QLatin1Char(parity >= 0 && parity < 5 ? kParityLetters[parity] : 'n'))
            .arg(cboDataBits_->currentText().trimmed(), cboStopBits_->currentText().trimmed());
    // A refusal here leaves the port change above in effect.
    if (!link_.setSettings(text)) {
        warn(link_.errorString());
        return;
    }
    if (!link_.setHandshaking(chosenFlow_)) {
        warn(link_.errorString());
        return;
    }

    auto store = openStore();
    // The link's readback is saved, not the text built above, so the store holds the form the link
    // accepted.
    store->setValue(QStringLiteral("Settings"), link_.settings());
    store->setValue(QStringLiteral("CommPort"), QString::number(link_.commPort()));
    store->setValue(QStringLiteral("Handshaking"), QString::number(link_.handshaking()));
    store->setValue(QStringLiteral("Echo"),
                    LinkState::instance().echo ? QStringLiteral("True") : QStringLiteral("False"));
    store->sync();

    // The port is read before close. WA_DeleteOnClose deletes the dialog later, so the signal
    // below still comes from the live object.
    const int port = link_.commPort();
    close();
    // speed is the text as typed and trimmed, not the link's readback.
    emit accepted(port, speed);
}

} // namespace qd
