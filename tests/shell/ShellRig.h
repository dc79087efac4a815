#pragma once
#include "core/ChangeConfirmation.h"
#include "core/SelectedModule.h"
#include "link/ModbusCrc.h"
#include "link/VirtualSerialLink.h"
#include "shell/frmComm.h"
#include "shell/frmOptions.h"
#include "sim/Bus.h"
#include "support/TopLevel.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// The main window over a simulated bus that answers at once, used the way a technician does:
// search, click a row, press a toolbar button.
struct ShellRig {
    // Panels as on a line that clears every unit: no question before a clear (tests of it turn it on).
    bool noChangeQuestions = (qd::ChangeConfirmation::setEnabled(false), true);
    qd::sim::Bus bus;
    qd::VirtualSerialLink* link = new qd::VirtualSerialLink(&bus, 1);
    QPointer<qd::frmComm> window = new qd::frmComm(link);

    ShellRig() { bus.setTimeScale(0); }
    ~ShellRig() { delete window; }

    // A plain module (identity block and general settings only).
    qd::sim::Module& add(int address, const QString& model, quint16 v = 260, quint16 i = 5) {
        return bus.add(std::make_unique<qd::sim::Module>(address, model, v, i));
    }

    QWidget* searchDialog() {
        if (!topLevel(QStringLiteral("frmSearch"))) window->showSearch();
        return topLevel(QStringLiteral("frmSearch"));
    }
    // Runs a whole search from `from` (null: whatever the dialog proposes) to `to`; the list rows.
    QStringList search(const QString& from, const QString& to) {
        QWidget* d = searchDialog();
        if (!from.isNull()) child<QLineEdit>(d, "Text2")->setText(from);
        child<QLineEdit>(d, "Text1")->setText(to);
        QTest::mouseClick(child<QPushButton>(d, "OK"), Qt::LeftButton);
        QPointer<QWidget> scan = topLevel(QStringLiteral("frmSearching"));
        if (QTimer* t = child<QTimer>(scan, "Timer1")) t->setInterval(1);
        if (!QTest::qWaitFor([&] { return !scan; }, 20000))
            QTest::qFail("the scan window did not close within 20 s", __FILE__, __LINE__);
        QStringList rows;
        for (int i = 0; i < window->list()->topLevelItemCount(); ++i)
            rows << window->list()->topLevelItem(i)->text(0) + QLatin1Char(' ') +
                        window->list()->topLevelItem(i)->text(1);
        return rows;
    }
    void clickRow(int i) {
        QTreeWidget* lv = window->list();
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {},
                          lv->visualItemRect(lv->topLevelItem(i)).center());
    }
    void press(QWidget* w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, QLatin1String(name)), Qt::LeftButton);
    }
    // Presses a toolbar button; the window it opened, once the reads it makes on opening are done.
    QWidget* openWith(const char* toolbarButton, const char* windowName) {
        press(window, toolbarButton);
        QWidget* w = topLevel(QLatin1String(windowName));
        if (auto* options = qobject_cast<qd::frmOptions*>(w))
            if (!QTest::qWaitFor([&] { return options->settingsRead(); }, 5000))
                QTest::qFail("the options dialog did not read the module's settings within 5 s", __FILE__,
                             __LINE__);
        return w;
    }
    // Finds the module at `address`, selects its row and presses a toolbar button; the window it opened.
    QWidget* open(int address, const char* toolbarButton, const char* windowName) {
        search(QString::number(address), QString::number(address));
        clickRow(0);
        bus.clearRequests();
        return openWith(toolbarButton, windowName);
    }
};

inline QByteArray frame(std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes)
        b.append(static_cast<char>(v));
    return qd::withCrc(b);
}
