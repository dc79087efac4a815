/*
 * Shows every frame that passes the traffic tap in a filterable table backed by a TrafficModel.
 * The constructor registers a tap listener that feeds each FrameEvent straight into the model, and
 * the destructor removes that listener again. The address box, source list and outcome list each
 * push one filter into the model. The model's refreshed and sourcesChanged signals come back here
 * to scroll, recount and grow the source list. The save buttons ask for a path through Prompts and
 * write the shown rows either as CSV or as text lines.
 */
#include "shell/frmMonitor.h"

#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "shell/CsvFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace qd {
namespace {

// One entry of the outcome list: the caption the user sees and the filter it selects.
struct OutcomeChoice {
    const char* caption;
    TrafficModel::OutcomeFilter filter;
};
// The combo box gets these entries in this order, and applyOutcome indexes this array by the
// combo's current index, so the two stay aligned. The first entry, All, is also the starting
// selection.
const OutcomeChoice kOutcomeChoices[] = {
    {"全部", TrafficModel::OutcomeFilter::All},
    {"仅失败", TrafficModel::OutcomeFilter::Failures},
    {"完整", TrafficModel::OutcomeFilter::Complete},
    {"不足(超时)", TrafficModel::OutcomeFilter::Short},
    {"无应答", TrafficModel::OutcomeFilter::Nothing},
    {"超长", TrafficModel::OutcomeFilter::Longer},
    {"较长(已接受)", TrafficModel::OutcomeFilter::LongerTaken},
    {"异常应答", TrafficModel::OutcomeFilter::Exception},
    {"设备丢失", TrafficModel::OutcomeFilter::DeviceLost},
    {"已中止", TrafficModel::OutcomeFilter::Aborted},
    {"未发送", TrafficModel::OutcomeFilter::Refused},
};

struct ColumnWidth {
    TrafficModel::Column column;
    int width;
};
// Starting widths in pixels. The Bytes column has no entry because it stretches to fill the rest
// of the row.
const ColumnWidth kWidths[] = {
    {TrafficModel::Time, 100},     {TrafficModel::Address, 48}, {TrafficModel::Function, 56},
    {TrafficModel::Direction, 64}, {TrafficModel::Length, 76},  {TrafficModel::Crc, 48},
    {TrafficModel::Outcome, 92},   {TrafficModel::Source, 130},
};

// Truncates any existing file, then returns true only if every byte was written and the flush
// succeeded. A failed open writes nothing and returns false. The file closes when f goes out of
// scope.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size() && f.flush();
}

} // namespace

// The capacity is passed to the model. The model is created with this window as its parent, so it
// is destroyed together with the window.
frmMonitor::frmMonitor(int capacity, QWidget* parent)
    : QWidget(parent), model_(new TrafficModel(capacity, this)) {
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("通讯监视"));
    // Qt::Window keeps the monitor a top-level window even when a parent is given, so it can sit
    // beside any panel.
    setWindowFlag(Qt::Window);

    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto addCaption = [&](const QString& name, const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(name);
        bar->addWidget(label);
    };
    addCaption(QStringLiteral("Label1"), QStringLiteral("地址:"));
    TxtAddress_ = new QLineEdit(this);
    TxtAddress_->setObjectName(QStringLiteral("TxtAddress"));
    // The placeholder tells the user that an empty box means every address.
    TxtAddress_->setPlaceholderText(QStringLiteral("全部"));
    TxtAddress_->setMaximumWidth(60);
    bar->addWidget(TxtAddress_);
    addCaption(QStringLiteral("Label2"), QStringLiteral("来源:"));
    CboSource_ = new QComboBox(this);
    CboSource_->setObjectName(QStringLiteral("CboSource"));
    CboSource_->setMinimumWidth(140);
    CboSource_->addItem(QStringLiteral("全部"));
    bar->addWidget(CboSource_);
    addCaption(QStringLiteral("Label3"), QStringLiteral("结果:"));
    CboOutcome_ = new QComboBox(this);
    CboOutcome_->setObjectName(QStringLiteral("CboOutcome"));
    for (const OutcomeChoice& c : kOutcomeChoices)
        CboOutcome_->addItem(QString::fromUtf8(c.caption));
    bar->addWidget(CboOutcome_);
    CheFollow_ = new QCheckBox(QStringLiteral("跟随最新"), this);
    CheFollow_->setObjectName(QStringLiteral("CheFollow"));
    // Following starts on, so new frames scroll into view until the user unticks the box.
    CheFollow_->setChecked(true);
    bar->addWidget(CheFollow_);
    bar->addStretch();
    CmdPause_ = new QPushButton(QStringLiteral("暂停"), this);
    CmdPause_->setObjectName(QStringLiteral("CmdPause"));
    // The checkable button holds the paused state itself; CmdPause_Click reads that state back.
    CmdPause_->setCheckable(true);
    bar->addWidget(CmdPause_);
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("CmdClear"));
    bar->addWidget(clear);
    auto* saveCsv = new QPushButton(QStringLiteral("保存CSV…"), this);
    saveCsv->setObjectName(QStringLiteral("CmdSaveCsv"));
    bar->addWidget(saveCsv);
    auto* saveText = new QPushButton(QStringLiteral("保存文本…"), this);
    saveText->setObjectName(QStringLiteral("CmdSaveText"));
    bar->addWidget(saveText);
    column->addLayout(bar);

    GrdFrames_ = new QTableView(this);
    GrdFrames_->setObjectName(QStringLiteral("GrdFrames"));
    GrdFrames_->setModel(model_);
    GrdFrames_->setWordWrap(false);
    GrdFrames_->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdFrames_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdFrames_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed row heights: a hundred thousand rows cost nothing to lay out.
    QHeaderView* rows = GrdFrames_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* columns = GrdFrames_->horizontalHeader();
    for (const ColumnWidth& w : kWidths)
        GrdFrames_->setColumnWidth(w.column, w.width);
    // Only the Bytes column stretches; every other column keeps the width set just above.
    columns->setSectionResizeMode(TrafficModel::Bytes, QHeaderView::Stretch);
    column->addWidget(GrdFrames_, 1);

    LabCount_ = new QLabel(this);
    LabCount_->setObjectName(QStringLiteral("LabCount"));
    column->addWidget(LabCount_);

    connect(TxtAddress_, &QLineEdit::textChanged, this, &frmMonitor::applyAddress);
    connect(CboSource_, &QComboBox::currentIndexChanged, this, &frmMonitor::applySource);
    connect(CboOutcome_, &QComboBox::currentIndexChanged, this, &frmMonitor::applyOutcome);
    connect(CmdPause_, &QPushButton::clicked, this, &frmMonitor::CmdPause_Click);
    connect(clear, &QPushButton::clicked, this, &frmMonitor::CmdClear_Click);
    connect(saveCsv, &QPushButton::clicked, this, &frmMonitor::CmdSaveCsv_Click);
    connect(saveText, &QPushButton::clicked, this, &frmMonitor::CmdSaveText_Click);
    // Ticking the box jumps to the latest row at once instead of waiting for the next refresh.
    connect(CheFollow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) GrdFrames_->scrollToBottom();
    });
    connect(model_, &TrafficModel::sourcesChanged, this, &frmMonitor::fillSources);
    connect(model_, &TrafficModel::refreshed, this, &frmMonitor::afterRefresh);

    // The lambda captures the model pointer rather than this. The returned id is kept so that the
    // destructor can unregister exactly this listener.
    listener_ = TrafficTap::addListener([m = model_](const FrameEvent& e) { m->add(e); });
    showCount();
    resize(1150, 600);
}

frmMonitor::~frmMonitor() {
    // This runs in the destructor body, before QObject deletes the child model, so the tap is
    // unhooked while the model it calls still exists.
    TrafficTap::removeListener(listener_);
}

void frmMonitor::applyAddress() {
    const QString text = TxtAddress_->text().trimmed();
    // An empty text, or any text wholeInRange rejects for 0 to 255, leaves address empty, and that
    // clears the filter. For example, "12" filters to address 12, while "x" turns red and filters
    // nothing.
    const auto address = wholeInRange(text, 0, 255);
    // A text that is no address filters nothing and says so in red.
    QPalette pal = TxtAddress_->palette();
    pal.setColor(QPalette::Text,
                 text.isEmpty() || address ? palette().color(QPalette::Text) : QColor(Qt::red));
    TxtAddress_->setPalette(pal);
    model_->setAddressFilter(address);
}

void frmMonitor::applySource() {
    // Index 0 is the all-sources entry and -1 means no entry is selected. In both cases an empty
    // string is sent instead of a caption.
    model_->setSourceFilter(CboSource_->currentIndex() <= 0 ? QString() : CboSource_->currentText());
}

void frmMonitor::applyOutcome() {
    // qMax maps a -1 index (nothing selected) to the first choice, All, so the array is never read
    // before its start.
    model_->setOutcomeFilter(kOutcomeChoices[qMax(0, CboOutcome_->currentIndex())].filter);
}

void frmMonitor::fillSources() {
    // New sources join the list; the one chosen stays chosen.
    for (const QString& s : model_->sources())
        if (CboSource_->findText(s) < 0) CboSource_->addItem(s);
}

void frmMonitor::afterRefresh() {
    if (CheFollow_->isChecked()) GrdFrames_->scrollToBottom();
    showCount();
}

void frmMonitor::showCount() {
    // The first number counts the rows that pass the filters and the second the frames the model
    // keeps. For example, 40 shown out of 1000 kept.
    QString text = QStringLiteral("显示 %1 帧，保留 %2 帧（最多 %3 帧）")
                       .arg(model_->rowCount())
                       .arg(model_->framesKept())
                       .arg(TrafficModel::kCapacity);
    if (model_->paused()) text += QStringLiteral("，已暂停");
    LabCount_->setText(text);
}

void frmMonitor::CmdPause_Click() {
    // When clicked fires, isChecked already holds the new state. Checked therefore means paused,
    // and the caption then offers 继续.
    const bool pause = CmdPause_->isChecked();
    CmdPause_->setText(pause ? QStringLiteral("继续") : QStringLiteral("暂停"));
    model_->setPaused(pause);
    // Redrawn here so that the paused note appears on the label at once.
    showCount();
}

void frmMonitor::CmdClear_Click() {
    model_->clear();
}

// Builds the line as: time; an arrow (→ for sent, ← otherwise); the bytes, if any; then length,
// CRC and outcome in parentheses; then the source.
QString frmMonitor::textLine(int row) const {
    const QStringList c = model_->cells(row);
    const bool sent = model_->shownRow(row).direction == FrameDirection::Sent;
    QStringList notes{c[TrafficModel::Length]};
    // An empty CRC cell adds no note, so the parentheses never hold a bare "CRC".
    if (!c[TrafficModel::Crc].isEmpty()) notes << QStringLiteral("CRC ") + c[TrafficModel::Crc];
    notes << c[TrafficModel::Outcome];
    QString line = c[TrafficModel::Time] + (sent ? QStringLiteral(" →") : QStringLiteral(" ←"));
    if (!c[TrafficModel::Bytes].isEmpty()) line += QLatin1Char(' ') + c[TrafficModel::Bytes];
    return line + QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QStringLiteral(") ") +
           c[TrafficModel::Source];
}

bool frmMonitor::saveCsv(const QString& path) const {
    // Spreadsheets read "7/7" as a date, so length and awaited length get a column each, and the time
    // carries its date so a file that spans midnight still sorts.
    QList<QStringList> rows;
    QStringList header;
    // The Length column becomes two header cells. The data loop below splits it at the same index,
    // so header and rows stay aligned.
    for (int k = 0; k < TrafficModel::ColumnCount; ++k) {
        if (k == TrafficModel::Length)
            header << QStringLiteral("长度") << QStringLiteral("期望长度");
        else
            header << model_->headerData(k, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // The two extra columns go at the end, so the model's own column order is kept.
    rows << header + QStringList{QStringLiteral("单调时钟(s)"), QStringLiteral("超时(s)")};
    for (int row = 0; row < model_->rowCount(); ++row) {
        const TrafficRow& r = model_->shownRow(row);
        const QStringList c = model_->cells(row);
        QStringList line;
        for (int k = 0; k < TrafficModel::ColumnCount; ++k) {
            if (k == TrafficModel::Time)
                line << QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(
                    QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            else if (k == TrafficModel::Length)
                line << QString::number(r.bytes.size())
                     << (r.direction == FrameDirection::Sent ? QString() : QString::number(r.expect));
            else
                line << c[k];
        }
        // Nanoseconds become seconds with three decimals; for example, 1234567890 ns is written as
        // 1.235.
        rows << line + QStringList{QString::number(static_cast<double>(r.monotonicNs) / 1e9, 'f', 3),
                                   QString::number(r.timeout)};
    }
    // csvFileBytes turns the rows into file bytes, and the result of writeFile is returned
    // unchanged.
    return writeFile(path, csvFileBytes(rows));
}

bool frmMonitor::saveText(const QString& path) const {
    QString text;
    // Each shown row, in display order, becomes one line ending in a newline; the whole text is
    // then written as UTF-8.
    for (int row = 0; row < model_->rowCount(); ++row)
        text += textLine(row) + QLatin1Char('\n');
    return writeFile(path, text.toUtf8());
}

void frmMonitor::CmdSaveCsv_Click() {
    saveAs(QStringLiteral("保存为CSV"), QStringLiteral("csv"), QStringLiteral("CSV (*.csv)"),
           [this](const QString& path) { return saveCsv(path); });
}

void frmMonitor::CmdSaveText_Click() {
    saveAs(QStringLiteral("保存为文本"), QStringLiteral("txt"), QStringLiteral("文本 (*.txt)"),
           [this](const QString& path) { return saveText(path); });
}

void frmMonitor::saveAs(const QString& title, const QString& suffix, const QString& filter,
                        const std::function<bool(const QString&)>& save) {
    // Proposes a file in the Documents folder named 通讯监视-, then the current time as
    // yyyyMMdd-HHmmss, then the given suffix.
    const QString proposed =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
        QStringLiteral("/通讯监视-%1.%2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
    const auto path = Prompts::current().saveFileName(this, title, proposed, filter);
    // A cancelled dialog (no path) or an empty path ends quietly. Only a failed write is reported
    // to the user.
    if (!path || path->isEmpty()) return;
    if (!save(*path))
        inform(this, QStringLiteral("文件保存失败：%1").arg(*path), QStringLiteral("提示"),
               Prompts::Icon::Warning);
}

} // namespace qd
