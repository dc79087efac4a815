/*
 * Keeps bus-monitor frames in three deques. queue_ holds events from add() until a flush. rows_ is
 * the ring of kept rows, numbered by consecutive seq. shown_ holds, in ascending order, the seqs
 * that pass the filters; these are the view's rows. add() starts a single-shot refresh; refreshDue
 * postpones it once while a request awaits its reply, and that reply's arrival flushes on the next
 * event-loop turn. flush() drops the oldest rows to make room, copies each reply's outcome onto
 * its request row, then appends rows and reports insertions. A filter change rebuilds shown_ under
 * a model reset.
 */
#include "shell/TrafficModel.h"

#include "core/Format.h"

#include <QBrush>
#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace qd {
namespace {

// A reply's request is the frame just before it; a few more rows are looked at in case another link's
// frames came between.
constexpr int kRequestLookBack = 16;

} // namespace

// Capacity is at least 1; the timer is single-shot and only scheduleFlush and refreshDue start it.
TrafficModel::TrafficModel(int capacity, QObject* parent)
    : QAbstractTableModel(parent), capacity_(std::max(1, capacity)), refresh_(new QTimer(this)) {
    refresh_->setSingleShot(true);
    connect(refresh_, &QTimer::timeout, this, &TrafficModel::refreshDue);
}

void TrafficModel::add(const FrameEvent& e) {
    queue_.push_back(e);
    queue_.back().window = nullptr;
    // The queue is bounded by capacity too, so while paused the oldest waiting frames are lost.
    // This also keeps a flush's batch no larger than capacity.
    if (queue_.size() > static_cast<std::size_t>(capacity_)) queue_.pop_front();
    // Only a sent frame still Waiting marks a request in flight; any received frame clears it.
    if (e.direction == FrameDirection::Sent) {
        inFlight_ = e.outcome == FrameOutcome::Waiting;
    } else {
        inFlight_ = false;
        // The reply has been read: the next turn of the event loop is idle time, or the start of the
        // next request's wait, where no reply can have come yet.
        if (due_)
            QTimer::singleShot(0, this, [this] {
                if (due_) flush();
            });
    }
    // While paused, frames only queue; setPaused(false) flushes them.
    if (!paused_) scheduleFlush();
}

void TrafficModel::scheduleFlush() {
    // An active timer is not restarted, so frames arriving within one 100 ms window share a single
    // flush; no timer starts while a deferral is pending either.
    if (!refresh_->isActive() && !due_) refresh_->start(kRefreshMs);
}

void TrafficModel::refreshDue() {
    // Work done while a reply is awaited could hold up taking it: wait for the reply, a little.
    if (inFlight_ && !due_) {
        due_ = true;
        refresh_->start(kLongestDeferMs);
        return;
    }
    flush();
}

void TrafficModel::setPaused(bool paused) {
    paused_ = paused;
    if (!paused_) flush();
}

void TrafficModel::flush() {
    // Clearing due_ and stopping the timer happen even when paused or empty, so no stale deferral
    // remains.
    due_ = false;
    refresh_->stop();
    if (paused_ || queue_.empty()) return;
    // Room first: the oldest rows go before the new ones come.
    const std::size_t incoming = queue_.size();
    // Example: capacity 100, 95 rows, 10 incoming drops min(95, 5) = 5, leaving exactly 100.
    // Because the queue never exceeds capacity, at most all current rows go.
    if (rows_.size() + incoming > static_cast<std::size_t>(capacity_))
        drop(std::min(rows_.size(), rows_.size() + incoming - capacity_));

    std::vector<TrafficRow> fresh;
    fresh.reserve(incoming);
    bool newSource = false;
    for (FrameEvent& e : queue_) {
        if (e.direction == FrameDirection::Received) {
            // The request row shows how its exchange ended.
            bool found = false;
            // First the request is searched in this same batch, newest first, up to 16 frames
            // back.
            for (auto it = fresh.rbegin(); it != fresh.rend() && it - fresh.rbegin() < kRequestLookBack;
                 ++it) {
                if (it->exchange == e.exchange && it->direction == FrameDirection::Sent) {
                    it->outcome = e.outcome;
                    it->exceptionCode = e.exceptionCode;
                    found = true;
                    break;
                }
            }
            // Then the newest 16 kept rows are searched; outcomeChanged is used there because that
            // row is already in the view and may enter or leave the filter.
            for (int back = 1; !found && back <= kRequestLookBack && back <= static_cast<int>(rows_.size());
                 ++back) {
                TrafficRow& r = rows_[rows_.size() - back];
                if (r.exchange == e.exchange && r.direction == FrameDirection::Sent) {
                    outcomeChanged(r, e.outcome, e.exceptionCode);
                    found = true;
                }
            }
        }
        TrafficRow r;
        // Consecutive seqs keep rows_ contiguous, which shownRow relies on to index by seq.
        // clear() does not reset nextSeq_, so no seq is reused.
        r.seq = nextSeq_++;
        r.exchange = e.exchange;
        r.direction = e.direction;
        r.monotonicNs = e.monotonicNs;
        r.wallMs = e.wallMs;
        r.bytes = std::move(e.bytes);
        r.address = e.address;
        r.expect = e.expect;
        r.timeout = e.timeout;
        r.outcome = e.outcome;
        r.exceptionCode = e.exceptionCode;
        // The CRC is checked once here, not each time a cell is painted.
        r.crc = crcCheck(r.bytes);
        r.carrier = e.carrier;
        r.gatewayException = e.gatewayException;
        r.source = std::move(e.source);
        if (!sources_.contains(r.source)) {
            sources_.append(r.source);
            newSource = true;
        }
        fresh.push_back(std::move(r));
    }
    queue_.clear();

    // The passing count is needed before beginInsertRows. New seqs exceed every shown seq, so they
    // go at the end.
    int passing = 0;
    for (const TrafficRow& r : fresh)
        passing += passes(r) ? 1 : 0;
    const int first = static_cast<int>(shown_.size());
    if (passing > 0) beginInsertRows({}, first, first + passing - 1);
    for (TrafficRow& r : fresh) {
        if (passes(r)) shown_.push_back(r.seq);
        rows_.push_back(std::move(r));
    }
    if (passing > 0) endInsertRows();
    if (newSource) emit sourcesChanged();
    emit refreshed();
}

void TrafficModel::drop(std::size_t n) {
    if (n == 0 || rows_.empty()) return;
    // end is the first seq kept. For example, front seq 50 with n = 3 gives 53; lower_bound counts
    // the shown seqs below 53, which are view rows 0..k-1.
    const quint64 end = rows_.front().seq + n;
    const auto k = static_cast<int>(std::lower_bound(shown_.begin(), shown_.end(), end) - shown_.begin());
    if (k > 0) {
        beginRemoveRows({}, 0, k - 1);
        shown_.erase(shown_.begin(), shown_.begin() + k);
    }
    // shown_ shrinks before rows_ so that both agree when endRemoveRows lets views read again.
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(n));
    if (k > 0) endRemoveRows();
}

void TrafficModel::outcomeChanged(TrafficRow& sent, FrameOutcome outcome, int exceptionCode) {
    const bool was = passes(sent);
    sent.outcome = outcome;
    sent.exceptionCode = exceptionCode;
    const bool now = passes(sent);
    // lower_bound gives the row whether or not the seq is shown, and inserting there keeps shown_
    // ascending. If the row neither passed before nor passes now, nothing changes.
    const auto pos = std::lower_bound(shown_.begin(), shown_.end(), sent.seq);
    const int row = static_cast<int>(pos - shown_.begin());
    if (was && now) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    } else if (!was && now) {
        beginInsertRows({}, row, row);
        shown_.insert(pos, sent.seq);
        endInsertRows();
    } else if (was && !now) {
        beginRemoveRows({}, row, row);
        shown_.erase(pos);
        endRemoveRows();
    }
}

// nextSeq_, sources_ and any pending timer or deferral are left as they are.
void TrafficModel::clear() {
    beginResetModel();
    rows_.clear();
    shown_.clear();
    queue_.clear();
    endResetModel();
    emit refreshed();
}

void TrafficModel::setAddressFilter(std::optional<int> address) {
    address_ = address;
    refilter();
}

void TrafficModel::setSourceFilter(const QString& source) {
    source_ = source;
    refilter();
}

void TrafficModel::setOutcomeFilter(OutcomeFilter filter) {
    outcome_ = filter;
    refilter();
}

// A full rescan of up to capacity rows under a reset: simpler than moving rows one by one.
void TrafficModel::refilter() {
    beginResetModel();
    shown_.clear();
    for (const TrafficRow& r : rows_)
        if (passes(r)) shown_.push_back(r.seq);
    endResetModel();
    emit refreshed();
}

bool TrafficModel::passes(const TrafficRow& r) const {
    // An empty source filter lets every source through.
    if (address_ && r.address != *address_) return false;
    if (!source_.isEmpty() && r.source != source_) return false;
    switch (outcome_) {
    case OutcomeFilter::All:
        return true;
    case OutcomeFilter::Failures:
        return outcomeFailed(r.outcome);
    case OutcomeFilter::Complete:
        return r.outcome == FrameOutcome::Complete;
    case OutcomeFilter::Short:
        return r.outcome == FrameOutcome::Short;
    case OutcomeFilter::Nothing:
        return r.outcome == FrameOutcome::Nothing;
    case OutcomeFilter::Longer:
        return r.outcome == FrameOutcome::Longer;
    case OutcomeFilter::LongerTaken:
        return r.outcome == FrameOutcome::LongerTaken;
    case OutcomeFilter::Exception:
        return r.outcome == FrameOutcome::Exception;
    case OutcomeFilter::DeviceLost:
        return r.outcome == FrameOutcome::DeviceLost;
    case OutcomeFilter::Aborted:
        return r.outcome == FrameOutcome::Aborted;
    case OutcomeFilter::Refused:
        return r.outcome == FrameOutcome::Refused;
    }
    // Reached only for a value outside the enum.
    return true;
}

const TrafficRow& TrafficModel::shownRow(int row) const {
    // seq minus the front seq is the deque index. For example, front 50 and shown seq 57 give
    // rows_[7]. row must be below rowCount(); it is not checked.
    return rows_[shown_[static_cast<std::size_t>(row)] - rows_.front().seq];
}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TrafficModel::cellText(const TrafficRow& r, int column) {
    const bool sent = r.direction == FrameDirection::Sent;
    switch (column) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    case Address:
        return QString::number(r.address);
    case Function:
        // The function code is the frame's second byte, after the address; a frame shorter than
        // two bytes shows nothing.
        return r.bytes.size() >= 2 ? fmt::hex2(static_cast<quint8>(r.bytes[1])) : QString();
    case Direction:
        return (sent ? QStringLiteral("→ 发送") : QStringLiteral("← 接收")) +
               (r.carrier.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(r.carrier));
    case Length:
        // Replies show received against expected length, such as "5/7".
        return sent ? QString::number(r.bytes.size())
                    : QStringLiteral("%1/%2").arg(r.bytes.size()).arg(r.expect);
    case Bytes:
        return frameHex(r.bytes);
    case Crc:
        return r.crc == CrcCheck::Good  ? QStringLiteral("正确")
               : r.crc == CrcCheck::Bad ? QStringLiteral("错误")
                                        : QString();
    case Outcome: {
        // outcomeText takes a FrameEvent, so one is rebuilt from the row's fields.
        FrameEvent e;
        e.outcome = r.outcome;
        e.exceptionCode = r.exceptionCode;
        e.gatewayException = r.gatewayException;
        return outcomeText(e);
    }
    case Source:
        return r.source;
    default:
        return {};
    }
}

QStringList TrafficModel::cells(int row) const {
    QStringList c;
    for (int k = 0; k < ColumnCount; ++k)
        c << cellText(shownRow(row), k);
    return c;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes get an empty value before shownRow is touched.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
    const TrafficRow& r = shownRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(r, index.column());
    case Qt::ForegroundRole:
        // Red marks a bad CRC or a failed outcome; Aborted is grey instead because nothing failed.
        if ((index.column() == Crc && r.crc == CrcCheck::Bad) ||
            (index.column() == Outcome && outcomeFailed(r.outcome)))
            return QBrush(Qt::red);
        // A wait its window ended: nobody took the reply, and nothing failed.
        if (index.column() == Outcome && r.outcome == FrameOutcome::Aborted) return QBrush(Qt::gray);
        return {};
    case Qt::ToolTipRole:
        // The tooltip gives the full date, the monotonic clock in seconds to 3 decimals, and the
        // timeout.
        if (index.column() == Time)
            return QStringLiteral("%1\n单调时钟 %2 s\n超时 %3 s")
                .arg(QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(
                    QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                .arg(static_cast<double>(r.monotonicNs) / 1e9, 0, 'f', 3)
                .arg(r.timeout);
        if (index.column() == Bytes) return frameHex(r.bytes); // the whole frame where the cell cuts it off
        return {};
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList captions = {
        QStringLiteral("时间"), QStringLiteral("地址"),      QStringLiteral("功能码"),
        QStringLiteral("方向"), QStringLiteral("长度/期望"), QStringLiteral("数据(十六进制)"),
        QStringLiteral("CRC"),  QStringLiteral("结果"),      QStringLiteral("来源"),
    };
    // value() gives an empty string for a section past the captions.
    return captions.value(section);
}

} // namespace qd
