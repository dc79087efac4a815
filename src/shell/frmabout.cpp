/*
 * Builds a fixed About dialog: a column of named labels, the first one enlarged and bold, followed
 * by an OK button that closes the dialog. The dialog deletes itself when closed, so the caller
 * keeps no reference to it; it is sized and centred once, in the constructor.
 */
#include "shell/frmabout.h"

#include "core/Placement.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd {

frmabout::frmabout(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("frmabout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于我们!"));

    auto* column = new QVBoxLayout(this);
    // Each label gets an object name so it can be found by name; the lambda returns the label so
    // the heading's font can be changed afterwards.
    auto line = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        column->addWidget(l);
        return l;
    };
    QLabel* heading = line(QStringLiteral("Label1"), QStringLiteral("QD系列采集模块"));
    QFont big = heading->font();
    // 1.6 times the default point size: a 9 pt font becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    line(QStringLiteral("Label2"), QStringLiteral("测试软件V22.9"));
    line(QStringLiteral("Label3"), QStringLiteral("岚峰科仪"));
    line(QStringLiteral("Label4"), QStringLiteral("服务电话：400-000-0000"));
    line(QStringLiteral("Label5"), QStringLiteral("资料下载：www.lanfeng-instruments.example"));
    line(QStringLiteral("Label6"), QStringLiteral("地址：某某省某某市高新技术开发区"));
    line(QStringLiteral("Label7"), QStringLiteral("科技园路1号"));
    line(QStringLiteral("Label8"), QStringLiteral("（网站提供丰富的手册资料与案例下载）"));

    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(ok, 0, Qt::AlignRight);

    adjustSize();
    centreOnScreen(this);
}

} // namespace qd
