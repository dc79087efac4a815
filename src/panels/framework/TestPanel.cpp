/*
 * Builds and runs the shared frame of every test panel window: a scrolling value column, a
 * scrolling command column and a fixed 230-pixel skeleton column holding the timers, recording,
 * mode options, pending-command label, counters, debug box and optional port button. A panel first
 * adds its sections and commands through the add* builders, then calls load(), which places the
 * remaining frames, fixes the command column width, enters read mode and sizes the window. Timer1
 * drives pollOnce, which sends each PollRead through a CommandScope, judges and counts the
 * replies, then runs any deferred commands raised by runInNextTick in their registered order.
 * Button clicks go through the WindowLife, so a command waits while the port is held, and
 * closeEvent ends that life so pending waits come back Aborted.
 */
#include "panels/framework/TestPanel.h"

#include "core/CalibrationRecord.h"
#include "core/ChangeConfirmation.h"
#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "link/SerialLink.h"
#include "panels/framework/ModeOptionAccess.h"
#include "panels/framework/PanelRecording.h"
#include "panels/framework/PendingCommands.h"
#include "panels/framework/ValueRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace qd {

// Binds the exchange scope to this panel and to the panel's own link, so each scope the panel
// opens talks to the same port.
CommandScope::CommandScope(TestPanel* panel) : ExchangeScope(panel, panel->link()) {}

// Sets both the Text role, used by line edits, and the WindowText role, used by labels, so one
// call colours either kind of widget; a null widget is ignored.
void setTextColour(QWidget* w, const QColor& colour) {
    if (!w) return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// A prepared request is sent as given; otherwise the function byte is followed by start and count,
// each high byte first. For example function 3, start 0x0100 and count 10 give 03 01 00 00 0A. The
// address byte is not part of it: exchange puts it in front.
QByteArray PollRead::payload() const {
    if (!request.isEmpty()) return request;
    QByteArray p;
    p.append(static_cast<char>(function));
    p.append(static_cast<char>(start >> 8));
    p.append(static_cast<char>(start & 0xFF));
    p.append(static_cast<char>(count >> 8));
    p.append(static_cast<char>(count & 0xFF));
    return p;
}

// The panel name must be registered: an unknown name stops the program, since the skeleton values
// come only from that registry row.
TestPanel::TestPanel(const PanelEnv& env, const QString& panelName, const QString& title)
    : QWidget(nullptr), env_(env), name_(panelName) {
    const PanelKind* kind = findPanelKind(panelName);
    if (!kind) qFatal("TestPanel: no panel registered as %s", qPrintable(panelName));
    skeleton_ = kind->skeleton;
    setObjectName(panelName);
    setAttribute(Qt::WA_DeleteOnClose, false); // deletion waits until no handler of ours is running
    // Every closing() check and every button submit goes through this shared life object, which
    // outlives handlers still running during close.
    life_ = &WindowLife::of(this);
    // Set before buildSkeleton, which gives Timer1 this interval.
    pollInterval_ = skeleton_.pollMs;
    buildSkeleton(title);
    // A tick that fell due while another window held the port runs once the port is free.
    connect(env_.link, &SerialLink::released, this, [this] {
        // Only a tick that onTimer1 put off while the port was taken is replayed here.
        if (!tickDue_) return;
        // Run from the event loop rather than inside the released signal, and checked again then,
        // because by that time the timer may have stopped (set-up mode or closing) or another
        // window may have taken the port again.
        QTimer::singleShot(0, this, [this] {
            if (tickDue_ && timer1_->isActive() && !link().taken()) pollOnce();
        });
    });
    // A network link that broke and came back says so in the debug box.
    connect(env_.link, &SerialLink::restored, this,
            [this](const QString& text) { logAppend(text + QStringLiteral("\r\n")); });
}

TestPanel::~TestPanel() = default;

namespace {
// A scroll area that asks for its content's whole size, so the window opens showing all of it and
// scroll bars appear only when the screen is too small.
class FittingScrollArea : public QScrollArea {
public:
    // With the NoFrame shape set in scrolling() the frame width is 0, so the hint is exactly the
    // inner widget's hint.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int f = 2 * frameWidth();
        return widget()->sizeHint() + QSize(f, f);
    }
    // A small minimum lets the layout shrink the area below its content, which is what makes the
    // scroll bars appear on small screens.
    QSize minimumSizeHint() const override { return {80, 80}; }
};

// Resizable, so the inner widget grows with the area when the window is larger than its hint.
QScrollArea* scrolling(QWidget* inner) {
    auto* area = new FittingScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}
} // namespace

// Three columns side by side: the value column takes all spare width (stretch 1), the command and
// skeleton columns keep their own width.
void TestPanel::buildSkeleton(const QString& title) {
    setWindowTitle(title);
    auto* top = new QHBoxLayout(this);

    auto* values = new QWidget;
    valueColumn_ = new QVBoxLayout(values);
    rangeGrid_ = new QGridLayout;
    valueColumn_->addLayout(rangeGrid_);
    top->addWidget(scrolling(values), 1);

    auto* commands = new QWidget;
    rightColumn_ = new QVBoxLayout(commands);
    commandsArea_ = scrolling(commands);
    top->addWidget(commandsArea_, 0);

    auto* skeletonColumn = new QWidget;
    auto* skel = new QVBoxLayout(skeletonColumn);
    // The skeleton column is the same width in every panel.
    skeletonColumn->setFixedWidth(230);
    top->addWidget(skeletonColumn, 0);

    // Timer1 runs the poll at pollInterval_; Timer2 advances the elapsed-time clock once a second.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(pollInterval_);
    connect(timer1_, &QTimer::timeout, this, &TestPanel::onTimer1);
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setInterval(1000);
    connect(timer2_, &QTimer::timeout, this, &TestPanel::onTimer2);

    // Clock and send period.
    QGroupBox* frame2 = nullptr;
    // The timer frame exists only when the skeleton asks for the clock or the send-period
    // controls.
    if (skeleton_.has(Skeleton::Clock) || skeleton_.has(Skeleton::SendPeriod)) {
        frame2 = new QGroupBox(QStringLiteral("定时器"));
        frame2->setObjectName(QStringLiteral("Frame2"));
        auto* f2 = new QGridLayout(frame2);
        if (skeleton_.has(Skeleton::Clock)) {
            f2->addWidget(addLabel(frame2, QStringLiteral("Label19"), QStringLiteral("累积时间:")), 0, 0);
            f2->addWidget(addLabel(frame2, QStringLiteral("Label20"), QStringLiteral("0:00:00")), 0, 1, 1, 2);
            auto* command1 = new QPushButton(QStringLiteral("重新计时"), frame2);
            command1->setObjectName(QStringLiteral("Command1"));
            auto* command3 = new QPushButton(QStringLiteral("停止计时"), frame2);
            command3->setObjectName(QStringLiteral("Command3"));
            f2->addWidget(command1, 2, 0);
            f2->addWidget(command3, 2, 1, 1, 2);
            // Restart zeroes the clock and starts Timer2; the two buttons enable each other, so
            // only the one that changes state is clickable.
            connect(command1, &QPushButton::clicked, this, [this, command1, command3] {
                hours_ = minutes_ = seconds_ = 0;
                timer2_->start();
                command1->setEnabled(false);
                command3->setEnabled(true);
            });
            connect(command3, &QPushButton::clicked, this, [this, command1, command3] {
                timer2_->stop();
                command3->setEnabled(false);
                command1->setEnabled(true);
            });
        }
        if (skeleton_.has(Skeleton::SendPeriod)) {
            auto* check1 = new QCheckBox(QStringLiteral("发送周期"), frame2);
            check1->setObjectName(QStringLiteral("Check1"));
            f2->addWidget(check1, 1, 0);
            // The period box starts at the skeleton's poll period, matching the interval Timer1
            // was given.
            auto* text6 = new QLineEdit(QString::number(skeleton_.pollMs), frame2);
            text6->setObjectName(QStringLiteral("Text6"));
            f2->addWidget(text6, 1, 1);
            f2->addWidget(addLabel(frame2, QStringLiteral("Label21"), QStringLiteral("毫秒")), 1, 2);
            // Without sendPeriodActs the check box is shown but changing it does not touch the
            // poll interval.
            if (skeleton_.sendPeriodActs)
                connect(check1, &QCheckBox::clicked, this, &TestPanel::onSendPeriod);
        }
        skel->addWidget(frame2);
    }

    // Recording and trends: in the timer frame, or in a frame of their own where there is none.
    if (!frame2) {
        frame2 = new QGroupBox(QStringLiteral("记录"));
        frame2->setObjectName(QStringLiteral("FrameRecord"));
        new QGridLayout(frame2);
        skel->addWidget(frame2);
    }
    // Recording controls go in the timer frame when it exists, else in the FrameRecord frame made
    // just above.
    new PanelRecording(this, frame2, env_.selected);

    // Read and set-up modes.
    {
        auto* frame1 = new QGroupBox(QStringLiteral("读数据与调试"));
        frame1->setObjectName(QStringLiteral("Frame1"));
        auto* f1 = new QVBoxLayout(frame1);
        // Option2 is the read mode and is listed first; Option1 is set-up mode. Captions come from
        // the skeleton values.
        option2_ = new QRadioButton(skeleton_.option2Caption(), frame1);
        option2_->setObjectName(QStringLiteral("Option2"));
        option1_ = new QRadioButton(skeleton_.option1Caption(), frame1);
        option1_->setObjectName(QStringLiteral("Option1"));
        f1->addWidget(option2_);
        f1->addWidget(option1_);
        // When modes do not act, clicking an option only changes the check state; the panel is
        // expected to react to the options itself.
        if (skeleton_.modesAct) {
            connect(option2_, &QRadioButton::clicked, this, [this] { enterReadMode(); });
            connect(option1_, &QRadioButton::clicked, this, [this] { enterSetupMode(); });
        }
        if (skeleton_.has(Skeleton::Modes)) {
            skel->addWidget(frame1);
        } else {
            // Kept, hidden, so the options exist for panels that place mode controls of their own.
            frame1->setParent(skeletonColumn);
            frame1->hide();
        }
    }

    // Deferred commands waiting for the next tick.
    {
        auto* pending = addLabel(skeletonColumn, QStringLiteral("LabPending"), QString());
        skel->addWidget(pending);
        // The pending-commands display is told whether polling is running, through a check of
        // Timer1 at the time it asks.
        new PendingCommands(this, pending, [this] { return timer1_->isActive(); });
    }

    // Counters.
    if (skeleton_.has(Skeleton::Counters)) {
        auto* comm = new QGroupBox(QStringLiteral("通讯"));
        comm->setObjectName(QStringLiteral("FrameComm"));
        auto* fc = new QGridLayout(comm);
        counterGrid_ = fc;
        // Three counter layouts: Label16 as the counter under a "收发" caption, Labtx1 as the
        // counter, or LabTX as the counter; in the last two Label16 is the "发送" caption.
        if (skeleton_.sentCounter == Skeleton::Counter::Label16) {
            fc->addWidget(addLabel(comm, QStringLiteral("Label_Label16"), QStringLiteral("收发:")), 0, 0);
            fc->addWidget(addLabel(comm, QStringLiteral("Label16"), QStringLiteral("0")), 0, 1);
        } else if (skeleton_.sentCounter == Skeleton::Counter::Labtx1) {
            // LabTX stays, reset with the others but never counted, so it is not shown.
            fc->addWidget(addLabel(comm, QStringLiteral("Label16"), QStringLiteral("发送:")), 0, 0);
            fc->addWidget(addLabel(comm, QStringLiteral("Labtx1"), QStringLiteral("0")), 0, 1);
            // Created without a place in the grid, so lookups and resets by the name LabTX still
            // find a label.
            addLabel(comm, QStringLiteral("LabTX"), QStringLiteral("0"))->hide();
        } else {
            fc->addWidget(addLabel(comm, QStringLiteral("Label16"), QStringLiteral("发送:")), 0, 0);
            fc->addWidget(addLabel(comm, QStringLiteral("LabTX"), QStringLiteral("0")), 0, 1);
        }
        // Rows follow only the optional counters that exist, so Command9 always ends up last. For
        // example with a second sent counter and an error type: sent counter row 0, Labtx1 row 1,
        // LabErr row 2, Laberr_type row 3, Command9 row 4.
        int row = 1;
        if (skeleton_.secondSentCounter) {
            fc->addWidget(addLabel(comm, QStringLiteral("Label_Labtx1"), QStringLiteral("发送2:")), row, 0);
            fc->addWidget(addLabel(comm, QStringLiteral("Labtx1"), QStringLiteral("0")), row, 1);
            ++row;
        }
        fc->addWidget(addLabel(comm, QStringLiteral("Label14"), QStringLiteral("通讯错误:")), row, 0);
        fc->addWidget(addLabel(comm, QStringLiteral("LabErr"), QStringLiteral("0")), row, 1);
        ++row;
        if (skeleton_.has(Skeleton::ErrorType)) {
            fc->addWidget(addLabel(comm, QStringLiteral("Label1"), QStringLiteral("错误类型:")), row, 0);
            fc->addWidget(addLabel(comm, QStringLiteral("Laberr_type"), QStringLiteral("0")), row, 1);
            ++row;
        }
        auto* command9 = new QPushButton(skeleton_.command9Caption, comm);
        command9->setObjectName(QStringLiteral("Command9"));
        fc->addWidget(command9, row, 0, 1, 2);
        // With OfPanel the button is left unconnected so the panel can give it a command of its
        // own.
        if (skeleton_.command9 != Skeleton::Command9::OfPanel) {
            connect(command9, &QPushButton::clicked, this, [this] {
                // Every counter named by the skeleton's reset list is set back to 0.
                for (const QString& counter : skeleton_.command9Resets())
                    setTextOf(counter, QStringLiteral("0"));
            });
        }
        skel->addWidget(comm);
    }

    // Debug box.
    auto* frame3 = new QGroupBox(QStringLiteral("调试框"));
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* f3 = new QGridLayout(frame3);
    f3->addWidget(addLabel(frame3, QStringLiteral("Label15"), QStringLiteral("调试返回值：")), 0, 0, 1, 2);
    text4_ = new QPlainTextEdit(frame3);
    text4_->setObjectName(QStringLiteral("Text4"));
    text4_->setMinimumHeight(120);
    f3->addWidget(text4_, 1, 0, 1, 2);
    auto* command2 = new QPushButton(QStringLiteral("清空显示"), frame3);
    // The object names of the two debug buttons come from the skeleton, so panels can name them as
    // their own code expects.
    command2->setObjectName(skeleton_.clearLogButton);
    f3->addWidget(command2, 2, 0, 1, 2);
    f3->addWidget(addLabel(frame3, QStringLiteral("Label8"), QStringLiteral("返回字节数:")), 3, 0);
    f3->addWidget(addLabel(frame3, QStringLiteral("Labfhzj"), QStringLiteral("0")), 3, 1);
    auto* command6 = new QPushButton(QStringLiteral("清除计数"), frame3);
    command6->setObjectName(skeleton_.clearCountButton);
    f3->addWidget(command6, 4, 0, 1, 2);
    // The box and replyBuffer_ are cleared together so the buffer keeps matching what is shown.
    connect(command2, &QPushButton::clicked, this, [this] {
        text4_->clear();
        replyBuffer_.clear();
    });
    // Only the reply byte count is reset; the debug text stays.
    connect(command6, &QPushButton::clicked, this, [this] { setReplyCount(0); });
    skel->addWidget(frame3);

    // A port button exists only when the skeleton names one; openChanged keeps its caption right
    // when another window opens or closes the port.
    if (!skeleton_.portToggle.isEmpty()) {
        portToggle_ = new QPushButton(QStringLiteral("关闭串口"));
        portToggle_->setObjectName(skeleton_.portToggle);
        connect(portToggle_, &QPushButton::clicked, this, &TestPanel::onPortToggle);
        connect(env_.link, &SerialLink::openChanged, this, &TestPanel::showPortState);
        skel->addWidget(portToggle_);
        showPortState();
    }
    skel->addStretch();

    // FraOrder is built without a parent: addChannelButton or load puts it into the command column
    // the first time it is needed.
    fraOrder_ = new QGroupBox(QStringLiteral("单路校准命令"));
    fraOrder_->setObjectName(QStringLiteral("FraOrder"));
    orderGrid_ = new QGridLayout(fraOrder_);
}

// ---- building ----

void TestPanel::useLabel16AsSentCounter() {
    // The meter panels count on Label16 whatever their counter reset says.
    if (skeleton_.sentCounter == Skeleton::Counter::Label16 || !counterGrid_) return;
    // Switches the counter kind first so runRead counts on Label16 from now on.
    skeleton_.sentCounter = Skeleton::Counter::Label16;
    // The counter grid's parent widget is the FrameComm box, where all counter labels live.
    QWidget* comm = counterGrid_->parentWidget();
    auto* counter = comm->findChild<QLabel*>(QStringLiteral("Label16"));
    auto* unused = comm->findChild<QLabel*>(QStringLiteral("LabTX"));
    counterGrid_->removeWidget(counter);
    counterGrid_->removeWidget(unused);
    // After this LabTX no longer exists, so nothing can reset or count it.
    delete unused;
    // Label16, which was the "发送" caption, becomes the counter itself, starting at 0, with a new
    // "收发" caption to its left.
    counter->setText(QStringLiteral("0"));
    counterGrid_->addWidget(addLabel(comm, QStringLiteral("Label_Label16"), QStringLiteral("收发:")), 0, 0);
    counterGrid_->addWidget(counter, 0, 1);
}

namespace {
// The unit of a described box of a value section, in the cell after it, unless its caption or its
// section's title says it already.
void showUnitBeside(QLineEdit* box) {
    // The box's parent is the section holding it; units are placed only in a grid laid-out section
    // and only for a box that knows the name of its caption label.
    QWidget* section = box->parentWidget();
    auto* grid = section ? qobject_cast<QGridLayout*>(section->layout()) : nullptr;
    const QString captionName = box->property(kCaptionLabelProperty).toString();
    if (!grid || captionName.isEmpty()) return;
    const QString unit = box->property(kUnitProperty).toString();
    const auto* caption = section->findChild<QLabel*>(captionName, Qt::FindDirectChildrenOnly);
    const auto* frame = qobject_cast<QGroupBox*>(section);
    // The unit is wanted when it is not empty and neither the caption text nor the group box title
    // already names it, as decided by saysUnit.
    const bool wanted = !unit.isEmpty() && !(caption && saysUnit(caption->text(), unit)) &&
                        !(frame && saysUnit(frame->title(), unit));
    const QString name = QStringLiteral("Unit_") + box->objectName();
    // An existing unit label is reused, so calling this again after a new description updates the
    // text and visibility instead of adding a second label.
    auto* shown = section->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    if (!shown && wanted) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rows, &columns);
        // If the cell to the right is already taken, no unit label is made rather than covering
        // that widget.
        if (grid->itemAtPosition(row, column + 1)) return;
        shown = new QLabel(section);
        shown->setObjectName(name);
        grid->addWidget(shown, row, column + 1);
    }
    if (!shown) return;
    shown->setText(unit);
    // Kept but hidden when not wanted, so a later description that needs it can show it again.
    shown->setVisible(wanted);
}
} // namespace

QGroupBox* TestPanel::addValueSection(const QString& title, const QList<QPair<int, QString>>& boxes,
                                      int columns) {
    // Forwards with a default-constructed Measure.
    return addValueSection(title, boxes, Measure{}, columns);
}

QGroupBox* TestPanel::addValueSection(const QString& title, const QList<QPair<int, QString>>& boxes,
                                      const Measure& what, int columns) {
    // Value boxes are named Text3(k) and their captions Label_Text3(k), k being the key given with
    // each caption.
    QGroupBox* frame =
        addArraySection(title, QStringLiteral("Text3"), QStringLiteral("Label_Text3"), boxes, columns, what);
    // valueBoxes_ maps each key to its box, looked up by the name just given to it; a repeated key
    // keeps the later box.
    for (const auto& [k, caption] : boxes)
        valueBoxes_.insert(k, frame->findChild<QLineEdit*>(QStringLiteral("Text3(%1)").arg(k)));
    return frame;
}

QGroupBox* TestPanel::addArraySection(const QString& title, const QString& boxArray,
                                      const QString& labelArray, const QList<QPair<int, QString>>& boxes,
                                      int columns, const Measure& what) {
    auto* frame = new QGroupBox(title);
    auto* grid = new QGridLayout(frame);
    int i = 0;
    // Each item takes three grid columns: caption, box, and a free cell for the unit. For example
    // with columns = 2, item 3 goes to row 1 with its caption in column 3, its box in column 4 and
    // room for a unit in column 5.
    for (const auto& [k, caption] : boxes) {
        auto* label = new QLabel(caption, frame);
        label->setObjectName(QStringLiteral("%1(%2)").arg(labelArray).arg(k));
        auto* box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("%1(%2)").arg(boxArray).arg(k));
        box->setProperty(kCaptionLabelProperty, label->objectName());
        // Boxes are described, and units shown, only when the measure's kind is known.
        if (what.kind != Kind::Unknown) describeBox(box, what);
        box->setMinimumWidth(70);
        box->setMaximumWidth(120);
        // Caption, box, and a column for the unit when the caption does not say it.
        grid->addWidget(label, i / columns, 3 * (i % columns));
        grid->addWidget(box, i / columns, 3 * (i % columns) + 1);
        if (what.kind != Kind::Unknown) showUnitBeside(box);
        ++i;
    }
    valueColumn_->addWidget(frame);
    return frame;
}

// A name with no control is reported by control() and skipped; controls other than line edits are
// described but get no unit label.
void TestPanel::describe(const QStringList& boxes, const Measure& what) {
    for (const QString& name : boxes)
        if (QWidget* box = control(name)) {
            describeBox(box, what);
            if (auto* edit = qobject_cast<QLineEdit*>(box)) showUnitBeside(edit);
        }
}

// All boxes sit on row 0, three columns each. The lists are read with value(), so a list shorter
// than names gives an empty caption, default or unit for the missing entries; names alone sets the
// count.
void TestPanel::addRangeBoxes(const QStringList& names, const QStringList& captionNames,
                              const QStringList& captions, const QStringList& defaults,
                              const QStringList& units, const QString& hint) {
    for (int i = 0; i < names.size(); ++i) {
        auto* label = new QLabel(captions.value(i));
        label->setObjectName(captionNames.value(i));
        auto* box = new QLineEdit(defaults.value(i));
        box->setObjectName(names[i]);
        box->setMaximumWidth(120);
        rangeGrid_->addWidget(label, 0, 3 * i);
        rangeGrid_->addWidget(box, 0, 3 * i + 1);
        if (!units.value(i).isEmpty()) rangeGrid_->addWidget(new QLabel(units[i]), 0, 3 * i + 2);
    }
    // With two names the boxes use columns 0 to 5, the hint spans those six columns on row 1, and
    // the stretch on column 6 keeps the boxes pressed to the left.
    if (!hint.isEmpty()) rangeGrid_->addWidget(new QLabel(hint), 1, 0, 1, 3 * names.size());
    rangeGrid_->setColumnStretch(3 * static_cast<int>(names.size()), 1);
}

double TestPanel::rangeValue(const QString& name) const {
    // Only the number at the start of the text counts, as read by fmt::leadingNumber.
    return fmt::leadingNumber(textOf(name));
}

// Each command frame gets a grid, so place() lays its widgets out two to a row, and frames stack
// in the order they are added.
QGroupBox* TestPanel::addCommandFrame(const QString& name, const QString& title) {
    auto* frame = new QGroupBox(title);
    frame->setObjectName(name);
    new QGridLayout(frame);
    rightColumn_->addWidget(frame);
    return frame;
}

namespace {
// Frames without a grid just append; the frame must already have a layout.
void place(QWidget* frame, QWidget* w) {
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    if (!grid) {
        frame->layout()->addWidget(w);
        return;
    }
    // Two to a row: beside the last widget when its row has room, else on a new row.
    const int last = grid->count() == 0 ? -1 : grid->rowCount() - 1;
    if (last >= 0 && grid->itemAtPosition(last, 0) && !grid->itemAtPosition(last, 1)) {
        grid->addWidget(w, last, 1);
        return;
    }
    grid->addWidget(w, last + 1, 0);
}
} // namespace

// The click does not run the command directly: it is handed to the window's life under the
// button's name, which runs it when the port is free; clicks after closing has begun are dropped.
QPushButton* TestPanel::addButton(QGroupBox* frame, const QString& name, const QString& caption,
                                  std::function<void()> onClick) {
    auto* button = new QPushButton(caption, frame);
    button->setObjectName(name);
    place(frame, button);
    connect(button, &QPushButton::clicked, this, [this, name, onClick = std::move(onClick)] {
        // While a tick or another command holds the port, this one follows when it is done.
        if (!closing()) life_->submit(link(), name, onClick);
    });
    return button;
}

// Each row is kept in commandRows_ whatever its kind; the procedure argument is used only for
// Procedure rows.
QPushButton* TestPanel::addCommand(QGroupBox* frame, const CommandRow& row, std::function<void()> procedure) {
    commandRows_.append(row);
    std::function<void()> run;
    switch (row.kind) {
    case CommandRow::Kind::Plain: {
        CalibrationStep step = row.step;
        // A plain step with no log text of its own logs the echo of its request, unless it says
        // noLog.
        if (step.log.isEmpty() && !step.noLog) step.log = cal::echoOf(step.request);
        run = [this, step] { runCalibration(step); };
        break;
    }
    case CommandRow::Kind::Channel:
        // The channel limit and step values are copied when the button is built, so later changes
        // to the row do not reach the click.
        run = [this, limit = row.channelLimit, expected = row.step.expected, timeout = row.step.timeout,
               spacing = row.step.spacing] { runChannelCalibration(limit, expected, timeout, spacing); };
        break;
    case CommandRow::Kind::PhaseValue:
        run = [this, expected = row.step.expected, timeout = row.step.timeout] {
            runPhaseValue(expected, timeout);
        };
        break;
    case CommandRow::Kind::Procedure:
        run = std::move(procedure);
        break;
    }
    return addButton(frame, row.name, row.caption, std::move(run));
}

// The clear is recorded as a Procedure row whose change is 电量, so it appears with the other
// command rows.
QPushButton* TestPanel::addEnergyClear(QGroupBox* frame, const EnergyClear& row) {
    commandRows_.append({.name = row.name,
                         .caption = row.caption,
                         .kind = CommandRow::Kind::Procedure,
                         .step = {.request = row.request,
                                  .expected = row.expect,
                                  .timeout = row.timeout,
                                  .confirmText = row.confirmText},
                         .changes = QStringLiteral("电量")});
    // A clear that waits for the next tick is asked about when pressed, not inside the tick; pressed
    // again while it waits it asks nothing, as it is not queued twice.
    if (!row.nextTickFlag.isEmpty())
        return addButton(frame, row.name, row.caption, [this, flag = row.nextTickFlag] {
            // The question is asked only when the flag is not already raised; a cancel leaves
            // nothing queued.
            if (!raised_.contains(flag) && !confirmModuleChange(QStringLiteral("电量"))) return;
            runInNextTick(flag);
        });
    // An immediate clear asks its own question inside clearEnergy.
    return addButton(frame, row.name, row.caption, [this, row] { clearEnergy(row); });
}

// The label is only parented, not placed; callers add it to a layout where they want it.
QLabel* TestPanel::addLabel(QWidget* frame, const QString& name, const QString& caption) {
    auto* label = new QLabel(caption, frame);
    label->setObjectName(name);
    return label;
}

QLineEdit* TestPanel::addLineEdit(QWidget* frame, const QString& name, const QString& text,
                                  const QString& caption) {
    // The caption label is named Label_<name> and placed before the box, so in a grid frame the
    // pair shares one row.
    if (!caption.isEmpty()) place(frame, addLabel(frame, QStringLiteral("Label_%1").arg(name), caption));
    auto* edit = new QLineEdit(text, frame);
    edit->setObjectName(name);
    place(frame, edit);
    return edit;
}

QCheckBox* TestPanel::addCheckBox(QWidget* frame, const QString& name, const QString& caption) {
    auto* box = new QCheckBox(caption, frame);
    box->setObjectName(name);
    // In a frame without a layout the box is only parented and must be placed by the caller.
    if (frame->layout()) place(frame, box);
    return box;
}

QLineEdit* TestPanel::addCommandBox(QWidget* frame, const QString& defaultText) {
    // Channel buttons write into this box by its fixed name checkoutsendtxt.
    return addLineEdit(frame, QStringLiteral("checkoutsendtxt"), defaultText,
                       QStringLiteral("调试命令发送框:"));
}

void TestPanel::addChannelButton(const QString& name, const QString& caption, const QString& writes) {
    // The first channel button puts FraOrder into the command column.
    if (!fraOrder_->parent()) rightColumn_->addWidget(fraOrder_);
    auto* button = new QPushButton(caption, fraOrder_);
    button->setObjectName(name);
    button->setMinimumWidth(36);
    const int n = orderGrid_->count();
    // Six buttons to a row: the seventh button (n = 6) starts row 1 at column 0.
    orderGrid_->addWidget(button, n / 6, n % 6);
    connect(button, &QPushButton::clicked, this,
            [this, writes] { setTextOf(QStringLiteral("checkoutsendtxt"), writes); });
}

// Deferred commands run in the order they are added here, not in the order their flags are raised.
void TestPanel::addDeferred(const QString& flag, std::function<void()> command) {
    deferred_.append({flag, std::move(command)});
}

void TestPanel::runInNextTick(const QString& flag) {
    // The flag is added only once, so pressing twice before the tick still runs the command once.
    CommandTrail::of(this).keepFor(flag); // the record names the control that asked, not the tick
    if (!raised_.contains(flag)) raised_.append(flag);
    QStringList order;
    for (const auto& d : deferred_)
        order << d.first;
    // The pending display gets the whole registered order, along with the control that asked.
    PendingCommands::of(this)->waiting(flag, CommandTrail::of(this).control(), order);
}

void TestPanel::setRangesFromSelection(const QString& voltageBox, const QString& currentBox) {
    // Both boxes show the ranges currently stored for the selected module.
    setTextOf(voltageBox, QString::number(selected().voltageRange));
    setTextOf(currentBox, QString::number(selected().currentRange));
}

std::optional<QByteArray> TestPanel::writeRanges(const QString& voltageBox, const QString& currentBox,
                                                 int reg, ByteCount count, Input input) {
    int values[2] = {0, 0};
    const QString boxes[2] = {voltageBox, currentBox};
    // Both boxes are checked before anything is sent; the first bad one stops the command with a
    // message.
    for (int k = 0; k < 2; ++k) {
        const QString text = textOf(boxes[k]);
        // The over-range test comes first, so "70000" gets the size message while "12.5" or "abc"
        // get the whole-number message.
        if (fmt::leadingNumber(text) >= 65536) {
            inform(this, QStringLiteral("数据超范围，应小于65536!"), QStringLiteral("失败!"),
                   Prompts::Icon::Critical);
            return std::nullopt;
        }
        const auto v = wholeInRange(text, 0, 65535);
        if (!v) {
            inform(this, QStringLiteral("量程应为0到65535之间的整数!"), QStringLiteral("失败!"),
                   Prompts::Icon::Critical);
            return std::nullopt;
        }
        values[k] = *v;
        CommandTrail::of(this).note(boxes[k], text);
    }
    // Past this point the values are valid; a closing window sends nothing.
    if (!beginCommand()) return std::nullopt;
    QByteArray request;
    // Modbus function 0x10 writes multiple registers: starting register high byte first, then the
    // fixed quantity and byte count bytes, then each range as two bytes high first.
    request.append('\x10');
    request.append(static_cast<char>(reg >> 8));
    request.append(static_cast<char>(reg & 0xFF));
    request.append(QByteArray::fromHex("000204"));
    for (int v : values) {
        request.append(static_cast<char>(v >> 8));
        request.append(static_cast<char>(v & 0xFF));
    }
    // A reply of 8 bytes is expected within 0.2 seconds; the address is put in front by exchange.
    const QByteArray reply = exchange(request, 8, 0.2, {.discardInput = input == Input::Discard});
    // Once closing the caller gets no reply at all, even if bytes came back.
    if (closing()) return std::nullopt;
    if (count == ByteCount::Shown) setReplyCount(static_cast<int>(reply.size()));
    // Any reply of at least 8 bytes is taken as success.
    if (reply.size() >= 8) {
        // Stored only once the module has taken them.
        selected().voltageRange = values[0];
        selected().currentRange = values[1];
        inform(this, QStringLiteral("模块配置成功!"), QStringLiteral("成功!"));
    } else {
        inform(this, QStringLiteral("模块配置失败!"), QStringLiteral("失败!"), Prompts::Icon::Critical);
    }
    // A short reply is still returned, after the failure message, so the caller can inspect it.
    return reply;
}

// Meant to be called once, after the panel has added its sections and commands: it finishes the
// layout and starts polling.
void TestPanel::load() {
    CommandTrail::of(this).watch(this, selected().modelCode);
    // FraOrder is shown even when no channel button placed it; the stretches added after it keep
    // every frame at the top of its column.
    if (!fraOrder_->parent()) rightColumn_->addWidget(fraOrder_);
    rightColumn_->addStretch();
    valueColumn_->addStretch();
    // The command column is as wide as its widest frame, so no button is cut off; a vertical scroll
    // bar, when the screen is too low, takes its own room beside it.
    commandsArea_->setFixedWidth(commandsArea_->widget()->sizeHint().width() +
                                 commandsArea_->verticalScrollBar()->sizeHint().width());
    // An assistive tool's toggle of an option is its click, so the panel is always in the mode it shows.
    for (QRadioButton* option : findChildren<QRadioButton*>())
        toggleActsAsClick(option);
    // The panel always opens in read mode.
    option2_->setChecked(true);
    if (skeleton_.modesAct)
        enterReadMode();
    else
        timer1_->start(pollInterval_); // nothing else of read mode: FraOrder and the lists stay as built
    // Applied after the mode switch, so these controls stay disabled even if read mode enabled
    // them.
    setEnabledOf(modes_.loadDisables, false);
    if (skeleton_.has(Skeleton::Clock)) {
        // The clock shows 0:00:00 and counts from there.
        timer2_->start();
        setTextOf(QStringLiteral("Label20"), QStringLiteral("0:00:00"));
    }
    // Centred, and no larger than the screen; where the user left this kind of panel last time, if a
    // screen is still there (restoreGeometry moves it onto one).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The units beside the boxes are a help, not worth a scroll bar: a panel they would make wider
        // than the screen goes without them (its recordings and trends still name every unit).
        if (sizeHint().width() > avail.width() - 40)
            for (QLabel* unit : findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Unit_"))))
                unit->hide();
        // Keeps 40 pixels of width and 60 of height free on the available screen area.
        resize(qMin(sizeHint().width(), avail.width() - 40), qMin(sizeHint().height(), avail.height() - 60));
        move(avail.center() - rect().center());
    }
    // A saved geometry for this panel name replaces the centred placement.
    const QByteArray saved = geometryStore()->value(name_).toByteArray();
    if (!saved.isEmpty()) restoreGeometry(saved);
}

// A new settings object each call, opened in the Windows group, where each panel's geometry is
// stored under its panel name.
std::unique_ptr<QSettings> TestPanel::geometryStore() {
    auto store = std::make_unique<QSettings>(QStringLiteral("QD"), QStringLiteral("QD"));
    store->beginGroup(QStringLiteral("Windows"));
    return store;
}

// ---- controls ----

QWidget* TestPanel::control(const QString& name) const {
    // findChild searches all descendants and takes the first widget with that name. A missing name
    // is logged and asserts in debug builds; in release builds the null is returned and callers
    // skip it.
    QWidget* w = findChild<QWidget*>(name);
    if (!w) {
        qCritical("%s: no control named %s", qPrintable(name_), qPrintable(name));
        Q_ASSERT_X(w, "TestPanel::control", qPrintable(name));
    }
    return w;
}

bool TestPanel::hasControl(const QString& name) const {
    // A quiet check: a missing name is neither logged nor asserted.
    return findChild<QWidget*>(name) != nullptr;
}

QString TestPanel::textOf(const QString& name) const {
    // QAbstractButton covers push buttons, check boxes and radio buttons alike; a widget of any
    // other type gives an empty string.
    QWidget* w = control(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

void TestPanel::setTextOf(const QString& name, const QString& text) {
    // A widget of a type not listed here is left unchanged without any message.
    QWidget* w = control(name);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(text); // editable: the edit text; otherwise the item with that text, if any
}

void TestPanel::setEnabledOf(const QStringList& names, bool enabled) {
    // A missing name is reported by control() and skipped, so the rest of the list is still set.
    for (const QString& n : names)
        if (QWidget* w = control(n)) w->setEnabled(enabled);
}

bool TestPanel::isReadMode() const {
    // The mode is read from the Option2 check state alone.
    return option2_->isChecked();
}

quint8 TestPanel::address() const {
    // Read from the selected module each time, so a change of selection applies to the next
    // exchange.
    return selected().addressByte();
}

QString TestPanel::addressText() const {
    // The address in the text form fmt::strNumber gives.
    return fmt::strNumber(address());
}

// ---- modes ----

void TestPanel::enterReadMode() {
    // Starting Timer1 also resets its countdown; FraOrder is disabled because channel commands
    // belong to set-up mode.
    timer1_->start(pollInterval_);
    if (skeleton_.has(Skeleton::Clock)) timer2_->start();
    setEnabledOf(modes_.readDisables, false);
    setEnabledOf(modes_.readEnables, true);
    fraOrder_->setEnabled(false);
    // The auto-verify box, where a panel has one, is usable only in read mode.
    if (auto* autoVerify = findChild<QCheckBox*>(QStringLiteral("CheAutodata"))) autoVerify->setEnabled(true);
    PendingCommands::of(this)->refresh();
}

bool TestPanel::setupRefused() {
    // Refuses only when the skeleton guards on auto-verify and the panel has a checked CheAutodata
    // box; any other case lets set-up mode go ahead.
    auto* autoVerify = findChild<QCheckBox*>(QStringLiteral("CheAutodata"));
    if (skeleton_.guard != Skeleton::Guard::AutoVerify || !autoVerify || !autoVerify->isChecked())
        return false;
    // The read option is checked again, so the options still show the mode the panel is really in.
    option2_->setChecked(true);
    inform(this, QStringLiteral("请先停止'自动检验数据'再进行调试！"), QStringLiteral("提示！"));
    return true;
}

void TestPanel::enterSetupMode() {
    if (setupRefused()) return;
    auto* autoVerify = findChild<QCheckBox*>(QStringLiteral("CheAutodata"));
    // With Timer1 stopped, a tick put off while the port was taken is not replayed, since the
    // released handler checks that the timer is active.
    timer1_->stop();
    timer2_->stop();
    setEnabledOf(modes_.setupEnables, true);
    setEnabledOf(modes_.setupDisables, false);
    fraOrder_->setEnabled(true);
    if (autoVerify) autoVerify->setEnabled(false);
    PendingCommands::of(this)->refresh();
}

// Only changes the interval; a stopped timer stays stopped.
void TestPanel::setPollInterval(int ms) {
    pollInterval_ = ms;
    timer1_->setInterval(ms);
}

void TestPanel::onSendPeriod() {
    auto* check1 = findChild<QCheckBox*>(QStringLiteral("Check1"));
    // Unchecking goes back to 100 ms and shows that in the box.
    if (!check1->isChecked()) {
        setTextOf(QStringLiteral("Text6"), QStringLiteral("100"));
        pollInterval_ = 100;
    } else {
        // A timer at 0 ms would stop ticking, and a few ms would flood the bus: keep the old period.
        const auto period = wholeInRangeOf(textOf(QStringLiteral("Text6")));
        if (!period) {
            check1->setChecked(false);
            inform(this, QStringLiteral("发送周期应为50到3600000之间的整数(毫秒)！"), QStringLiteral("提示"));
            return;
        }
        pollInterval_ = *period;
    }
    // setInterval on a running timer restarts its countdown with the new period.
    timer1_->setInterval(pollInterval_);
}

std::optional<int> TestPanel::wholeInRangeOf(const QString& text) {
    // Accepts whole numbers from 50 to 3600000 milliseconds.
    return qd::wholeInRange(text, 50, 3600000);
}

void TestPanel::onPortToggle() {
    // Ignored while the link is busy with an exchange.
    if (link().busy()) return;
    if (link().portOpen()) {
        link().setPortOpen(false);
    } else if (!link().setPortOpen(true)) {
        // A failed open shows the link's error text.
        inform(this, link().errorString(), appTitle(), Prompts::Icon::Warning);
    }
    showPortState();
}

void TestPanel::showPortState() {
    // The caption names the action the button will take next.
    if (portToggle_)
        portToggle_->setText(link().portOpen() ? QStringLiteral("关闭串口") : QStringLiteral("打开串口"));
}

void TestPanel::onTimer2() {
    // Carries seconds into minutes and minutes into hours: 0:59:59 becomes 1:00:00; hours grow
    // without limit.
    if (++seconds_ == 60) {
        seconds_ = 0;
        if (++minutes_ == 60) {
            minutes_ = 0;
            ++hours_;
        }
    }
    setTextOf(QStringLiteral("Label20"),
              QStringLiteral("%1:%2:%3")
                  .arg(fmt::strNumber(hours_), fmt::strNumber(minutes_), fmt::strNumber(seconds_)));
}

// ---- polling ----

void TestPanel::onTimer1() {
    // When the port is taken, the tick is marked due rather than dropped; the released handler
    // runs it.
    if (link().taken()) {
        // The port is taken; this tick runs as soon as it is free.
        tickDue_ = true;
        return;
    }
    pollOnce();
}

void TestPanel::pollOnce() {
    // Checked again here because a replayed tick arrives later through the event loop.
    if (closing() || link().taken()) return;
    CommandScope scope(this);
    // Cleared now that this tick is running, so the released handler does not start a second one.
    tickDue_ = false;
    if (clearLogEachTick_) logSet(QString());
    beforeReads();
    bool good = true;
    // The size is read on each pass, so reads added or removed by a decode change how many run
    // this tick.
    for (int i = 0; i < reads_.size(); ++i) {
        const PollRead read = reads_[i]; // a decode may change the list
        // A pause, a before hook or a read can let other events run; if the scope ends meanwhile
        // the tick stops at once and neither the result nor deferred commands apply.
        if (read.pauseBeforeMs > 0 && !scope.pause(read.pauseBeforeMs)) return;
        if (read.before) {
            read.before();
            if (!scope.alive()) return;
        }
        if (read.clearLogBefore) logSet(QString());
        runRead(i, read, good);
        if (!scope.alive()) return;
    }
    // Recorded only when every read has run; a tick ended early leaves the previous value.
    lastTickGood_ = good;
    afterReads();
    // Deferred commands, in their fixed order.
    for (const auto& [flag, command] : deferred_) {
        if (!scope.alive()) return;
        if (!raised_.contains(flag)) continue;
        // The flag is dropped before its command runs, so raising it again during the command
        // queues it for the next tick.
        raised_.removeAll(flag);
        CommandTrail::of(this).resume(flag);
        command();
        // The pending display hears of the run only when the window is still alive.
        if (scope.alive()) PendingCommands::of(this)->ran(flag);
    }
    if (scope.alive()) emit tickFinished();
}

void TestPanel::runRead(int index, const PollRead& read, bool& good) {
    // Sent as a poll exchange with the read's own expected length, timeout and acceptance rule.
    const Reply reply = exchange(read.payload(), {.expect = read.expected(),
                                                  .timeout = read.timeout,
                                                  .pumpBeforeRead = read.pumpBeforeRead,
                                                  .poll = true,
                                                  .accept = read.accept});
    // An aborted wait marks the tick bad but counts nothing, logs nothing and calls no hook.
    if (reply.outcome == Outcome::Aborted) {
        good = false;
        return;
    }
    // The received hook sees the raw bytes before they are judged.
    if (read.received) read.received(reply.bytes);
    const int n = read.expected();
    const bool exact = reply.exactly(n);
    const int least = read.atLeast > 0 ? read.atLeast : n;
    // Accepted on exactly the expected length, or, for AtLeast reads, on at least atLeast bytes
    // (the expected length when atLeast is 0). For example with 9 expected, AtLeast and a 12-byte
    // reply the read is accepted and decode is told it was not exact.
    const bool accepted = exact || (read.accept == Accept::AtLeast && reply.size() >= least);
    // A read without its own counter counts on the skeleton's sent counter; nothing is counted
    // when that label does not exist.
    const QString counter = read.counter.isEmpty() ? skeleton_.sentCounterName() : read.counter;
    const bool counts = read.countWhen != CountWhen::Never && hasControl(counter);
    if (accepted) {
        if (read.decode) read.decode(reply.bytes, exact);
        if (counts) increment(counter);
        return;
    }
    good = false;
    // EveryPoll reads count their attempt even when the reply is refused.
    if (read.countWhen == CountWhen::EveryPoll && counts) increment(counter);
    if (read.onError == OnError::Silent) return;
    if (read.onError == OnError::Append)
        logAppend(read.errorText);
    else
        logSet(read.errorText);
    // The error number is the read's position counting from 1, so a failure in the first read
    // shows 1.
    countError(index + 1);
}

Reply TestPanel::exchange(const QByteArray& payloadAfterAddress, const ExchangeSpec& how) {
    QByteArray payload;
    // The panel's address byte goes first, then the payload as given.
    payload.append(static_cast<char>(address()));
    payload.append(payloadAfterAddress);
    CommandScope scope(this);
    return scope.exchange(payload, how);
}

QByteArray TestPanel::exchange(const QByteArray& payloadAfterAddress, int expected, double timeoutSeconds,
                               ExchangeOptions options) {
    const Reply r =
        exchange(payloadAfterAddress, {.expect = expected,
                                       .timeout = timeoutSeconds,
                                       .crc = options.appendCrc ? Crc::Append : Crc::AsGiven,
                                       .input = options.discardInput ? Input::Discard : Input::Keep,
                                       .pumpBeforeRead = options.pumpBeforeRead});
    // Once closing, the caller gets empty bytes whatever came back.
    return closing() ? QByteArray() : r.bytes;
}

QByteArray TestPanel::exchangeOutsidePoll(const QByteArray& payloadAfterAddress, int expected, double timeout,
                                          Input input) {
    // Timer1 is stopped so no tick starts while this exchange waits, and a closed port is opened
    // first.
    timer1_->stop();
    if (!link().portOpen()) link().setPortOpen(true);
    const QByteArray reply =
        exchange(payloadAfterAddress, expected, timeout, {.discardInput = input == Input::Discard});
    // Timer1 starts again unless the window began closing during the exchange.
    if (!closing()) timer1_->start();
    return reply;
}

// Builds a Modbus 0x10 write that sets count registers to zero: register high byte first, a
// one-byte count after a zero byte, the byte count, then two zero bytes per register. For example
// reg 0x0010 and count 2 give 10 00 10 00 02 04 00 00 00 00. The address byte is added by
// exchange.
QByteArray zeroRegisters(int reg, int count) {
    QByteArray request;
    request.append('\x10');
    request.append(static_cast<char>(reg >> 8));
    request.append(static_cast<char>(reg & 0xFF));
    request.append('\x00');
    request.append(static_cast<char>(count));
    request.append(static_cast<char>(2 * count));
    request.append(QByteArray(2 * count, '\0'));
    return request;
}

void TestPanel::clearEnergy(const EnergyClear& row) {
    if (closing()) return;
    // Every energy clear passes here: the one place a question before it belongs. A row with a question
    // of its own asks only that; a deferred one was asked about when its button was pressed.
    if (!row.confirmText.isEmpty()) {
        if (!confirm(this, row.confirmText, QStringLiteral("提示"))) return;
    } else if (row.nextTickFlag.isEmpty() && !confirmModuleChange(QStringLiteral("电量"))) {
        return;
    }
    // Outside the poll, as exchangeOutsidePoll; the row says whether a longer answer is taken.
    timer1_->stop();
    if (!link().portOpen()) link().setPortOpen(true);
    const QByteArray reply =
        exchange(row.request,
                 {.expect = row.expect, .timeout = row.timeout, .input = row.input, .accept = row.accept})
            .bytes;
    // A window closing during the wait shows nothing and leaves Timer1 stopped.
    if (closing()) return;
    timer1_->start();
    setReplyCount(static_cast<int>(reply.size()));
    // An empty reply with keepLogOnSilence leaves the debug text as it was; the reply count
    // already shows 0.
    if (reply.isEmpty() && row.keepLogOnSilence) return;
    switch (row.shown) {
    case EnergyClear::Shown::Packed:
        // Packed is the Spaced dump with every space removed.
        logSet(fmt::dumpBytes(reply, row.expect).remove(QLatin1Char(' ')));
        break;
    case EnergyClear::Shown::Spaced:
        logSet(fmt::dumpBytes(reply, row.expect));
        break;
    case EnergyClear::Shown::WholeHex:
        logSet(QString::fromLatin1(reply.toHex().toUpper()));
        break;
    case EnergyClear::Shown::ByPanel:
        // ByPanel leaves the showing to the row's own report hook, when it has one.
        if (row.report) row.report(reply);
        break;
    }
}

bool TestPanel::confirmModuleChange(const QString& lost) {
    // With confirmation turned off every change goes ahead without a question.
    if (!ChangeConfirmation::enabled()) return true;
    // The text names the address, the shown model and what is lost; the lost value fills both %3
    // places.
    const QString text = QStringLiteral("确定要清零地址%1 %2的%3吗？\n模块中已累计的%3将丢失。")
                             .arg(QString::number(address()), fmt::shownModel(selected().modelCode), lost);
    // Enter on the box cancels: a slip of the key must not wipe a meter.
    return Prompts::current().message(this, text, QStringLiteral("修改模块前确认"), Prompts::Icon::Warning,
                                      Prompts::Buttons::OkCancelDefaultCancel) == Prompts::Answer::Ok;
}

bool TestPanel::pause(int ms) {
    // A scope of its own; a false result tells the caller to stop, as pollOnce does when its
    // scope's pause fails.
    CommandScope scope(this);
    return scope.pause(ms);
}

bool TestPanel::closing() const {
    // Closing begins with the first handled closeEvent and does not end.
    return life_->closing();
}

bool TestPanel::beginCommand() {
    // Whether a command may still start; it is refused only once closing has begun.
    return !closing();
}

void TestPanel::increment(const QString& counterLabel) {
    // The label's text is advanced by fmt::incrementCounterText.
    setTextOf(counterLabel, fmt::incrementCounterText(textOf(counterLabel)));
}

void TestPanel::countError(int readNumber) {
    // Panels without LabErr skip the count, as the label is checked first.
    if (hasControl(QStringLiteral("LabErr"))) increment(QStringLiteral("LabErr"));
    if (skeleton_.has(Skeleton::ErrorType))
        setTextOf(QStringLiteral("Laberr_type"), QString::number(readNumber));
}

void TestPanel::logSet(const QString& text) {
    // The buffer is kept equal to the shown text.
    text4_->setPlainText(text);
    replyBuffer_ = text;
}

void TestPanel::logAppend(const QString& text) {
    // Built from the box's current text, so anything typed into the box stays in front of the new
    // text.
    replyBuffer_ = text4_->toPlainText() + text;
    text4_->setPlainText(replyBuffer_);
}

QString TestPanel::logText() const {
    return text4_->toPlainText();
}

// Replaces the shown count of reply bytes.
void TestPanel::setReplyCount(int n) {
    setTextOf(QStringLiteral("Labfhzj"), QString::number(n));
}

void TestPanel::addReplyCount(int n) {
    // Adds to the number at the start of the current text: "12" plus 8 shows 20.
    setTextOf(QStringLiteral("Labfhzj"),
              fmt::generalNumber(fmt::leadingNumber(textOf(QStringLiteral("Labfhzj"))) + n));
}

void TestPanel::closeEvent(QCloseEvent* event) {
    // The close is always accepted; a second close while already closing does nothing more.
    event->accept();
    if (closing()) return;
    timer1_->stop();
    timer2_->stop();
    tickDue_ = false;
    // Geometry is saved only when the window is visible, under the panel name load() reads it
    // from.
    if (isVisible()) geometryStore()->setValue(name_, saveGeometry());
    // The main window is enabled again as this panel closes.
    if (env_.mainWindow) env_.mainWindow->setEnabled(true);
    // A wait of ours ends now; its handler sees Aborted and touches nothing more.
    life_->close(link());
}

} // namespace qd
