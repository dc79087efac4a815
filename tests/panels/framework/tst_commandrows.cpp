/*
 * Checks the command rows that panels build their command buttons from. The energy-clear requests
 * are compared byte for byte as built from a register and a count, and the echo a calibration row
 * logs is checked, including for a request too short to hold one. Every "电量清零" button and the
 * listed calibration buttons must come from a row carrying the button's caption, and an energy
 * clear must ask first while ChangeConfirmation is on. Each panel is opened on a PanelRig bus with
 * its poll timer stopped, so it touches the bus only on explicit pollOnce calls and clicks.
 * ScriptedPrompts gives the dialog answers in order and keeps what was shown.
 */
#include "core/ChangeConfirmation.h"
#include "panels/framework/Calibration.h"
#include "panels/framework/CommandRows.h"
#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace qd;

namespace {
// Builds the panel of the registered kind on the rig's environment and stops its poll timer, so
// reads happen only when a test calls pollOnce; the caller owns the panel. The name must be one
// findPanelKind knows.
std::unique_ptr<TestPanel> open(PanelRig& rig, const QString& name) {
    std::unique_ptr<TestPanel> panel(findPanelKind(name)->create(rig.env));
    panel->pollTimer()->stop();
    return panel;
}

// Finds a row by the control name of its button, or gives nullptr so callers can report the
// missing name.
const CommandRow* rowNamed(const TestPanel& panel, const QString& name) {
    for (const CommandRow& row : panel.commandRows())
        if (row.name == name) return &row;
    return nullptr;
}
} // namespace

class TestCommandRows : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a built request with the bytes expected on the wire, less address and CRC.
    void requests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("one register") << zeroRegisters(0x00E0) << QByteArray::fromHex("1000E00001020000");
        QTest::newRow("meter counter") << zeroRegisters(0x0080) << QByteArray::fromHex("1000800001020000");
        // The count sets both the count field and the data: 8 registers give count 0008, byte
        // count 10 (sixteen) and sixteen zero bytes, which the QByteArray(16, '\0') supplies.
        QTest::newRow("four counters")
            << zeroRegisters(0x0010, 8) << QByteArray::fromHex("100010000810") + QByteArray(16, '\0');
    }
    // The energy clears send what each family's modules take, built from register and count.
    void requests() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, wire);
        // Compared as hex text so a mismatch prints readable bytes.
        QCOMPARE(request.toHex(), wire.toHex());
    }

    void echoes_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("echo");
        // The echo is the request's group and code bytes as two-digit hex, each after a blank,
        // followed by " =>".
        QTest::newRow("zero step") << cal::request(0x0A, 0x30) << " 0A 30 =>";
        QTest::newRow("rated step") << cal::request(0x1A, 0x3B) << " 1A 3B =>";
        // A one-byte request has no group and code to show, so both come out as 00.
        QTest::newRow("too short") << QByteArray::fromHex("CE") << " 00 00 =>";
    }
    // A row without an echo of its own logs the group and code it sends.
    void echoes() {
        QFETCH(QByteArray, request);
        QFETCH(QString, echo);
        QCOMPARE(cal::echoOf(request), echo);
    }

    void energyClearsAreRows_data() {
        QTest::addColumn<QString>("panel");
        for (const QString& name : registeredPanels())
            QTest::newRow(qPrintable(name)) << name;
    }
    // Every "电量清零" button of every panel is built from a row that zeroes energy registers (function
    // 16) or writes 0 to one (function 6).
    void energyClearsAreRows() {
        QFETCH(QString, panel);
        PanelRig rig;
        // Every panel is opened against the same module, because this test only inspects how
        // buttons are built and never sends.
        rig.bus.add(1, "AH1001");
        auto p = open(rig, panel);
        for (const QPushButton* button : p->findChildren<QPushButton*>()) {
            // Buttons are matched by caption, and the row by the button's object name.
            if (button->text() != QStringLiteral("电量清零")) continue;
            const CommandRow* row = rowNamed(*p, button->objectName());
            QVERIFY2(row, qPrintable(button->objectName()));
            QCOMPARE(row->caption, button->text());
            const QByteArray request = row->step.request;
            // Either a multi-register write (first byte 10) or a single-register write whose
            // register address starts 00 (06 00).
            QVERIFY2(request.startsWith('\x10') || request.startsWith(QByteArray::fromHex("0600")),
                     qPrintable(request.toHex()));
            // The last two bytes are the value written, which for a clear must be zero.
            QVERIFY(request.endsWith(QByteArray(2, '\0')));
        }
    }

    void energyClearAsksFirst_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sent"); // without address and CRC
        QTest::addColumn<bool>("ownQuestion");
        QTest::newRow("meter") << "Meter1RelayPanel"
                               << "MA1001"
                               << "Command4"
                               << "1000800001020000" << false;
        QTest::newRow("longer answer accepted") << "DcPower4Panel"
                                                << "EC1001"
                                                << "Command4"
                                                << "1000E00001020000" << false;
        QTest::newRow("relay frame") << "Alarm6Panel"
                                     << "MQ28K1"
                                     << "Command22"
                                     << "1000E00001020000" << false;
        // SafetyPanel sends the clear with its next tick rather than on the click; clearsSent runs
        // a tick before counting, so the deferred request is still counted.
        QTest::newRow("inside the next tick") << "SafetyPanel"
                                              << "SA1001"
                                              << "Command4"
                                              << "100010000810" + QString(32, '0') << false;
        // Ac8Panel's clear has a question of its own, so the confirmation title must not appear
        // for it.
        QTest::newRow("asks its own question") << "Ac8Panel"
                                               << "AH1001"
                                               << "Command5"
                                               << "0600DF0000" << true;
    }
    // With "修改模块前确认" on, a clear that asks nothing of its own asks first, naming the module, and
    // sends nothing unless told yes; then exactly the usual request. Off, it asks nothing.
    void energyClearAsksFirst() {
        QFETCH(QString, panel);
        QFETCH(QString, model);
        QFETCH(QString, button);
        QFETCH(QString, sent);
        QFETCH(bool, ownQuestion);
        PanelRig rig;
        rig.bus.add(1, model);
        rig.selected.modelCode = model;
        ScriptedPrompts prompts;
        auto p = open(rig, panel);
        // Turns on confirmation before modules are changed; the last part of the test turns it off
        // again.
        ChangeConfirmation::setEnabled(true);
        // Runs one tick and then counts the expected request, prefixed with address 01, in the
        // rig's wire log.
        const auto clearsSent = [&] {
            p->pollOnce();
            return rig.wire().count("01" + sent);
        };
        rig.takeRequests();

        // The first click is refused: nothing may be sent, and exactly one prompt shows.
        prompts.answers = {Prompts::Answer::Cancel};
        clickOn(*p, button);
        QCOMPARE(clearsSent(), 0);
        QCOMPARE(prompts.shown.size(), 1);
        if (ownQuestion) {
            QVERIFY(prompts.shown[0].title != QString("修改模块前确认"));
        } else {
            // The generic question names the address and the model and defaults to Cancel.
            QCOMPARE(prompts.shown[0].text,
                     "确定要清零地址1 " + model + "的电量吗？\n模块中已累计的电量将丢失。");
            QCOMPARE(prompts.shown[0].title, QString("修改模块前确认"));
            QCOMPARE(prompts.shown[0].buttons, Prompts::Buttons::OkCancelDefaultCancel);
        }

        prompts.shown.clear();
        // Answered Ok, the clear goes out exactly once; the first prompt is the confirmation only
        // for panels without their own question.
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*p, button);
        QCOMPARE(clearsSent(), 1);
        QCOMPARE(prompts.shown.first().title == QString("修改模块前确认"), !ownQuestion);

        // With confirmation off, the clear still goes out once, and no prompt may carry the
        // confirmation title.
        ChangeConfirmation::setEnabled(false);
        prompts.shown.clear();
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*p, button);
        QCOMPARE(clearsSent(), 1);
        for (const auto& shown : prompts.shown)
            QVERIFY(shown.title != QString("修改模块前确认"));
    }

    void calibrationButtonsAreRows_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("buttons");
        // Control names listed per panel as the panels use them; each must exist as a row.
        QTest::newRow("Ac6Panel") << "Ac6Panel"
                                  << "AH1001" << QStringList{"comi",    "Comv",     "comzbzj",
                                                             "Comfzjz", "Command7", "ComPhaseAngle"};
        QTest::newRow("Harmonic6Panel")
            << "Harmonic6Panel"
            << "AH1001" << QStringList{"Command4", "comi", "comzbzj", "Comfzjz", "Command7", "ComPhaseAngle"};
        QTest::newRow("Dc12Panel") << "Dc12Panel"
                                   << "AH1001" << QStringList{"Command11", "comi", "Command4"};
        QTest::newRow("Dc16Panel") << "Dc16Panel"
                                   << "AH1001" << QStringList{"Command11", "comi", "Command4"};
    }
    // The calibration buttons of these panels come from rows, each with the caption its button shows.
    void calibrationButtonsAreRows() {
        QFETCH(QString, panel);
        QFETCH(QString, model);
        QFETCH(QStringList, buttons);
        PanelRig rig;
        rig.bus.add(1, model);
        auto p = open(rig, panel);
        for (const QString& name : buttons) {
            const CommandRow* row = rowNamed(*p, name);
            QVERIFY2(row, qPrintable(name));
            // A row's caption must equal the text its button shows, so a row drives both the label
            // and the command.
            QCOMPARE(row->caption, p->textOf(name));
        }
    }
};

QTEST_MAIN(TestCommandRows)
#include "tst_commandrows.moc"
