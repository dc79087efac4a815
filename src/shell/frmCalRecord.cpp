/*
 * Shows the calibration record as a filtered, read-only table, driven from one in-memory list.
 * reload reads every entry of the record file into all_, fillModels adds each model code not yet
 * offered to the combo, the date range is reset to run from the oldest entry to today, and
 * applyFilters copies the entries that pass into shown_ and rebuilds the table and the count line.
 * Each filter widget reruns applyFilters when it changes, and entries the record appends while the
 * window is open join all_ without the file being read again. exportCsv writes shown_, so the file
 * holds exactly the rows the table shows.
 */
#include "shell/frmCalRecord.h"

#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "shell/CsvFile.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qd {
namespace {

// Header of both the table and the CSV; the order must match the ten strings that cells returns,
// column for column.
const QStringList kCaptions = {
    QStringLiteral("时间"), QStringLiteral("地址"),     QStringLiteral("型号"), QStringLiteral("窗口"),
    QStringLiteral("命令"), QStringLiteral("控件"),     QStringLiteral("请求"), QStringLiteral("应答"),
    QStringLiteral("结果"), QStringLiteral("计算依据"),
};

} // namespace

// record_ is a QPointer, so a record destroyed before this window makes reload give an empty list
// and the count line an empty path, rather than reading through a dangling pointer.
frmCalRecord::frmCalRecord(CalibrationRecord& record, QWidget* parent) : QWidget(parent), record_(&record) {
    setObjectName(QStringLiteral("frmCalRecord"));
    setWindowTitle(QStringLiteral("校准记录"));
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
    TxtAddress_->setPlaceholderText(QStringLiteral("全部"));
    TxtAddress_->setMaximumWidth(60);
    bar->addWidget(TxtAddress_);
    addCaption(QStringLiteral("Label2"), QStringLiteral("型号:"));
    CboModel_ = new QComboBox(this);
    CboModel_->setObjectName(QStringLiteral("CboModel"));
    CboModel_->setMinimumWidth(100);
    CboModel_->addItem(QStringLiteral("全部"));
    bar->addWidget(CboModel_);
    addCaption(QStringLiteral("Label3"), QStringLiteral("日期:"));
    DateFrom_ = new QDateEdit(this);
    DateFrom_->setObjectName(QStringLiteral("DateFrom"));
    DateTo_ = new QDateEdit(this);
    DateTo_->setObjectName(QStringLiteral("DateTo"));
    for (QDateEdit* d : {DateFrom_, DateTo_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    bar->addWidget(DateFrom_);
    addCaption(QStringLiteral("Label4"), QStringLiteral("至"));
    bar->addWidget(DateTo_);
    bar->addStretch();
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("CmdRefresh"));
    bar->addWidget(refresh);
    auto* exportCsv = new QPushButton(QStringLiteral("导出CSV…"), this);
    exportCsv->setObjectName(QStringLiteral("CmdExport"));
    bar->addWidget(exportCsv);
    column->addLayout(bar);

    // One column per caption, so adding a caption here and a string in cells widens both the table
    // and the CSV.
    LstRecord_ = new QTableWidget(0, static_cast<int>(kCaptions.size()), this);
    LstRecord_->setObjectName(QStringLiteral("LstRecord"));
    LstRecord_->setHorizontalHeaderLabels(kCaptions);
    LstRecord_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LstRecord_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LstRecord_->setWordWrap(false);
    LstRecord_->verticalHeader()->hide();
    LstRecord_->horizontalHeader()->setStretchLastSection(true);
    // Widths for the first nine columns only; the tenth, the basis of the result, takes what is
    // left because the last section stretches.
    const int widths[] = {175, 44, 70, 120, 110, 90, 200, 200, 80};
    for (int k = 0; k < 9; ++k)
        LstRecord_->setColumnWidth(k, widths[k]);
    column->addWidget(LstRecord_, 1);
    LabCount_ = new QLabel(this);
    LabCount_->setObjectName(QStringLiteral("LabCount"));
    column->addWidget(LabCount_);

    connect(TxtAddress_, &QLineEdit::textChanged, this, &frmCalRecord::applyFilters);
    connect(CboModel_, &QComboBox::currentIndexChanged, this, &frmCalRecord::applyFilters);
    connect(DateFrom_, &QDateEdit::dateChanged, this, &frmCalRecord::applyFilters);
    connect(DateTo_, &QDateEdit::dateChanged, this, &frmCalRecord::applyFilters);
    connect(refresh, &QPushButton::clicked, this, &frmCalRecord::reload);
    connect(exportCsv, &QPushButton::clicked, this, &frmCalRecord::CmdExport_Click);
    // A new entry is added to the lists in memory and the models and filters brought up to date,
    // without the file being read again.
    connect(&record, &CalibrationRecord::appended, this, [this](const CalibrationEntry& e) {
        all_.append(e);
        fillModels();
        // A record of today is shown even when the range ended yesterday, as the window was opened then.
        if (DateTo_->date() < e.time.date()) DateTo_->setDate(e.time.date());
        applyFilters();
    });

    // Runs only after every widget and connection exists, because it reads and sets all the filter
    // widgets.
    reload();
    resize(1300, 520);
}

void frmCalRecord::reload() {
    all_ = record_ ? CalibrationRecord::load(record_->path()) : QList<CalibrationEntry>{};
    fillModels();
    const QDate today = QDate::currentDate();
    // Starts at today and moves back to the oldest entry's day, so an empty file gives a range of
    // today alone, and an entry three days old moves the start three days back.
    QDate first = today;
    for (const CalibrationEntry& e : all_)
        first = qMin(first, e.time.date());
    {
        // Both dates are set with signals blocked so applyFilters runs once, after both, instead
        // of twice with a half-updated range.
        const QSignalBlocker a(DateFrom_), b(DateTo_);
        DateFrom_->setDate(first);
        DateTo_->setDate(today);
    }
    applyFilters();
}

// Only adds: a model that leaves the file stays in the combo, and codes added later go after the
// ones already there, so the list is sorted per batch, not as a whole.
void frmCalRecord::fillModels() {
    QStringList models;
    for (const CalibrationEntry& e : all_)
        if (!e.model.isEmpty() && !models.contains(e.model)) models << e.model;
    models.sort();
    const QSignalBlocker block(CboModel_);
    for (const QString& m : models)
        if (CboModel_->findText(m) < 0) CboModel_->addItem(m);
}

bool frmCalRecord::passes(const CalibrationEntry& e) const {
    const QString address = TxtAddress_->text().trimmed();
    // A blank box passes every address; text that wholeInRange does not take as a number from 0 to
    // 255 hides every entry rather than being ignored.
    if (!address.isEmpty()) {
        const auto a = wholeInRange(address, 0, 255);
        if (!a || e.address != *a) return false;
    }
    // Index 0 is the "全部" item and passes every model.
    if (CboModel_->currentIndex() > 0 && e.model != CboModel_->currentText()) return false;
    const QDate day = e.time.date();
    // Compared by calendar day, both ends included; a start after the end lets nothing through.
    return day >= DateFrom_->date() && day <= DateTo_->date();
}

QStringList frmCalRecord::cells(const CalibrationEntry& e) {
    return {e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
            QString::number(e.address),
            e.model,
            e.window,
            e.caption,
            e.control,
            frameHex(e.request),
            frameHex(e.reply),
            e.outcomeText(),
            e.valuesText()};
}

void frmCalRecord::applyFilters() {
    // Rebuilt from scratch each time, keeping the order of all_.
    shown_.clear();
    for (const CalibrationEntry& e : all_)
        if (passes(e)) shown_.append(e);
    // setRowCount drops surplus rows or adds empty ones; each cell then gets a new item, which the
    // table owns and which replaces the old one.
    LstRecord_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < shown_.size(); ++row) {
        const QStringList c = cells(shown_[row]);
        for (int k = 0; k < c.size(); ++k) {
            auto* item = new QTableWidgetItem(c[k]);
            item->setToolTip(c[k]);
            LstRecord_->setItem(row, k, item);
        }
    }
    // Shown count, total count, then the file path in the platform's separators, or nothing once
    // the record is gone.
    LabCount_->setText(QStringLiteral("显示 %1 条，共 %2 条  %3")
                           .arg(shown_.size())
                           .arg(all_.size())
                           .arg(record_ ? QDir::toNativeSeparators(record_->path()) : QString()));
}

bool frmCalRecord::exportCsv(const QString& path) const {
    // The header row goes first, followed by one row per shown entry.
    QList<QStringList> rows{kCaptions};
    for (const CalibrationEntry& e : shown_)
        rows << cells(e);
    const QByteArray bytes = csvFileBytes(rows);
    QFile f(path);
    // True only when the file opens (old contents discarded), every byte is written and the flush
    // succeeds; a short write gives false.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

void frmCalRecord::CmdExport_Click() {
    const QString proposed =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/校准记录.csv");
    const auto path = Prompts::current().saveFileName(this, QStringLiteral("导出CSV"), proposed,
                                                      QStringLiteral("CSV (*.csv)"));
    // No path or an empty one means the dialog was cancelled, and nothing is written.
    if (!path || path->isEmpty()) return;
    if (!exportCsv(*path))
        inform(this, QStringLiteral("文件保存失败：%1").arg(*path), QStringLiteral("提示"),
               Prompts::Icon::Warning);
}

} // namespace qd
