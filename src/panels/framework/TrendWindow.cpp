/*
 * A separate window that charts chosen numeric columns of a panel over time, fed one tick at a
 * time through sample(). Each tick is stored in the TrendModel, and at most one redraw is queued
 * to the event loop. Checking a column in the list starts recording that box and adds a Line.
 * redraw() splits the model's points at gaps into one QLineSeries per run, each attached to the
 * shared time axis and to the value axis for its unit title. While not zoomed, the chart follows
 * the latest tick over the chosen span. A rubber-band zoom freezes the range until it is reset.
 * Saving a picture and exporting CSV both cover the range last drawn, shownFrom_ to shownTo_.
 */
#include "panels/framework/TrendWindow.h"

#include "core/Prompts.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace qd {

// The chart with rubber-band zoom; tells the window when the user has zoomed (left drag zooms in, a
// right click zooms out).
class TrendChartView : public QChartView {
public:
    TrendChartView(QChart* chart, std::function<void()> zoomed)
        : QChartView(chart), zoomed_(std::move(zoomed)) {
        setRubberBand(QChartView::RectangleRubberBand);
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    // The base class applies the zoom first, so the callback already sees the new axis range.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool zooms = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
        QChartView::mouseReleaseEvent(event);
        if (zooms) zoomed_();
    }

private:
    std::function<void()> zoomed_;
};

namespace {
// Told apart on screen and in print.
const QList<QColor> kColours = {QColor(0x1f77b4), QColor(0xd62728), QColor(0x2ca02c), QColor(0xff7f0e),
                                QColor(0x9467bd), QColor(0x8c564b), QColor(0xe377c2), QColor(0x17becf),
                                QColor(0xbcbd22), QColor(0x7f7f7f), QColor(0x000080), QColor(0x008080)};
// The constructor selects index 1, so the window opens on 10 minutes.
const int kSpans[] = {1, 10, 60}; // minutes

QList<ValueColumn> numericOnly(QList<ValueColumn> columns) {
    // Columns of unknown kind are kept. Order is preserved, so a column's index in columns_ is its
    // box number in the model.
    columns.removeIf([](const ValueColumn& c) { return c.kind != Kind::Unknown && !infoOf(c.kind).numeric; });
    return columns;
}

// Lines of one unit share an axis; bare kinds each have one of their own.
QString axisTitle(const ValueColumn& c) {
    // Every column without a unit and outside the listed kinds gets the empty title, so all of
    // them share one untitled axis.
    if (!c.unit.isEmpty()) return c.unit;
    switch (c.kind) {
    case Kind::PowerFactor:
        return QStringLiteral("功率因数");
    case Kind::Ratio:
        return QStringLiteral("比值");
    case Kind::RawCount:
        return QStringLiteral("计数");
    default:
        return QString();
    }
}
} // namespace

TrendWindow::TrendWindow(QWidget* panel, QList<ValueColumn> columns, QString fileStem)
    : QWidget(panel, Qt::Window), columns_(numericOnly(std::move(columns))), fileStem_(std::move(fileStem)),
      model_(static_cast<int>(columns_.size())) {
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("趋势图 - %1").arg(panel ? panel->windowTitle() : QString()));

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("TrendList"));
    for (int k = 0; k < columns_.size(); ++k) {
        const ValueColumn& c = columns_[k];
        auto* item = new QListWidgetItem(c.heading());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Each list item carries its box number k, which links it to columns_ and to the model.
        item->setData(Qt::UserRole, k);
        list_->addItem(item);
    }
    list_->setMinimumWidth(180);
    connect(list_, &QListWidget::itemChanged, this, &TrendWindow::onItemChanged);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    view_ = new TrendChartView(chart_, [this] { onUserZoom(); });
    view_->setObjectName(QStringLiteral("TrendChart"));
    view_->setMinimumSize(480, 320);

    span_ = new QComboBox;
    span_->setObjectName(QStringLiteral("TrendSpan"));
    for (int minutes : kSpans)
        span_->addItem(QStringLiteral("%1 分钟").arg(minutes), minutes);
    span_->setCurrentIndex(1);
    // Changing the span also leaves any zoom, so the new span is followed at once.
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { resetZoom(); });
    pause_ = new QPushButton(QStringLiteral("暂停"));
    pause_->setObjectName(QStringLiteral("TrendPause"));
    pause_->setCheckable(true);
    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        paused_ = on;
        pause_->setText(on ? QStringLiteral("继续") : QStringLiteral("暂停"));
        // Ticks that arrived during the pause were not drawn, so resuming draws them straight
        // away.
        if (!on) redraw(false);
    });
    auto* reset = new QPushButton(QStringLiteral("重置缩放"));
    reset->setObjectName(QStringLiteral("TrendReset"));
    connect(reset, &QPushButton::clicked, this, &TrendWindow::resetZoom);
    auto* png = new QPushButton(QStringLiteral("保存图片"));
    png->setObjectName(QStringLiteral("TrendSavePng"));
    connect(png, &QPushButton::clicked, this, &TrendWindow::savePicture);
    auto* csv = new QPushButton(QStringLiteral("导出数据"));
    csv->setObjectName(QStringLiteral("TrendExport"));
    connect(csv, &QPushButton::clicked, this, &TrendWindow::exportShown);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("时间范围:")));
    bar->addWidget(span_);
    bar->addWidget(pause_);
    bar->addWidget(reset);
    bar->addStretch();
    bar->addWidget(png);
    bar->addWidget(csv);
    auto* hint = new QLabel(QStringLiteral("左键拖动框选放大，右键缩小"));
    followHint_ = new QLabel(QStringLiteral("已暂停跟随，点重置缩放恢复"));
    followHint_->setObjectName(QStringLiteral("TrendFollowHint"));
    followHint_->setStyleSheet(QStringLiteral("color: #b00000"));
    followHint_->hide();
    auto* hints = new QHBoxLayout;
    hints->addWidget(hint);
    hints->addStretch();
    hints->addWidget(followHint_);

    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addLayout(bar);
    rl->addWidget(view_, 1);
    rl->addLayout(hints);
    auto* split = new QSplitter;
    split->addWidget(list_);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto* top = new QVBoxLayout(this);
    top->addWidget(split);
    resize(1100, 620);
    redraw(false);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_) return;
    // Centred when it first opens, like every window of the tool; where the user moved it afterwards.
    placed_ = true;
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        resize(std::min(width(), avail.width() - 40), std::min(height(), avail.height() - 60));
        move(avail.center() - rect().center());
    }
    redraw(false);
}

void TrendWindow::sample() {
    QStringList texts;
    texts.reserve(columns_.size());
    for (const ValueColumn& c : columns_)
        texts << (c.box ? c.box->text() : QString());
    sample(QDateTime::currentMSecsSinceEpoch(), texts);
}

void TrendWindow::sample(qint64 msecs, const QStringList& texts) {
    model_.append(msecs, texts);
    // The model records every tick, even while the window is hidden or paused. redrawDue_ merges
    // the ticks of one event-loop turn into a single redraw.
    if (!isVisible() || paused_ || redrawDue_) return;
    // Drawn once the tick has ended: the chart's work holds up neither the tick nor the port.
    redrawDue_ = true;
    QTimer::singleShot(0, this, [this] {
        redrawDue_ = false;
        redraw(true);
    });
}

bool TrendWindow::setShown(const QString& name, bool shown) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (columns_[item->data(Qt::UserRole).toInt()].name != name) continue;
        // This changes the check state, which emits itemChanged and so goes through
        // onItemChanged(). It returns false when no column has that name.
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    return false;
}

QStringList TrendWindow::shownNames() const {
    QStringList names;
    // Names come out in the order the lines were added.
    for (const Line& l : lines_)
        names << columns_[l.box].name;
    return names;
}

void TrendWindow::setSpanMinutes(int minutes) {
    const int i = span_->findData(minutes);
    if (i >= 0) span_->setCurrentIndex(i);
}

QList<QLineSeries*> TrendWindow::linePieces(const QString& name) const {
    for (const Line& l : lines_)
        if (columns_[l.box].name == name) {
            QList<QLineSeries*> drawn;
            for (QLineSeries* s : l.pieces)
                if (s->count() > 0) drawn << s;
            return drawn;
        }
    return {};
}

// Returns the first palette colour no line uses, so a removed line's colour is reused. Once all 12
// are taken, colours repeat by line count.
QColor TrendWindow::nextColour() const {
    for (const QColor& c : kColours) {
        bool used = false;
        for (const Line& l : lines_)
            used = used || l.colour == c;
        if (!used) return c;
    }
    return kColours[lines_.size() % kColours.size()];
}

QList<QValueAxis*> TrendWindow::valueAxes() const {
    QList<QValueAxis*> shown;
    for (const Axis& a : axes_)
        shown << a.axis;
    return shown;
}

QValueAxis* TrendWindow::axisOf(const QString& name) const {
    for (const Line& l : lines_)
        if (columns_[l.box].name == name)
            for (const Axis& a : axes_)
                if (a.title == axisTitle(columns_[l.box])) return a.axis;
    return nullptr;
}

QValueAxis* TrendWindow::axisFor(const ValueColumn& column) {
    const QString title = axisTitle(column);
    for (const Axis& a : axes_)
        if (a.title == title) return a.axis;
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // Left and right by turns, so the first two units each have a side of their own.
    int left = 0;
    for (const Axis& a : axes_)
        left += a.axis->alignment() == Qt::AlignLeft ? 1 : -1;
    chart_->addAxis(axis, left > 0 ? Qt::AlignRight : Qt::AlignLeft);
    axes_.append({.title = title, .axis = axis});
    return axis;
}

void TrendWindow::dropUnusedAxes() {
    // Walks backwards so removeAt() leaves the indices still to be visited unchanged. The axis is
    // deleted after removeAxis() because the chart no longer owns it.
    for (int i = static_cast<int>(axes_.size()) - 1; i >= 0; --i) {
        bool used = false;
        for (const Line& l : lines_)
            used = used || axisTitle(columns_[l.box]) == axes_[i].title;
        if (used) continue;
        chart_->removeAxis(axes_[i].axis);
        delete axes_[i].axis;
        axes_.removeAt(i);
    }
}

void TrendWindow::showZoomState() {
    followHint_->setVisible(zoomed_);
}

void TrendWindow::onItemChanged(QListWidgetItem* item) {
    const int k = item->data(Qt::UserRole).toInt();
    const bool shown = item->checkState() == Qt::Checked;
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_[i].box != k) continue;
        // itemChanged also fires for the foreground changes below, so an item that is already
        // drawn and checked is left alone.
        if (shown) return;
        for (QLineSeries* s : lines_[i].pieces) {
            chart_->removeSeries(s);
            delete s;
        }
        lines_.removeAt(i);
        dropUnusedAxes();
        item->setData(Qt::ForegroundRole, QVariant());
        redraw(false);
        return;
    }
    // This also covers the re-entry caused by clearing the foreground.
    if (!shown) return;
    // Recording starts with the next tick; earlier ticks of this box are not available.
    model_.keep(k);
    lines_.append({.box = k, .colour = nextColour()});
    item->setForeground(lines_.last().colour);
    redraw(false);
}

void TrendWindow::onUserZoom() {
    // A zoom shows a fixed stretch; new ticks no longer move it until the zoom is reset.
    zoomed_ = timeAxis_->min().toMSecsSinceEpoch() != shownFrom_ ||
              timeAxis_->max().toMSecsSinceEpoch() != shownTo_;
    showZoomState();
    // Thins the points again for the narrower range.
    if (zoomed_) redraw(false);
}

void TrendWindow::resetZoom() {
    zoomed_ = false;
    showZoomState();
    chart_->zoomReset();
    redraw(false);
}

void TrendWindow::redraw(bool fromTick) {
    if (fromTick && paused_) return;
    qint64 from, to;
    if (zoomed_) {
        from = timeAxis_->min().toMSecsSinceEpoch();
        to = timeAxis_->max().toMSecsSinceEpoch();
    } else {
        // With no samples yet, the window ends at the current time.
        to = model_.lastTime() > 0 ? model_.lastTime() : QDateTime::currentMSecsSinceEpoch();
        from = to - span_->currentData().toInt() * 60000LL;
        // While the lines are younger than the span, they fill the width.
        qint64 first = to;
        for (const Line& line : lines_)
            if (model_.size(line.box) > 0) first = std::min(first, model_.timeAt(line.box, 0));
        // Never starts before the first sample, but always spans at least 10 s. With a 10-minute
        // span and the first sample 30 s before the last, from is 30 s back. With the first sample
        // 3 s back, from is 10 s back.
        from = std::max(from, std::min(first, to - 10000));
    }
    shownFrom_ = from;
    shownTo_ = to;
    // A point a pixel column is as much as the eye takes in (the thinning keeps each column's extremes).
    const int maxPoints = std::max(200, static_cast<int>(chart_->plotArea().width()));
    QList<int> boxes;
    for (Line& line : lines_) {
        boxes << line.box;
        // Runs of numbers between gaps, each its own piece of the line, all of one colour.
        QList<QList<QPointF>> runs(1);
        for (const QPointF& p : model_.points(line.box, from, to, maxPoints)) {
            if (std::isnan(p.y())) {
                if (!runs.last().isEmpty()) runs.append(QList<QPointF>());
                continue;
            }
            runs.last().append(p);
        }
        if (runs.size() > 1 && runs.last().isEmpty()) runs.removeLast();
        QValueAxis* axis = axisFor(columns_[line.box]);
        // Pieces only grow. Pieces beyond the current runs get an empty list from runs.value() and
        // are kept for reuse.
        while (line.pieces.size() < runs.size()) {
            auto* s = new QLineSeries;
            s->setName(columns_[line.box].heading());
            QPen pen(line.colour);
            pen.setWidthF(1.5);
            s->setPen(pen);
            s->setColor(line.colour);
            s->setMarkerSize(5);
            chart_->addSeries(s);
            s->attachAxis(timeAxis_);
            s->attachAxis(axis);
            // One legend entry a line.
            if (!line.pieces.isEmpty())
                for (QLegendMarker* m : chart_->legend()->markers(s))
                    m->setVisible(false);
            line.pieces.append(s);
        }
        for (int i = 0; i < line.pieces.size(); ++i) {
            const QList<QPointF> run = runs.value(i);
            // A lone number between gaps is drawn as a dot.
            line.pieces[i]->setPointsVisible(run.size() == 1);
            line.pieces[i]->replace(run);
        }
    }
    // While zoomed, the axes keep the user's range and are not refitted.
    if (zoomed_) return;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    // Each axis fits its own lines, with round tick labels: 3.5 A and a power factor of 0.97 do not lie
    // flat beside 230 V.
    for (const Axis& a : axes_) {
        QList<int> own;
        for (const Line& line : lines_)
            if (axisTitle(columns_[line.box]) == a.title) own << line.box;
        const auto range = model_.valueRange(own, from, to);
        // Axes with no data use 0 to 1, and a 5% margin keeps the lines off the edges.
        double low = range ? range->first : 0, high = range ? range->second : 1;
        const double margin = (high - low) * 0.05;
        const TrendModel::Scale scale = TrendModel::niceScale(low - margin, high + margin);
        a.axis->setRange(scale.min, scale.max);
        a.axis->setTickCount(scale.tickCount());
        // For example, 1 decimal gives the format "%.1f".
        a.axis->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
    }
}

QString TrendWindow::proposed(const QString& suffix) const {
    // Suggests stem_趋势_timestamp.suffix in the Documents folder.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name =
        QStringLiteral("%1_趋势_%2.%3")
            .arg(fileStem_, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
    return QDir(dir).filePath(name);
}

bool TrendWindow::writeFile(const QString& path, const QByteArray& bytes, QString* why) const {
    QFile f(path);
    // A short write or a failed flush also counts as failure. why must not be null.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
        *why = f.errorString();
        return false;
    }
    return true;
}

bool TrendWindow::savePicture() {
    const auto path =
        Prompts::current().saveFileName(this, QStringLiteral("保存趋势图"), proposed(QStringLiteral("png")),
                                        QStringLiteral("PNG 图片 (*.png)"));
    // A cancelled dialog returns false without a message.
    if (!path) return false;
    // The picture says whose lines it shows and when.
    const QString span = QStringLiteral("%1 – %2").arg(
        QDateTime::fromMSecsSinceEpoch(shownFrom_).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QDateTime::fromMSecsSinceEpoch(shownTo_).toString(QStringLiteral("HH:mm:ss")));
    // The title is set only for the grab and then cleared again. It is prefixed by module_ when
    // that is not empty.
    chart_->setTitle(module_.isEmpty() ? span : module_ + QStringLiteral("  ") + span);
    const QPixmap picture = view_->grab();
    chart_->setTitle(QString());
    if (!picture.save(*path, "PNG")) {
        inform(this, QStringLiteral("无法保存图片:\n%1").arg(QDir::toNativeSeparators(*path)),
               QStringLiteral("趋势图"), Prompts::Icon::Critical);
        return false;
    }
    return true;
}

bool TrendWindow::exportShown() {
    const auto path =
        Prompts::current().saveFileName(this, QStringLiteral("导出趋势数据"), proposed(QStringLiteral("csv")),
                                        QStringLiteral("CSV 文件 (*.csv)"));
    if (!path) return false;
    // Moves shownFrom_ and shownTo_ up to the latest tick. When paused or zoomed, the range shown
    // on screen is exported as it is.
    if (!paused_ && !zoomed_) redraw(false); // up to the last tick, also when the window was hidden
    QList<int> boxes;
    QStringList headings;
    for (const Line& l : lines_) {
        boxes << l.box;
        headings << columns_[l.box].heading();
    }
    // The UTF-8 byte-order mark lets readers that look for one detect the encoding of the Chinese
    // headings.
    const QByteArray bytes = "\xEF\xBB\xBF" + model_.csv(boxes, headings, shownFrom_, shownTo_).toUtf8();
    QString why;
    if (!writeFile(*path, bytes, &why)) {
        inform(this, QStringLiteral("无法写入文件:\n%1\n%2").arg(QDir::toNativeSeparators(*path), why),
               QStringLiteral("趋势图"), Prompts::Icon::Critical);
        return false;
    }
    return true;
}

} // namespace qd
