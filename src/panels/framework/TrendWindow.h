#pragma once
#include "panels/framework/TrendModel.h"
#include "panels/framework/ValueRecorder.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

class QChart;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QValueAxis;

namespace qd {

class TrendChartView;

// "趋势图": the panel's value boxes by caption with check marks; every ticked box is a line over time,
// updated with each tick. The last 1, 10 or 60 minutes, pause, zoom with the mouse and reset, the
// picture as PNG and the shown lines as CSV. A text that is no number leaves a gap in its line.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // `columns`: the boxes to offer; `fileStem`: the start of proposed file names ("AH1001_1").
    TrendWindow(QWidget* panel, QList<ValueColumn> columns, QString fileStem);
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
    QValueAxis* valueAxis_ = nullptr;
    QList<Line> lines_;
    bool paused_ = false;
    bool zoomed_ = false;
    bool placed_ = false;
    bool redrawDue_ = false;
    qint64 shownFrom_ = 0, shownTo_ = 0;
};

} // namespace qd
