/*
 * Drives the serial settings dialog frmProper against a VirtualSerialLink that is attached to
 * nothing, checking what it shows, what it writes and what it refuses. Before each test the store
 * is emptied and LinkState is reset, so no data row sees another row's writes. The static helpers
 * split and parityCode are checked on their own, and the same settings text is then fed through an
 * opened dialog. Clicking OK either applies the choices to the link, writes the store, emits
 * accepted with port and speed and closes the dialog, or shows one warning and leaves everything
 * unchanged.
 */
#include "link/LinkState.h"
#include "link/VirtualSerialLink.h"
#include "shell/frmProper.h"
#include "support/ScriptedPrompts.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using qd::frmProper;

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void opens_data();
    void opens();
    void okWritesStoreAndReportsPort();
    void refused_data();
    void refused();
    void portChange_data();
    void portChange();

private:
    // A dialog over a link that is not connected to anything.
    struct Fixture {
        qd::VirtualSerialLink link{nullptr, 1};
        // A QPointer goes null once the dialog deletes itself after OK, which
        // okWritesStoreAndReportsPort waits for; the destructor's delete is then a no-op.
        QPointer<frmProper> dialog;
        void open() {
            dialog = new frmProper(link);
            dialog->show();
        }
        ~Fixture() { delete dialog; }
        // Looks a widget up by object name, so the names used below must match the dialog's own
        // widget names.
        template <typename T> T* find(const char* name) { return dialog->findChild<T*>(QLatin1String(name)); }
    };
};

void TestSettingsDialog::initTestCase() {
    // Switches QStandardPaths to test locations before any store is opened.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettingsDialog::init() {
    frmProper::openStore()->remove(QString());
    qd::LinkState::instance() = {};
}

void TestSettingsDialog::opens_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    // The expected parity code; across the rows the letters n, o, e, m and s give codes 0, 1, 2, 3
    // and 4.
    QTest::addColumn<int>("code");
    QTest::newRow("start-up") << "9600,n,8,1"
                              << "9600"
                              << "无"
                              << "8"
                              << "1" << 0;
    // Only the parsing half runs for this row, because the link refuses this text further down.
    QTest::newRow("1.5 stop bits") << "9600,n,8,1.5"
                                   << "9600"
                                   << "无"
                                   << "8"
                                   << "1.5" << 0;
    QTest::newRow("even") << "19200,e,8,1"
                          << "19200"
                          << "偶校验"
                          << "8"
                          << "1" << 2;
    QTest::newRow("odd, 2 stop") << "115200,o,7,2"
                                 << "115200"
                                 << "奇校验"
                                 << "7"
                                 << "2" << 1;
    QTest::newRow("mark") << "1200,m,8,1"
                          << "1200"
                          << "标志"
                          << "8"
                          << "1" << 3;
    QTest::newRow("space") << "4800,s,8,1"
                           << "4800"
                           << "空格"
                           << "8"
                           << "1" << 4;
}

void TestSettingsDialog::opens() {
    QFETCH(QString, settings);
    QFETCH(QString, speed);
    QFETCH(QString, parity);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(int, code);

    const frmProper::Fields f = frmProper::split(settings);
    QCOMPARE(f.speed, speed);
    QCOMPARE(f.dataBits, dataBits);
    QCOMPARE(f.stopBits, stopBits);
    QCOMPARE(frmProper::parityCode(f.parity), code);

    // The port refuses 1.5 stop bits, so that text never reaches an open dialog.
    Fixture fx;
    // When the link rejects the text, the dialog is never opened and the row passes on parsing
    // alone.
    if (!fx.link.setSettings(settings)) return;
    fx.open();
    QCOMPARE(fx.find<QComboBox>("cboSpeed")->currentText(), speed);
    QCOMPARE(fx.find<QComboBox>("cboParity")->currentText(), parity);
    QCOMPARE(fx.find<QComboBox>("cboDataBits")->currentText(), dataBits);
    QCOMPARE(fx.find<QComboBox>("cboStopBits")->currentText(), stopBits);
    // Opening the dialog records the parsed parity code in the shared LinkState.
    QCOMPARE(qd::LinkState::instance().parityCode, code);
    QCOMPARE(fx.find<QComboBox>("cboPort")->currentText(), QStringLiteral("Com1"));
    QCOMPARE(fx.find<QComboBox>("cboPort")->count(), 30);
    // A fresh link's handshaking selects the first flow option.
    QVERIFY(fx.find<QRadioButton>("optFlow(0)")->isChecked());
}

void TestSettingsDialog::okWritesStoreAndReportsPort() {
    ScriptedPrompts prompts;
    Fixture fx;
    fx.open();
    QSignalSpy accepted(fx.dialog.data(), &frmProper::accepted);
    // The padded speed is trimmed before use: the link and the store both get plain 19200.
    fx.find<QComboBox>("cboSpeed")->setCurrentText(QStringLiteral(" 19200 "));
    fx.find<QComboBox>("cboParity")->setCurrentText(QStringLiteral("偶校验"));
    // Selecting option 1 should become handshaking 1 on the link and in the store.
    fx.find<QRadioButton>("optFlow(1)")->click();
    QTest::mouseClick(fx.find<QPushButton>("cmdOK"), Qt::LeftButton);

    // Valid choices must not raise any prompt.
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(fx.link.settings(), QStringLiteral("19200,e,8,1"));
    QCOMPARE(fx.link.handshaking(), 1);
    auto store = frmProper::openStore();
    QCOMPARE(store->value("Settings").toString(), QStringLiteral("19200,e,8,1"));
    QCOMPARE(store->value("CommPort").toString(), QStringLiteral("1"));
    QCOMPARE(store->value("Handshaking").toString(), QStringLiteral("1"));
    QCOMPARE(store->value("Echo").toString(), QStringLiteral("False"));
    QCOMPARE(accepted.size(), 1);
    // The signal carries the port number first and the speed text second.
    QCOMPARE(accepted[0][0].toInt(), 1);
    QCOMPARE(accepted[0][1].toString(), QStringLiteral("19200"));
    // The dialog may be deleted later through the event loop, so QTRY keeps polling until the
    // QPointer is null.
    QTRY_VERIFY(!fx.dialog);
}

void TestSettingsDialog::refused_data() {
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("flow");
    QTest::newRow("4 data bits") << "4"
                                 << "1" << 0;
    QTest::newRow("1.5 stop bits") << "8"
                                   << "1.5" << 0;
    // Each value is accepted by the link on its own, but flow option 3 is refused.
    QTest::newRow("RTS and Xon/Xoff") << "8"
                                      << "1" << 3;
}

void TestSettingsDialog::refused() {
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(int, flow);
    ScriptedPrompts prompts;
    Fixture fx;
    fx.open();
    QSignalSpy accepted(fx.dialog.data(), &frmProper::accepted);
    fx.find<QComboBox>("cboDataBits")->setCurrentText(dataBits);
    fx.find<QComboBox>("cboStopBits")->setCurrentText(stopBits);
    // The flow option's object name is built from its index, for example optFlow(3).
    fx.find<QRadioButton>(qPrintable(QStringLiteral("optFlow(%1)").arg(flow)))->click();
    QTest::mouseClick(fx.find<QPushButton>("cmdOK"), Qt::LeftButton);

    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].title, QStringLiteral("QD"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Warning);
    // The warning repeats the link's own error text, which must be non-empty.
    QCOMPARE(prompts.shown[0].text, fx.link.errorString());
    QVERIFY(!prompts.shown[0].text.isEmpty());
    QVERIFY(fx.dialog && fx.dialog->isVisible());
    QCOMPARE(accepted.size(), 0);
    // After a refusal nothing is written to the store and the link keeps its start-up settings.
    QVERIFY(!frmProper::openStore()->contains("Settings"));
    QCOMPARE(fx.link.settings(), QStringLiteral("9600,n,8,1"));
}

void TestSettingsDialog::portChange_data() {
    QTest::addColumn<int>("choose");
    QTest::addColumn<bool>("staysOpen");
    // Picking the port that is already in use keeps it open; picking another port leaves the link
    // closed.
    QTest::newRow("same port") << 1 << true;
    QTest::newRow("other port") << 2 << false;
}

void TestSettingsDialog::portChange() {
    QFETCH(int, choose);
    QFETCH(bool, staysOpen);
    ScriptedPrompts prompts;
    Fixture fx;
    // The port is opened before the dialog, so the dialog starts with an open port.
    QVERIFY(fx.link.setPortOpen(true));
    fx.open();
    QCOMPARE(fx.find<QLabel>("lblDevice")->text(), QStringLiteral("simulated bus"));
    // Combo indexes start at zero, so port n is at index n - 1, for example port 2 at index 1.
    fx.find<QComboBox>("cboPort")->setCurrentIndex(choose - 1);
    QCOMPARE(fx.find<QLabel>("lblDevice")->text(), fx.link.deviceName(choose));
    QTest::mouseClick(fx.find<QPushButton>("cmdOK"), Qt::LeftButton);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(fx.link.portOpen(), staysOpen);
    QCOMPARE(fx.link.commPort(), choose);
    QCOMPARE(frmProper::openStore()->value("CommPort").toString(), QString::number(choose));
}

// Q_OBJECT in a .cpp file needs the moc output included at the end.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
