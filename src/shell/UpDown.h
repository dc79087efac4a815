/*
 * Two auto-repeating tool buttons in a margin-free column, up then down, each rewrite the buddy
 * line edit with its value stepped by one and clamped to [min, max]. The buddy is held through
 * QPointer: once it is destroyed, value() gives min and the arrows change nothing.
 */
#pragma once
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace qd {

// A pair of arrows stepping the whole number in a buddy text box within [min, max]; the box itself
// stays freely editable.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, int min, int max, QWidget* parent = nullptr)
        : QWidget(parent), buddy_(buddy), min_(min), max_(max) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int step : {1, -1}) {
            auto* b = new QToolButton;
            b->setObjectName(step > 0 ? QStringLiteral("up") : QStringLiteral("down"));
            b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
            b->setAutoRepeat(true);
            b->setFixedSize(16, 11);
            connect(b, &QToolButton::clicked, this, [this, step] { stepBy(step); });
            column->addWidget(b);
        }
    }

    int value() const {
        bool ok = false;
        const int v = buddy_ ? buddy_->text().trimmed().toInt(&ok) : min_;
        // Unparsable text counts as min, and parsable text is clamped. With [1, 247], "300" reads
        // as 247 and stays there on up; "abc" reads as 1, so up writes 2.
        return ok ? qBound(min_, v, max_) : min_;
    }
    void stepBy(int step) {
        if (buddy_) buddy_->setText(QString::number(qBound(min_, value() + step, max_)));
    }

private:
    QPointer<QLineEdit> buddy_;
    int min_;
    int max_;
};

} // namespace qd
