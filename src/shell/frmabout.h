#pragma once
#include <QWidget>

namespace qd {

// About box: who makes the modules and where to find their manuals.
class frmabout : public QWidget {
    Q_OBJECT
public:
    explicit frmabout(QWidget* parent = nullptr);
};

} // namespace qd
