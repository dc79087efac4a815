#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"
#include "support/PanelRig.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <memory>

using namespace qd;

namespace {
std::unique_ptr<TestPanel> open(PanelRig& rig, const QString& name) {
    std::unique_ptr<TestPanel> panel(findPanelKind(name)->create(rig.env));
    panel->pollTimer()->stop();
    return panel;
}

bool anyScrollBar(const TestPanel& panel) {
    for (const QScrollArea* area : panel.findChildren<QScrollArea*>())
        if (area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible()) return true;
    return false;
}

// Every value box lies inside the window, and inside the part of its scroll area that is shown.
QString firstBoxOutside(const TestPanel& panel) {
    for (const QLineEdit* box : panel.findChildren<QLineEdit*>()) {
        if (!box->isVisibleTo(&panel)) continue;
        const QRect inWindow(box->mapTo(&panel, QPoint(0, 0)), box->size());
        if (!panel.rect().contains(inWindow)) return box->objectName();
        for (QWidget* p = box->parentWidget(); p && p != &panel; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                const QRect inView(box->mapTo(area->viewport(), QPoint(0, 0)), box->size());
                if (!area->viewport()->rect().contains(inView)) return box->objectName();
            }
        }
    }
    return {};
}
} // namespace

class TestPanelSize : public QObject {
    Q_OBJECT
private slots:
    void wholeOnAFullHdScreen_data() {
        QTest::addColumn<QString>("panel");
        for (const QString& name : registeredPanels())
            QTest::newRow(qPrintable(name)) << name;
    }
    // At the size it opens with on a 1920 × 1080 screen, a panel shows every value box and command
    // without a scroll bar.
    void wholeOnAFullHdScreen() {
        QFETCH(QString, panel);
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        auto p = open(rig, panel);
        // What load() gives on that screen: the size asked for, within the screen less its margins.
        const QSize want = p->sizeHint().boundedTo(QSize(1920 - 40, 1080 - 60));
        p->resize(want);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        QVERIFY2(!anyScrollBar(*p), qPrintable(panel));
        QCOMPARE(firstBoxOutside(*p), QString());
    }

    // A screen too small for the panel gets scroll bars, and nothing is lost: the boxes are still there
    // to scroll to.
    void scrollsOnASmallScreen() {
        PanelRig rig;
        rig.bus.add(1, "AX1001");
        auto p = open(rig, QStringLiteral("Ac24HPanel"));
        p->resize(640, 420);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        QVERIFY(anyScrollBar(*p));
    }
};

QTEST_MAIN(TestPanelSize)
#include "tst_panelsize.moc"
