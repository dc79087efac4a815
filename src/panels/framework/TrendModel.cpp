/*
 * Records the numbers shown in a panel's boxes in one fixed-size ring per box and returns them by
 * time window for drawing, axis fitting and CSV export. A box is recorded only after keep() has
 * been called for it. After that, every append() parses the box's text with number() and stores
 * NaN when the text is not a number. Readers go through Ring::at(), which maps an oldest-first
 * index through the head. lowerBound() then binary-searches those times, so it assumes that each
 * tick's msecs never go backwards. niceScale() is a stateless helper for value axes.
 */
#include "panels/framework/TrendModel.h"

#include "panels/framework/ValueRecorder.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qd {

namespace {
// Marks a gap; it is found with std::isnan because NaN never compares equal to itself.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
}

// The capacity is at least 2, and every box starts as an empty optional, so nothing is recorded
// until keep() is called.
TrendModel::TrendModel(int boxes, int capacity) : capacity_(std::max(2, capacity)), series_(boxes) {}

std::optional<double> TrendModel::number(const QString& text) {
    // Whole texts only: "12 V" or "1:05" are no numbers to draw, and inf or nan are never shown values.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A text such as "1e999" matches the pattern but does not fit a double, so it is refused here.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

void TrendModel::keep(int k) {
    // Out-of-range boxes and boxes already kept are ignored, so a second keep() never clears a
    // ring.
    if (k < 0 || k >= boxes() || series_[k]) return;
    // The whole ring at once: its pages are taken as samples fill them, and it is never moved.
    series_[k].emplace().samples.reserve(capacity_);
}

void TrendModel::append(qint64 msecs, const QStringList& texts) {
    lastTime_ = std::max(lastTime_, msecs);
    for (int k = 0; k < boxes(); ++k) {
        if (!series_[k]) continue;
        Ring& r = *series_[k];
        // A missing text gives an empty string from value(), and that is stored as a gap.
        const Sample s{msecs, number(texts.value(k)).value_or(kGap)};
        if (static_cast<int>(r.samples.size()) < capacity_) {
            r.samples.push_back(s);
        } else {
            // Once full, the oldest slot is overwritten and head moves past it. With capacity 3
            // and samples a, b, c, a fourth sample d replaces a and head becomes 1, so at(0) is b.
            r.samples[r.head] = s;
            r.head = (r.head + 1) % capacity_;
        }
    }
}

int TrendModel::size(int k) const {
    return series_[k] ? static_cast<int>(series_[k]->samples.size()) : 0;
}

// There is no check here: k must be kept and i must be below size(k).
qint64 TrendModel::timeAt(int k, int i) const {
    return series_[k]->at(i).msecs;
}

double TrendModel::valueAt(int k, int i) const {
    return series_[k]->at(i).value;
}

// Binary search in oldest-first order; it returns size() when every sample is earlier than msecs.
int TrendModel::lowerBound(const Ring& r, qint64 msecs) const {
    int lo = 0, hi = static_cast<int>(r.samples.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (r.at(mid).msecs < msecs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QList<QPointF> TrendModel::points(int k, qint64 from, qint64 to, int maxPoints) const {
    QList<QPointF> out;
    if (k < 0 || k >= boxes() || !series_[k] || to < from) return out;
    const Ring& r = *series_[k];
    // Using to + 1 makes `to` itself part of the window.
    const int first = lowerBound(r, from), end = lowerBound(r, to + 1);
    const int n = end - first;
    if (n <= std::max(4, maxPoints)) {
        out.reserve(n);
        for (int i = first; i < end; ++i)
            out.append({static_cast<double>(r.at(i).msecs), r.at(i).value});
        return out;
    }
    // Slices of equal time; each gives its lowest and highest value and, where it has one, a gap.
    const int slices = std::max(2, maxPoints / 3);
    const double width = static_cast<double>(to - from + 1) / slices;
    int i = first;
    for (int s = 0; s < slices && i < end; ++s) {
        const double sliceEnd = static_cast<double>(from) + (s + 1) * width;
        std::optional<Sample> low, high, gap;
        for (; i < end && static_cast<double>(r.at(i).msecs) < sliceEnd; ++i) {
            const Sample& x = r.at(i);
            if (std::isnan(x.value)) {
                if (!gap) gap = x;
                continue;
            }
            if (!low || x.value < low->value) low = x;
            if (!high || x.value > high->value) high = x;
        }
        QList<Sample> keep;
        if (low) keep.append(*low);
        // When a slice holds one value, low and high are the same sample and it is added once.
        if (high && high->msecs != low->msecs) keep.append(*high);
        if (gap) keep.append(*gap);
        // The kept points are sorted so the line still runs forward in time within the slice.
        std::sort(keep.begin(), keep.end(),
                  [](const Sample& a, const Sample& b) { return a.msecs < b.msecs; });
        for (const Sample& x : keep)
            out.append({static_cast<double>(x.msecs), x.value});
    }
    return out;
}

std::optional<std::pair<double, double>> TrendModel::valueRange(const QList<int>& ks, qint64 from,
                                                                qint64 to) const {
    std::optional<std::pair<double, double>> range;
    for (int k : ks) {
        if (k < 0 || k >= boxes() || !series_[k]) continue;
        const Ring& r = *series_[k];
        for (int i = lowerBound(r, from), end = lowerBound(r, to + 1); i < end; ++i) {
            const double v = r.at(i).value;
            if (std::isnan(v)) continue;
            if (!range)
                range = std::pair{v, v};
            else
                range = std::pair{std::min(range->first, v), std::max(range->second, v)};
        }
    }
    return range;
}

QString TrendModel::csv(const QList<int>& ks, const QStringList& headings, qint64 from, qint64 to) const {
    // Boxes kept from different ticks on share the rows of the ticks they have in common.
    std::map<qint64, QStringList> rows;
    for (int c = 0; c < ks.size(); ++c) {
        const int k = ks[c];
        if (k < 0 || k >= boxes() || !series_[k]) continue;
        const Ring& r = *series_[k];
        for (int i = lowerBound(r, from), end = lowerBound(r, to + 1); i < end; ++i) {
            QStringList& row = rows[r.at(i).msecs];
            while (row.size() < ks.size())
                row.append(QString());
            const double v = r.at(i).value;
            // Fifteen significant digits in 'g' form; a gap is left as an empty field.
            row[c] = std::isnan(v) ? QString() : QString::number(v, 'g', 15);
        }
    }
    QStringList lines;
    QStringList header{QStringLiteral("时间")};
    for (const QString& h : headings)
        header << csvField(h);
    lines << header.join(QLatin1Char(','));
    for (auto& [msecs, row] : rows) {
        while (row.size() < ks.size())
            row.append(QString());
        lines << csvTime(QDateTime::fromMSecsSinceEpoch(msecs)) + QLatin1Char(',') +
                     row.join(QLatin1Char(','));
    }
    // Lines end with CRLF, including the last one.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

int TrendModel::Scale::tickCount() const {
    // Rounding absorbs floating error: min 0, max 1 and step 0.2 give 5 steps, so 6 ticks.
    return static_cast<int>(std::lround((max - min) / step)) + 1;
}

TrendModel::Scale TrendModel::niceScale(double low, double high, int steps) {
    // A non-finite input gives the default Scale: 0 to 1 in steps of 0.2.
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (high < low) std::swap(low, high);
    if (high == low) {
        // A flat line sits in the middle of a small band around it.
        const double half = low == 0 ? 1 : std::abs(low) * 0.05;
        low -= half;
        high += half;
    }
    // Example: low 0, high 23, steps 5 gives raw 4.6, magnitude 1 and f 4.6, so the step is 5.
    // That yields min 0, max 25 and 0 decimals.
    const double raw = (high - low) / std::max(1, steps);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    const double step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * magnitude;
    Scale s;
    s.step = step;
    // A limit a hair past a multiple (rounding of the samples) does not cost a whole step.
    s.min = std::floor(low / step + 1e-9) * step;
    s.max = std::ceil(high / step - 1e-9) * step;
    // Guarantees at least one step between the limits.
    if (s.max <= s.min) s.max = s.min + step;
    // A step of 0.2 has a log10 of about −0.7, which floors to −1, giving 1 decimal.
    s.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    return s;
}

} // namespace qd
