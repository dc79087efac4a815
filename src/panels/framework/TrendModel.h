#pragma once
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qd {

// The values of a panel's boxes over time, for the trend window. Only the boxes that have been drawn
// are kept (from the first time they were ticked), each in a ring of at most `capacity` samples: one
// hour at the fastest poll period by default. A box text that is not a number is kept as a gap.
class TrendModel {
public:
    static constexpr int kFastestPollMs = 100;
    static constexpr int kCapacity = 3600 * 1000 / kFastestPollMs;

    explicit TrendModel(int boxes, int capacity = kCapacity);

    // The number a box shows: "+325.0000", " 12", "-0.5"; nullopt for anything else (error texts, "断线",
    // an empty box).
    static std::optional<double> number(const QString& text);

    int boxes() const { return static_cast<int>(series_.size()); }
    int capacity() const { return capacity_; }
    // Starts keeping box `k` (from its next sample on); kept until the model goes.
    void keep(int k);
    bool kept(int k) const { return series_[k].has_value(); }

    // One tick: the text of every box, in column order, at `msecs` since the epoch.
    void append(qint64 msecs, const QStringList& texts);

    // Samples of box k held, oldest first.
    int size(int k) const;
    qint64 timeAt(int k, int i) const;
    double valueAt(int k, int i) const; // NaN for a gap
    // The latest time of any sample; 0 when there is none.
    qint64 lastTime() const { return lastTime_; }

    // The points of box k from `from` to `to` (msecs), x in msecs: a gap is a point with y NaN. More than
    // `maxPoints` are thinned to the lowest and highest of each time slice, so peaks stay visible.
    QList<QPointF> points(int k, qint64 from, qint64 to, int maxPoints) const;
    // Lowest and highest value of the given boxes from `from` to `to`; nullopt when there is none.
    std::optional<std::pair<double, double>> valueRange(const QList<int>& ks, qint64 from, qint64 to) const;

    // A value axis for numbers from `low` to `high`: limits on multiples of a step of 1, 2 or 5 × 10ⁿ,
    // about `steps` steps between them, and the decimals a tick label needs.
    struct Scale {
        double min = 0;
        double max = 1;
        double step = 0.2;
        int decimals = 1;
        int tickCount() const;
    };
    static Scale niceScale(double low, double high, int steps = 5);

    // CSV of boxes `ks` from `from` to `to`: "时间" and `headings`, one row per tick time, a gap empty.
    QString csv(const QList<int>& ks, const QStringList& headings, qint64 from, qint64 to) const;

private:
    struct Sample {
        qint64 msecs;
        double value;
    };
    struct Ring {
        std::vector<Sample> samples; // grows to the capacity, then the oldest is overwritten
        int head = 0;                // index of the oldest once full
        const Sample& at(int i) const { return samples[(head + i) % samples.size()]; }
    };
    // First index of ring r at or after `msecs`.
    int lowerBound(const Ring& r, qint64 msecs) const;

    int capacity_;
    std::vector<std::optional<Ring>> series_;
    qint64 lastTime_ = 0;
};

} // namespace qd
