/*
 * Reads and writes one module's model name, ranges, response time, wiring, zero mask and upload
 * settings over the serial link. Every frame goes to the address the module had when the dialog
 * opened. Each button is wired through WindowLife::submit, so its handler runs only once the port
 * is free. Each handler builds a Modbus-style frame from address(), a function code and big-endian
 * register values, and sends it through write() or through its own ExchangeScope. reg() picks the
 * register number for normal or extended search. The opening reads start once, after the first
 * show. closeEvent hands any pending command to WindowLife, so the dialog is removed only after
 * that command has returned.
 */
#include "shell/frmOptions.h"

#include "core/CalibrationRecord.h"
#include "core/Placement.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/ExchangeScope.h"
#include "link/SerialLink.h"
#include "shell/DialogReply.h"
#include "shell/TypedNumber.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ValueHelpers.h"
#include "shell/Named.h"

namespace qd {
namespace {

// Each value is masked to its low byte, so callers can pass start >> 8 and start to get the high
// and low bytes. For example, 0x00F5 gives 0x00 then 0xF5, and 1000 gives 0x03 then 0xE8.
void append(QByteArray& b, std::initializer_list<int> values) {
    for (int v : values)
        b.append(static_cast<char>(v & 0xFF));
}
// Returns true if text begins with any of the listed prefixes; an empty list gives false.
bool startsWithAny(const QString& text, const QStringList& prefixes) {
    for (const QString& p : prefixes)
        if (text.startsWith(p)) return true;
    return false;
}
// Only plain letters and digits go into the model registers.
bool plainModel(const QString& text) {
    // The model text is later sent with toLatin1, so only ASCII letters and digits pass this
    // check. An empty text also passes.
    for (QChar c : text)
        if (c.unicode() > 0x7F || !c.isLetterOrNumber()) return false;
    return true;
}

// A model starting with one of these enables the wiring and upload frames.
const QStringList kWiringFamilies = {QStringLiteral("MQ17"), QStringLiteral("MQ28"), QStringLiteral("MQ35"),
                                     QStringLiteral("MQ46"), QStringLiteral("MQ52"), QStringLiteral("MQ64")};
// Only models with these prefixes have their upload settings read when the dialog opens.
const QStringList kUploadReadFamilies = {QStringLiteral("MQ17"), QStringLiteral("MQ28"),
                                         QStringLiteral("MQ52"), QStringLiteral("MQ64")};
// For these models the model-name button is disabled.
const QStringList kFixedModels = {QStringLiteral("YA1001"), QStringLiteral("YA1002"),
                                  QStringLiteral("YA1003"), QStringLiteral("YA1004")};

} // namespace

frmOptions::frmOptions(SerialLink& link, SelectedModule& selected)
    : QWidget(nullptr, Qt::Dialog), link_(link), selected_(selected), target_(selected.addressByte()) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("参数配置选项"));

    auto* model = named<QGroupBox>(QStringLiteral("Frame1"), QStringLiteral("产品型号设置"));
    Text1_ = named<QLineEdit>(QStringLiteral("Text1"), QString());
    Command1_ = named<QPushButton>(QStringLiteral("Command1"), QStringLiteral("设置1"));
    auto* Label3 =
        named<QLabel>(QStringLiteral("Label3"),
                      QStringLiteral("注：型号中的字母一定要大写；要使用本软件请勿随意更改型号。"));
    Label3->setWordWrap(true);
    auto* modelGrid = new QGridLayout(model);
    modelGrid->addWidget(named<QLabel>(QStringLiteral("Label2"), QStringLiteral("QD-")), 0, 0);
    modelGrid->addWidget(Text1_, 0, 1);
    modelGrid->addWidget(Command1_, 0, 2);
    modelGrid->addWidget(Label3, 1, 0, 1, 3);

    auto* ranges = named<QGroupBox>(QStringLiteral("Frame2"), QStringLiteral("产品量程值写入(不参与计算)"));
    Text2_ = named<QLineEdit>(QStringLiteral("Text2"), QStringLiteral("1"));
    Text3_ = named<QLineEdit>(QStringLiteral("Text3"), QStringLiteral("1"));
    auto* Command2 = named<QPushButton>(QStringLiteral("Command2"), QStringLiteral("设置"));
    auto* rangeGrid = new QGridLayout(ranges);
    rangeGrid->addWidget(named<QLabel>(QStringLiteral("Label1(1)"), QStringLiteral("电压量程：")), 0, 0);
    rangeGrid->addWidget(Text2_, 0, 1);
    rangeGrid->addWidget(named<QLabel>(QStringLiteral("Label1(2)"), QStringLiteral("电流量程：")), 1, 0);
    rangeGrid->addWidget(Text3_, 1, 1);
    rangeGrid->addWidget(Command2, 0, 2, 2, 1);

    auto* response = named<QGroupBox>(QStringLiteral("Frame3"), QStringLiteral("响应时间设置"));
    response_ = new QButtonGroup(this);
    // The option index is the response code that Command3 sends, so the captions must stay in code
    // order.
    const char* captions[7] = {"100mS", "80mS", "60mS", "40mS", "20mS", "400mS", "1S"};
    auto* responseGrid = new QGridLayout(response);
    for (int i = 0; i < 7; ++i) {
        Option1_[i] = new QRadioButton(QString::fromLatin1(captions[i]));
        Option1_[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        response_->addButton(Option1_[i], i);
        // Four options per row: indices 0 to 3 go on row 0 and 4 to 6 on row 1. Row 2 holds the
        // code label and the two buttons.
        responseGrid->addWidget(Option1_[i], i / 4, i % 4);
    }
    auto* Command3 = named<QPushButton>(QStringLiteral("Command3"), QStringLiteral("设置"));
    auto* Command9 = named<QPushButton>(QStringLiteral("Command9"), QStringLiteral("读响应"));
    Label7_ = named<QLabel>(QStringLiteral("Label7"), QString());
    responseGrid->addWidget(named<QLabel>(QStringLiteral("Label6(2)"), QStringLiteral("响应代码：")), 2, 0);
    responseGrid->addWidget(Label7_, 2, 1);
    responseGrid->addWidget(Command9, 2, 2);
    responseGrid->addWidget(Command3, 2, 3);

    wiring_ = named<QGroupBox>(QStringLiteral("Frame4"), QStringLiteral("测量方式设置"));
    Option2_ = new QRadioButton(QStringLiteral("三相四线"));
    Option2_->setObjectName(QStringLiteral("Option2"));
    Option3_ = new QRadioButton(QStringLiteral("三相三线"));
    Option3_->setObjectName(QStringLiteral("Option3"));
    auto* Command4 = named<QPushButton>(QStringLiteral("Command4"), QStringLiteral("确定"));
    auto* wiringRow = new QHBoxLayout(wiring_);
    wiringRow->addWidget(Option2_);
    wiringRow->addWidget(Option3_);
    wiringRow->addStretch();
    wiringRow->addWidget(Command4);

    auto* zero = named<QGroupBox>(QStringLiteral("Frame5"), QStringLiteral("零点屏蔽值"));
    Text4_ = named<QLineEdit>(QStringLiteral("Text4"), QStringLiteral("20"));
    auto* Command5 = named<QPushButton>(QStringLiteral("Command5"), QStringLiteral("设置"));
    auto* zeroRow = new QHBoxLayout(zero);
    zeroRow->addWidget(named<QLabel>(QStringLiteral("Label4"), QStringLiteral("写入值")));
    zeroRow->addWidget(Text4_);
    zeroRow->addWidget(named<QLabel>(QStringLiteral("Label5"), QStringLiteral("(最大屏蔽0.5%)")));
    zeroRow->addWidget(Command5);

    upload_ = named<QGroupBox>(QStringLiteral("Frame6"), QStringLiteral("无线模块主动上传参数设置"));
    Text5_ = named<QLineEdit>(QStringLiteral("Text5"), QStringLiteral("200"));
    Text6_ = named<QLineEdit>(QStringLiteral("Text6"), QStringLiteral("31"));
    auto* Command6 = named<QPushButton>(QStringLiteral("Command6"), QStringLiteral("时间设置"));
    auto* Command7 = named<QPushButton>(QStringLiteral("Command7"), QStringLiteral("个数设置"));
    auto* uploadGrid = new QGridLayout(upload_);
    uploadGrid->addWidget(named<QLabel>(QStringLiteral("Label1(3)"), QStringLiteral("上传间隔时间：")), 0, 0);
    uploadGrid->addWidget(Text5_, 0, 1);
    uploadGrid->addWidget(Command6, 0, 2);
    uploadGrid->addWidget(named<QLabel>(QStringLiteral("Label1(0)"), QStringLiteral("上传参数个数：")), 1, 0);
    uploadGrid->addWidget(Text6_, 1, 1);
    uploadGrid->addWidget(Command7, 1, 2);

    version_ = named<QLabel>(QStringLiteral("Label6(1)"), QStringLiteral("0"));
    auto* Command8 = named<QPushButton>(QStringLiteral("Command8"), QStringLiteral("读版本"));
    auto* cmdCancel = named<QPushButton>(QStringLiteral("cmdCancel"), QStringLiteral("退出"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(named<QLabel>(QStringLiteral("Label6(0)"), QStringLiteral("软件版本：")));
    bottom->addWidget(version_);
    bottom->addWidget(Command8);
    bottom->addStretch();
    bottom->addWidget(cmdCancel);

    auto* column = new QVBoxLayout(this);
    for (QWidget* w : {model, ranges, response, wiring_, zero, upload_})
        column->addWidget(w);
    column->addLayout(bottom);

    // Every command talks to the port: it waits for the port to be free, and the dialog outlives it.
    const QList<std::pair<QPushButton*, void (frmOptions::*)()>> commands = {
        {Command1_, &frmOptions::Command1_Click}, {Command2, &frmOptions::Command2_Click},
        {Command3, &frmOptions::Command3_Click},  {Command4, &frmOptions::Command4_Click},
        {Command5, &frmOptions::Command5_Click},  {Command6, &frmOptions::Command6_Click},
        {Command7, &frmOptions::Command7_Click},  {Command8, &frmOptions::Command8_Click},
        {Command9, &frmOptions::Command9_Click},
    };
    // Each handler is captured as a member pointer and run through WindowLife::submit under the
    // button's object name, so it runs only once the port is free.
    for (const auto& [button, handler] : commands)
        connect(button, &QPushButton::clicked, this, [this, name = button->objectName(), h = handler] {
            WindowLife::of(this).submit(link_, name, [this, h] { (this->*h)(); });
        });
    // Exit is not submitted. It closes at once instead of queueing behind the port, and a close
    // ends any command's wait.
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);

    frmOptions_Load();
}

QByteArray frmOptions::address() const {
    // A one-byte frame head that holds the address the dialog opened with.
    return QByteArray(1, static_cast<char>(target_));
}

int frmOptions::reg(int normal, int extended) const {
    // Returns the extended register when the module came from an extended search, and the normal
    // one otherwise. For example, reg(0x004E, 0x00EE) gives 0x00EE in extended mode.
    return selected_.extendedSearch ? extended : normal;
}

void frmOptions::frmOptions_Load() {
    adjustSize();
    centreOnScreen(this);
    Text2_->setText(QString::number(selected_.voltageRange));
    Text3_->setText(QString::number(selected_.currentRange));
    // Only the first six characters of the stored model go into the box. The family check and the
    // fixed-model check below both test that text.
    Text1_->setText(selected_.modelCode.left(6));
    const QString model = Text1_->text();
    CommandTrail::of(this).watch(this, model);

    // The wiring and upload frames only mean something to the meter families.
    const bool family = startsWithAny(model, kWiringFamilies);
    wiring_->setEnabled(family);
    upload_->setEnabled(family);
    if (startsWithAny(model, kFixedModels)) Command1_->setEnabled(false);

    // In extended mode the first six options are relabelled and the seventh is hidden. The option
    // index still equals the code that is sent.
    if (selected_.extendedSearch) {
        const char* captions[6] = {"400ms", "60ms", "80ms", "100ms", "800ms", "200ms"};
        for (int i = 0; i < 6; ++i)
            Option1_[i]->setText(QString::fromLatin1(captions[i]));
        Option1_[6]->hide();
    }
}

void frmOptions::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // readsStarted_ makes the opening reads happen only on the first show.
    if (readsStarted_) return;
    readsStarted_ = true;
    // The opening reads wait for the window to be up, and for the port to be free.
    QTimer::singleShot(0, this, [this] {
        // Submitted under the name "opening", just like a button command, so it queues behind a
        // busy port.
        WindowLife::of(this).submit(link_, QStringLiteral("opening"), [this] { readSettings(); });
    });
}

void frmOptions::readSettings() {
    ExchangeScope scope(this, link_);
    // A box changes only when the whole reply came; a read that never went out changes nothing either.
    auto read = [&](int start, int count, double seconds) {
        // The request is address, function 0x03, then start and count as big-endian words. The
        // reply must be exactly 5 + 2·count bytes, for example 9 for two registers, or an empty
        // array is returned.
        QByteArray request = address();
        append(request, {0x03, start >> 8, start, 0x00, count});
        const Reply reply =
            scope.exchange(request, {.expect = 5 + 2 * count, .timeout = seconds, .input = Input::Keep});
        return reply.exactly(5 + 2 * count) ? reply.bytes : QByteArray();
    };
    const QString model = Text1_->text();
    // The ranges are read only for four-character models.
    if (model.size() == 4) {
        const QByteArray reply = read(0x0024, 2, 0.5);
        // A scope that is no longer alive ends the reads at once. The remaining boxes and
        // settingsRead_ are then left untouched.
        if (!scope.alive()) return;
        if (!reply.isEmpty()) {
            // The first word goes to the voltage box and the second to the current box.
            Text2_->setText(QString::number(replyWord(reply, 0)));
            Text3_->setText(QString::number(replyWord(reply, 1)));
        }
    }
    const QByteArray zero = read(reg(0x004E, 0x00EE), 1, 0.3);
    if (!scope.alive()) return;
    // Byte 4 is the low byte of the single register; the high byte is not used.
    if (!zero.isEmpty()) Text4_->setText(QString::number(static_cast<quint8>(zero[4])));
    if (startsWithAny(model, kUploadReadFamilies)) {
        const QByteArray reply = read(0x0058, 2, 0.3);
        if (!scope.alive()) return;
        if (!reply.isEmpty()) {
            Text5_->setText(QString::number(replyWord(reply, 0)));
            Text6_->setText(QString::number(replyWord(reply, 1)));
        }
    }
    // Set only when the reads ran to the end without the scope dying. A read that returned nothing
    // still counts.
    settingsRead_ = true;
}

// Accepts a reply of at least the expected size. If reachedModule turns the reply down, the method
// returns without a message. Otherwise a reply of the expected size or longer shows okText, and a
// shorter one shows the failure box.
void frmOptions::write(const QByteArray& request, int expected, double seconds, const QString& okText) {
    ExchangeScope scope(this, link_);
    const Reply reply = scope.exchange(
        request, {.expect = expected, .timeout = seconds, .input = Input::Keep, .accept = Accept::AtLeast});
    if (!reachedModule(this, link_, reply)) return;
    if (reply.size() >= expected)
        inform(this, okText, QStringLiteral("成功!"));
    else
        inform(this, QStringLiteral("模块配置失败!"), QStringLiteral("失败!"), Prompts::Icon::Critical);
}

void frmOptions::Command1_Click() {
    selected_.consume();
    if (Prompts::current().message(
            this,
            QStringLiteral(
                "请勿随意更改模块名,否则有可能会导致在本软件上无法正常测试！按确定执行修改否则按取消"),
            QStringLiteral("提示"), Prompts::Icon::Question,
            Prompts::Buttons::OkCancelDefaultCancel) != Prompts::Answer::Ok)
        return;
    // The length is judged on what is sent: the trimmed text.
    const QString model = Text1_->text().trimmed();
    // Accepts four or six ASCII letters or digits. A length of five or seven, or any symbol, is
    // refused.
    if ((model.size() != 6 && model.size() != 4) || !plainModel(model)) {
        inform(this, QStringLiteral("长度错误，6个字符长度!"), QStringLiteral("失败!"),
               Prompts::Icon::Critical);
        return;
    }
    CommandTrail::of(this).note(QStringLiteral("Text1"), model);
    QByteArray request = address();
    // A six-character model goes to three registers at reg(0x0055, 0x00F5); a four-character model
    // goes to two registers at 0x0021 in both modes. For example, "MQ28AB" sends count 3 and byte
    // count 6, followed by its six ASCII bytes.
    const int start = model.size() == 6 ? reg(0x0055, 0x00F5) : 0x0021;
    const int count = model.size() / 2;
    append(request, {0x10, start >> 8, start, 0x00, count, 2 * count});
    request.append(model.toLatin1());
    // Expects an eight-byte reply within 0.1 s.
    write(request, 8, 0.1);
}

void frmOptions::Command2_Click() {
    selected_.consume();
    // Both ranges must be whole numbers from 0 to 65535, so each fits one 16-bit register.
    const auto v = wholeNumber(Text2_->text(), 0, 65535);
    const auto i = wholeNumber(Text3_->text(), 0, 65535);
    if (!v || !i) {
        inform(this, QStringLiteral("数据超范围，应小于65536!"), QStringLiteral("失败!"),
               Prompts::Icon::Critical);
        return;
    }
    // The ranges are stored in the selected module before the frame is sent, so they stay there
    // whatever the write returns.
    selected_.voltageRange = *v;
    selected_.currentRange = *i;
    CommandTrail::of(this).note(QStringLiteral("Text2"), Text2_->text());
    CommandTrail::of(this).note(QStringLiteral("Text3"), Text3_->text());
    const int start = reg(0x0053, 0x00F3);
    QByteArray request = address();
    // Two registers carry four data bytes; for example, ranges 1000 and 5 give 0x03 0xE8 0x00
    // 0x05.
    append(request, {0x10, start >> 8, start, 0x00, 0x02, 0x04, *v >> 8, *v, *i >> 8, *i});
    write(request, 8, 0.2);
}

void frmOptions::Command3_Click() {
    // With no option ticked, checkedId returns -1, which becomes code 0.
    const int code = qMax(0, response_->checkedId());
    const int r = reg(0x004F, 0x00EF);
    QByteArray request = address();
    // The code goes into the low byte of one register, and the high byte is zero.
    append(request, {0x10, r >> 8, r, 0x00, 0x01, 0x02, 0x00, code});
    write(request, 8, 0.1);
}

void frmOptions::Command9_Click() {
    const int r = reg(0x004F, 0x00EF);
    QByteArray request = address();
    append(request, {0x03, r >> 8, r, 0x00, 0x01});
    ExchangeScope scope(this, link_);
    // Waits up to two seconds for exactly seven bytes: three head bytes, one register word and two
    // trailing bytes.
    const Reply reply = scope.exchange(request, {.expect = 7, .timeout = 2.0});
    if (!reachedModule(this, link_, reply) || !reply.exactly(7)) return;
    // Byte 4 is the low byte of the register, which holds the response code.
    const int code = static_cast<quint8>(reply.bytes[4]);
    // Extended mode has six options because the seventh one is hidden there.
    const int options = selected_.extendedSearch ? 6 : 7;
    if (code < options) {
        Option1_[code]->setChecked(true);
    } else {
        // A code without an option: none stays ticked, so the screen does not claim another one.
        response_->setExclusive(false);
        for (QRadioButton* o : Option1_)
            o->setChecked(false);
        response_->setExclusive(true);
    }
    // The number is shown whenever the captions alone cannot identify the code: always in extended
    // mode, and for any code without an option.
    if (selected_.extendedSearch || code >= options) Label7_->setText(QString::number(code));
}

void frmOptions::Command4_Click() {
    const QString model = Text1_->text().trimmed();
    // Option2 maps to MQ46E1 and Option3 to MQ35C1. If neither is ticked, the string is empty and
    // the command stops.
    const QString wiring = Option2_->isChecked()   ? QStringLiteral("MQ46E1")
                           : Option3_->isChecked() ? QStringLiteral("MQ35C1")
                                                   : QString();
    if (wiring.isEmpty()) {
        inform(this, QStringLiteral("请选择测量方式！"), QStringLiteral("提示"));
        return;
    }
    // Only the first character is checked, and it must be an ASCII letter or digit.
    if (model.isEmpty() || !plainModel(model.left(1))) {
        inform(this, QStringLiteral("长度错误，6个字符长度!"), QStringLiteral("失败!"),
               Prompts::Icon::Critical);
        return;
    }
    QByteArray request = address();
    // Always writes three registers starting at 0x0055, with six data bytes, in either search
    // mode.
    append(request, {0x10, 0x00, 0x55, 0x00, 0x03, 0x06});
    // Keeps the current first character and adds the last five characters of the wiring string;
    // for example, "AB1234" with Option2 becomes "AQ46E1".
    request.append((model.left(1) + wiring.right(5)).toLatin1());
    write(request, 8, 0.1);
}

void frmOptions::Command5_Click() {
    selected_.consume();
    // Accepts whole numbers from 0 to 200, sent as the low byte of one register.
    const auto n = wholeNumber(Text4_->text(), 0, 200);
    if (!n) {
        inform(this, QStringLiteral("请输入小于101的值(最大屏蔽零点值为1%)!"), QStringLiteral("提示"));
        return;
    }
    CommandTrail::of(this).note(QStringLiteral("Text4"), Text4_->text());
    const int r = reg(0x004E, 0x00EE);
    QByteArray request = address();
    append(request, {0x10, r >> 8, r, 0x00, 0x01, 0x02, 0x00, *n});
    write(request, 8, 0.1);
}

void frmOptions::Command6_Click() {
    // Values up to 35999 fit one register. The success text tells the user that ten units make one
    // second.
    const auto n = wholeNumber(Text5_->text(), 0, 35999);
    if (!n) {
        inform(this, QStringLiteral("数据超范围，时间应小于36000"), QStringLiteral("失败!"),
               Prompts::Icon::Critical);
        return;
    }
    CommandTrail::of(this).note(QStringLiteral("Text5"), Text5_->text());
    QByteArray request = address();
    // Function 0x06 writes the single register 0x0058 with the value's high and low bytes. The
    // reply must be at least six bytes long.
    append(request, {0x06, 0x00, 0x58, *n >> 8, *n});
    write(request, 6, 0.2, QStringLiteral("模块配置成功!时间写入10代表1秒"));
}

void frmOptions::Command7_Click() {
    // The count goes into the low byte, and the high byte is sent as zero.
    const auto n = wholeNumber(Text6_->text(), 0, 47);
    if (!n) {
        inform(this, QStringLiteral("数据超范围，时间应小于48"), QStringLiteral("失败!"),
               Prompts::Icon::Critical);
        return;
    }
    CommandTrail::of(this).note(QStringLiteral("Text6"), Text6_->text());
    QByteArray request = address();
    append(request, {0x06, 0x00, 0x59, 0x00, *n});
    write(request, 6, 0.2, QStringLiteral("主动上传参数个数配置成功!"));
}

void frmOptions::Command8_Click() {
    const int r = reg(0x0058, 0x00F8);
    QByteArray request = address();
    append(request, {0x03, r >> 8, r, 0x00, 0x01});
    ExchangeScope scope(this, link_);
    // Needs exactly seven bytes within 0.3 s; any other reply leaves the label unchanged.
    const Reply reply = scope.exchange(request, {.expect = 7, .timeout = 0.3, .input = Input::Keep});
    if (!reachedModule(this, link_, reply) || !reply.exactly(7)) return;
    // The register's high byte is the major number and its low byte the minor number; for example,
    // 0x01 0x02 shows 1.2版.
    version_->setText(QStringLiteral("%1.%2版")
                          .arg(static_cast<quint8>(reply.bytes[3]))
                          .arg(static_cast<quint8>(reply.bytes[4])));
}

void frmOptions::cmdCancel_Click() {
    // Goes through closeEvent, just like the window's own close button.
    close();
}

void frmOptions::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    WindowLife& life = WindowLife::of(this);
    // When WindowLife already reports closing, the rest is skipped, so the hand-off to life.close
    // happens only once.
    if (life.closing()) return;
    selected_.consume();
    // A wait of a command ends now, and the dialog goes once that command has returned.
    life.close(link_);
}

} // namespace qd
