#pragma once
#include "panels/framework/TrendModel.h"
#include "panels/framework/ValueRecorder.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

class QChart;
class QComboBox;
class QLabel;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QValueAxis;

namespace qd {

class TrendChartView;

// "趋势图": the panel's numeric value boxes by caption and unit with check marks; every ticked box is a
// line over time, updated with each tick, on a value axis of its unit (one axis per unit, left and right
// by turns, each scaled to its own lines). The last 1, 10 or 60 minutes, pause, zoom with the mouse and
// reset, the picture as PNG and the shown lines as CSV. A text that is no number leaves a gap in its line.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // `columns`: the boxes to offer (boxes of a text kind are left out); `fileStem`: the start of proposed
    // file names ("AH1001_1").
    TrendWindow(QWidget* panel, QList<ValueColumn> columns, QString fileStem);
    // The module the lines come from ("地址5 AH1001"), for the title of a saved picture.
    void setModule(const QString& module) { module_ = module; }
    ~TrendWindow() override;

    // One tick: the boxes' texts now. The lines follow once events run.
    void sample();
    void sample(qint64 msecs, const QStringList& texts);

    // Ticks or unticks the box named `name` ("Text3(1)"); false when there is no such box.
    bool setShown(const QString& name, bool shown);
    QStringList shownNames() const;
    void setSpanMinutes(int minutes);
    const TrendModel& model() const { return model_; }
    const QList<ValueColumn>& columns() const { return columns_; }
    // The pieces of the line of box `name`, each a run of numbers between gaps.
    QList<QLineSeries*> linePieces(const QString& name) const;
    bool isPaused() const { return paused_; }
    // True after a zoom, until "重置缩放": new ticks no longer move the view.
    bool isFollowing() const { return !zoomed_; }
    // The value axes shown, in the order made: one per unit of the lines drawn.
    QList<QValueAxis*> valueAxes() const;
    // The axis box `name`'s line is drawn against; nullptr when it is not drawn.
    QValueAxis* axisOf(const QString& name) const;

    // Save dialogs through the prompts seam; false when cancelled or not written (after a message).
    bool savePicture();
    bool exportShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Line {
        int box = 0;
        QColor colour;
        QList<QLineSeries*> pieces;
    };
    struct Axis {
        QString title; // the unit, or the kind's name for bare kinds
        QValueAxis* axis = nullptr;
    };
    QValueAxis* axisFor(const ValueColumn& column);
    void dropUnusedAxes();
    void showZoomState();
    void onItemChanged(QListWidgetItem* item);
    void redraw(bool fromTick);
    void onUserZoom();
    void resetZoom();
    QColor nextColour() const;
    QString proposed(const QString& suffix) const;
    bool writeFile(const QString& path, const QByteArray& bytes, QString* why) const;

    QList<ValueColumn> columns_;
    QString fileStem_;
    TrendModel model_;
    QListWidget* list_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* pause_ = nullptr;
    QChart* chart_ = nullptr;
    TrendChartView* view_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QList<Axis> axes_;
    QLabel* followHint_ = nullptr;
    QString module_;
    QList<Line> lines_;
    bool paused_ = false;
    bool zoomed_ = false;
    bool placed_ = false;
    bool redrawDue_ = false;
    qint64 shownFrom_ = 0, shownTo_ = 0;
};

} // namespace qd
