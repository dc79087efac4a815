/*
 * Adds the "记录数据" checkbox and the "趋势图" button to a panel's frame and drives both from the
 * panel's poll tick. Each tickFinished writes one CSV row while a recorder is set, and samples the
 * trend window if one has been made. The panel's Close event, caught through the event filter,
 * stops recording and closes the trend window. recorder_ is set only after its file opened, and it
 * is reset whenever recording ends.
 */
#include "panels/framework/PanelRecording.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/TrendWindow.h"
#include "panels/framework/ValueRecorder.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace qd {

PanelRecording::PanelRecording(TestPanel* panel, QGroupBox* frame, const SelectedModule* selected)
    : QObject(panel), panel_(panel), selected_(selected) {
    setObjectName(QStringLiteral("PanelRecording"));
    record_ = new QCheckBox(QStringLiteral("记录数据"), frame);
    record_->setObjectName(QStringLiteral("CheRecord"));
    trend_ = new QPushButton(QStringLiteral("趋势图"), frame);
    trend_->setObjectName(QStringLiteral("CmdTrend"));
    if (auto* grid = qobject_cast<QGridLayout*>(frame->layout())) {
        // An empty grid starts at row 0. Otherwise the pair goes on a new row below what the grid
        // holds, with the trend button spanning columns 1 and 2.
        const int row = grid->count() == 0 ? 0 : grid->rowCount();
        grid->addWidget(record_, row, 0);
        grid->addWidget(trend_, row, 1, 1, 2);
    } else if (frame->layout()) {
        frame->layout()->addWidget(record_);
        frame->layout()->addWidget(trend_);
    }
    connect(record_, &QCheckBox::clicked, this, &PanelRecording::onRecordClicked);
    connect(trend_, &QPushButton::clicked, this, [this] {
        TrendWindow* w = trendWindow();
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(panel_, &TestPanel::tickFinished, this, &PanelRecording::onTickFinished);
    panel_->installEventFilter(this);
}

PanelRecording::~PanelRecording() = default;

bool PanelRecording::isRecording() const {
    return recorder_ && recorder_->isOpen();
}

QString PanelRecording::recordingPath() const {
    return recorder_ ? recorder_->path() : QString();
}

QString PanelRecording::fileStem() const {
    // Without a selection the model is empty and the address is 0. An empty model is replaced by
    // the panel's name.
    const QString model = selected_ ? selected_->modelCode.trimmed() : QString();
    const int address = selected_ ? selected_->addressByte() : 0;
    // Model "AB 12/x" at address 5 gives "AB 12/x_5", which the replacement below turns into
    // "AB_12_x_5".
    QString stem = QStringLiteral("%1_%2").arg(model.isEmpty() ? panel_->panelName() : model).arg(address);
    // A model code is whatever the module reported: nothing of it may leave the folder or upset a file
    // system.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    return stem.replace(unsafe, QStringLiteral("_"));
}

QString PanelRecording::proposedFileName(const QDateTime& at) const {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The stem is followed by the time in yyyyMMdd-HHmmss form, so proposals made in different
    // seconds do not collide.
    return QDir(dir).filePath(
        QStringLiteral("%1_%2.csv").arg(fileStem(), at.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

TrendWindow* PanelRecording::trendWindow() {
    if (trendWindow_) return trendWindow_;
    // trendWindow_ is a QPointer, so it turns null if the window is destroyed, and the next call
    // then builds a new one.
    trendWindow_ = new TrendWindow(panel_, valueColumns(panel_), fileStem());
    if (selected_)
        trendWindow_->setModule(QStringLiteral("地址%1 %2")
                                    .arg(selected_->addressByte())
                                    .arg(fmt::shownModel(selected_->modelCode.trimmed())));
    return trendWindow_;
}

void PanelRecording::stopRecording() {
    // Resetting the pointer destroys the ValueRecorder. setChecked does not emit clicked, so
    // unticking here does not re-enter onRecordClicked.
    recorder_.reset();
    record_->setChecked(false);
    record_->setToolTip(QString());
}

void PanelRecording::onRecordClicked(bool checked) {
    if (!checked) {
        stopRecording();
        return;
    }
    const auto path = Prompts::current().saveFileName(panel_, QStringLiteral("记录数据"), proposedFileName(),
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    // A cancelled dialog or an empty name unticks the box that the click had just ticked.
    if (!path || path->isEmpty()) {
        stopRecording();
        return;
    }
    // The new recorder is opened before it is stored, so a failed open never leaves recorder_ set.
    auto recorder = std::make_unique<ValueRecorder>(valueColumns(panel_));
    QString why;
    if (!recorder->open(*path, &why)) {
        stopRecording();
        inform(panel_, QStringLiteral("无法创建记录文件:\n%1\n%2").arg(QDir::toNativeSeparators(*path), why),
               QStringLiteral("记录数据"), Prompts::Icon::Critical);
        return;
    }
    recorder_ = std::move(recorder);
    record_->setChecked(true);
    record_->setToolTip(QDir::toNativeSeparators(*path));
}

void PanelRecording::onTickFinished() {
    // Each row carries whether the tick was good. A failed write stops recording so that no later
    // tick tries again.
    if (recorder_ && !recorder_->writeRow(panel_->lastTickGood())) {
        failed(QStringLiteral("记录文件写入失败，记录已停止:\n%1\n%2")
                   .arg(QDir::toNativeSeparators(recorder_->path()), recorder_->errorString()));
    }
    // The trend is sampled whether or not a file is being recorded.
    if (trendWindow_) trendWindow_->sample();
}

void PanelRecording::failed(const QString& text) {
    stopRecording();
    // Told once the tick has let go of the port, so polling is not held up by the box.
    QTimer::singleShot(
        0, this, [this, text] { inform(panel_, text, QStringLiteral("记录数据"), Prompts::Icon::Critical); });
}

bool PanelRecording::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Close) {
        stopRecording();
        if (trendWindow_) trendWindow_->close();
    }
    // Returning false passes the close on to the panel unchanged.
    return false;
}

} // namespace qd
