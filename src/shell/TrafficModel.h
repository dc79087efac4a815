#pragma once
#include "link/TrafficTap.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class QTimer;

namespace qd {

// One row of the monitor: a frame with what the tap said about its exchange.
struct TrafficRow {
    quint64 seq = 0; // order of arrival, never reused
    quint64 exchange = 0;
    FrameDirection direction = FrameDirection::Sent;
    qint64 monotonicNs = 0;
    qint64 wallMs = 0;
    QByteArray bytes;
    int address = 0;
    int expect = 0;
    double timeout = 0;
    FrameOutcome outcome = FrameOutcome::Waiting;
    int exceptionCode = -1;
    CrcCheck crc = CrcCheck::None;
    QString source;
    QString carrier;           // "MBAP" through a Modbus TCP gateway
    int gatewayException = -1; // the gateway's word for a silent module
};

// The frames of the bus monitor: a ring of the newest `capacity` frames (the oldest go first) and the
// rows of it the filters let through. New frames wait in a queue and join the rows at most ten times a
// second, or not at all while paused; a refresh due while a reply is awaited waits for that reply, so
// the table's work never holds up an exchange. The view only ever formats the cells it shows.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Address, Function, Direction, Length, Bytes, Crc, Outcome, Source, ColumnCount };
    // Which outcomes are shown.
    enum class OutcomeFilter {
        All,
        Failures,
        Complete,
        Short,
        Nothing,
        Longer,
        LongerTaken,
        Exception,
        DeviceLost,
        Aborted,
        Refused
    };
    static constexpr int kCapacity = 100000;
    static constexpr int kRefreshMs = 100;
    // A refresh that falls due while a reply is awaited waits for it, this long at most.
    static constexpr int kLongestDeferMs = 250;

    explicit TrafficModel(int capacity = kCapacity, QObject* parent = nullptr);

    // From the tap: queued until the next refresh.
    void add(const FrameEvent& e);
    // The queued frames join the rows now (the refresh timer calls this).
    void flush();
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void clear();

    void setAddressFilter(std::optional<int> address);
    void setSourceFilter(const QString& source); // empty: every source
    void setOutcomeFilter(OutcomeFilter filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const TrafficRow& shownRow(int row) const;
    int framesKept() const { return static_cast<int>(rows_.size()); }
    int framesQueued() const { return static_cast<int>(queue_.size()); }
    QStringList sources() const { return sources_; }
    // The cells of a shown row as the table shows them.
    QStringList cells(int row) const;

signals:
    void sourcesChanged();
    void refreshed();

private:
    bool passes(const TrafficRow& r) const;
    void drop(std::size_t n);
    void outcomeChanged(TrafficRow& sent, FrameOutcome outcome, int exceptionCode);
    void refilter();
    void scheduleFlush();
    void refreshDue();
    static QString cellText(const TrafficRow& r, int column);

    int capacity_;
    std::deque<TrafficRow> rows_;  // the ring: seq contiguous from rows_.front().seq
    std::deque<quint64> shown_;    // seqs of the rows that pass the filters, ascending
    std::deque<FrameEvent> queue_; // frames not yet in the rows
    quint64 nextSeq_ = 1;
    QStringList sources_;
    bool paused_ = false;
    bool inFlight_ = false; // a request went out and its reply has not been read
    bool due_ = false;      // a refresh waits for that reply
    QTimer* refresh_;

    std::optional<int> address_;
    QString source_;
    OutcomeFilter outcome_ = OutcomeFilter::All;
};

} // namespace qd
