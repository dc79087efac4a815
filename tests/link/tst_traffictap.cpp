// The traffic tap sees what the wire sees: every request byte for byte, every reply as it arrived, and
// how each exchange ended, for every fault of the line.
#include "link/ExchangeScope.h"
#include "link/ModbusCrc.h"
#include "link/TrafficTap.h"
#include "panels/ac/AcPanels.h"
#include "shell/BusScanner.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace qd;
using sim::Fault;

namespace {

// Listens for as long as it lives.
struct Tap {
    // Kept in arrival order; each copy has its window pointer nulled, so no kept event refers to a
    // window object the test may already have destroyed.
    QList<FrameEvent> events;
    // Registered while the Tap is built, with this captured, so the Tap must stay where it was
    // built; a copied Tap would share the id and both destructors would remove it.
    int id = TrafficTap::addListener([this](const FrameEvent& e) {
        events.append(e);
        events.last().window = nullptr;
    });
    ~Tap() { TrafficTap::removeListener(id); }

    // Returns the bytes of one direction in the order they came, ready to compare with the
    // simulator's request list or a module's recorded answers.
    QList<QByteArray> frames(FrameDirection d) const {
        QList<QByteArray> out;
        for (const FrameEvent& e : events)
            if (e.direction == d) out << e.bytes;
        return out;
    }
    // Same filter as frames, but keeps whole events, so outcome, source and length can be checked
    // per reply.
    QList<FrameEvent> of(FrameDirection d) const {
        QList<FrameEvent> out;
        for (const FrameEvent& e : events)
            if (e.direction == d) out << e;
        return out;
    }
};

// A plain module that keeps every answer it gives, and can spoil the CRC of them.
class TapeModule : public sim::Module {
public:
    using Module::Module;
    // Holds each answer as it was returned, after any spoiling, so it matches what the wire
    // carried.
    QList<QByteArray> answers;
    bool spoilCrc = false;
    // Takes the plain module's answer. It damages the CRC only when spoilCrc is set and there is
    // an answer, so a silent answer stays empty. Flipping bits in the last byte changes the
    // trailing CRC but keeps the length.
    QByteArray answer(const QByteArray& request, double seconds) override {
        QByteArray a = Module::answer(request, seconds);
        if (spoilCrc && !a.isEmpty()) a[a.size() - 1] = static_cast<char>(a.back() ^ 0x5A);
        answers << a;
        return a;
    }
};

// The raw pointer is taken before the unique_ptr moves into the bus, so the returned reference
// lives as long as the rig. Registers 0 to 0x33 hold 0x0100 plus their index, for example register
// 0x10 holds 0x0110, so every reply word can be traced to its register.
TapeModule& tapeModule(PanelRig& rig, const QString& model = QStringLiteral("AH1001")) {
    auto m = std::make_unique<TapeModule>(1, model, 250, 5);
    auto* raw = m.get();
    rig.bus.add(std::move(m));
    for (int r = 0; r < 0x34; ++r)
        raw->setRegister(r, static_cast<quint16>(0x0100 + r));
    return *raw;
}

// A Modbus read of 8 registers from 0x0050 at address 1, without CRC; the exchange appends it (see
// refusedRequestIsOneEvent). Its full reply is 3 header bytes, 16 data bytes and 2 CRC bytes,
// which is the 21 awaited throughout.
const QByteArray kIdentityRead = QByteArray::fromHex("010300500008");

// A fixed wall time, so trace lines compare exactly; only the time of day appears in them.
QDateTime at(int h, int m, int s, int ms) {
    return QDateTime(QDate(2026, 3, 14), QTime(h, m, s, ms));
}

} // namespace

class TestTrafficTap : public QObject {
    Q_OBJECT
private slots:
    // A Tap left over from an earlier test would show here as a listener still registered.
    void init() { QVERIFY(!TrafficTap::listening()); }

    // A poll tick and a calibration command of a real panel: the tap's requests are the bytes the
    // simulator received, its replies the bytes the module sent, each pair with one exchange number.
    void seesTheBytesOfTheWire() {
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok}; // the confirmation of "额定值校准"
        PanelRig rig;
        TapeModule& m = tapeModule(rig);
        // The third argument is the reply length the panel then awaits: the last reply event
        // expects 30 and Labfhzj shows 30.
        m.setCalibrationReply(0x1A, 0x30, 30);
        rig.selected.voltageRange = 250;
        Ac8Panel panel(rig.env);
        // With the timer stopped and the requests and answers cleared, only traffic after the Tap
        // exists counts, and the Tap sees none of the panel's start-up.
        panel.pollTimer()->stop();
        rig.takeRequests();
        m.answers.clear();

        Tap tap;
        panel.pollOnce();
        QVERIFY(panel.lastTickGood());
        enterSetupMode(panel);
        clickOn(panel, "Comv");
        QCOMPARE(panel.textOf("Labfhzj"), QString("30"));

        // The sent frames compare in order with the bytes the simulator received, so nothing is
        // reordered, dropped or rewritten on the way to the tap.
        QCOMPARE(tap.frames(FrameDirection::Sent), rig.takeRequests());
        QCOMPARE(tap.frames(FrameDirection::Received), m.answers);
        // Three exchanges, each with one Sent and one Received event: the two reads of one poll
        // tick and the calibration command.
        QCOMPARE(tap.events.size(), 6);
        // Stepping by two relies on each exchange ending before the next starts, so a request's
        // reply always follows it directly.
        for (int k = 0; k < tap.events.size(); k += 2) {
            const FrameEvent& sent = tap.events[k];
            const FrameEvent& received = tap.events[k + 1];
            QCOMPARE(sent.direction, FrameDirection::Sent);
            QCOMPARE(sent.outcome, FrameOutcome::Waiting);
            QCOMPARE(received.exchange, sent.exchange);
            QCOMPARE(received.outcome, FrameOutcome::Complete);
            QCOMPARE(received.source, QString("Ac8Panel"));
            QCOMPARE(received.address, 1);
            // Both clocks are stamped per event; a reply is never stamped earlier than its
            // request.
            QVERIFY(received.monotonicNs >= sent.monotonicNs);
            QVERIFY(received.wallMs >= sent.wallMs);
        }
        // The two reads of the tick are polls, the command is not.
        QCOMPARE(tap.events[0].poll, true);
        QCOMPARE(tap.events[2].poll, true);
        QCOMPARE(tap.events[4].poll, false);
        QCOMPARE(tap.events[1].expect, 61);
        QCOMPARE(tap.events[5].expect, 30);
        QCOMPARE(tap.events[5].timeout, 16.0);
    }

    // The fault matrix of the line, each fault as the tap names it.
    void outcomeOfEachFault_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("accept"); // how the asker judges the reply
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<bool>("failed");
        const int exact = int(Accept::Exact), atLeast = int(Accept::AtLeast);
        QTest::newRow("none") << int(Fault::None) << exact << int(FrameOutcome::Complete) << 21 << -1
                              << false;
        QTest::newRow("silence") << int(Fault::Silence) << exact << int(FrameOutcome::Nothing) << 0 << -1
                                 << true;
        QTest::newRow("short") << int(Fault::Short) << exact << int(FrameOutcome::Short) << 11 << -1 << true;
        QTest::newRow("long") << int(Fault::Long) << exact << int(FrameOutcome::Longer) << 22 << -1 << true;
        QTest::newRow("stray leading byte")
            << int(Fault::StrayByte) << exact << int(FrameOutcome::Longer) << 22 << -1 << true;
        QTest::newRow("exception") << int(Fault::Exception) << exact << int(FrameOutcome::Exception) << 5 << 4
                                   << true;
        // With setLateMs(500) the answer comes after the 0.3 s timeout, so the exchange sees
        // nothing, exactly as with silence.
        QTest::newRow("late") << int(Fault::Late) << exact << int(FrameOutcome::Nothing) << 0 << -1 << true;
        // The asker takes at least the awaited bytes: a longer answer is its good answer.
        QTest::newRow("long, at least awaited")
            << int(Fault::Long) << atLeast << int(FrameOutcome::LongerTaken) << 22 << -1 << false;
        QTest::newRow("exact, at least awaited")
            << int(Fault::None) << atLeast << int(FrameOutcome::Complete) << 21 << -1 << false;
        QTest::newRow("short, at least awaited")
            << int(Fault::Short) << atLeast << int(FrameOutcome::Short) << 11 << -1 << true;
    }
    void outcomeOfEachFault() {
        QFETCH(int, fault);
        QFETCH(int, accept);
        QFETCH(int, outcome);
        QFETCH(int, length);
        QFETCH(int, exceptionCode);
        QFETCH(bool, failed);
        PanelRig rig;
        // 500 ms is beyond the 0.3 s timeout of the exchange below, so a Late fault always misses
        // its wait.
        rig.bus.setLateMs(500);
        rig.plainModule("AH1001").setFault(static_cast<Fault>(fault), 1);
        // ExchangeScope labels its events with this object's name, which is why the reply's source
        // is "Probe".
        QObject window;
        window.setObjectName(QStringLiteral("Probe"));
        Tap tap;
        {
            ExchangeScope scope(&window, rig.link);
            const Reply r = scope.exchange(
                kIdentityRead, {.expect = 21, .timeout = 0.3, .accept = static_cast<Accept>(accept)});
            QCOMPARE(r.size(), length); // the caller still gets the bytes and judges them itself
        }
        // Exactly one Sent and one Received event come from the exchange, whatever the fault, even
        // when nothing arrived.
        QCOMPARE(tap.events.size(), 2);
        const FrameEvent& received = tap.events[1];
        QCOMPARE(int(received.outcome), outcome);
        QCOMPARE(int(received.accept), accept);
        // The accept mode is recorded on both events, not only on the reply.
        QCOMPARE(int(tap.events[0].accept), accept);
        QCOMPARE(received.bytes.size(), length);
        QCOMPARE(received.exceptionCode, exceptionCode);
        QCOMPARE(received.source, QString("Probe"));
        QCOMPARE(received.failed(), failed);
        // For the Late row the test waits past the 500 ms delay, so the stray answer arrives
        // during this row and not inside the next row's exchange.
        QTest::qWait(fault == int(Fault::Late) ? 600 : 0); // the late answer lands in nobody's wait
    }

    void outcomeWhenTheWaitIsCutShort_data() {
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<int>("outcome");
        QTest::newRow("device pulled out") << true << int(FrameOutcome::DeviceLost);
        QTest::newRow("window closed") << false << int(FrameOutcome::Aborted);
    }
    void outcomeWhenTheWaitIsCutShort() {
        QFETCH(bool, unplug);
        QFETCH(int, outcome);
        PanelRig rig;
        // Silence keeps the exchange waiting its full 2 s unless the timer below cuts it short.
        rig.plainModule("AH1001").setFault(Fault::Silence);
        Tap tap;
        // The 50 ms timer fires from the event loop while exchangeOnce waits, so the exchange must
        // keep processing events during its wait. Using rig.link as context ties the timer to the
        // link's lifetime.
        QTimer::singleShot(50, &rig.link, [&] {
            if (unplug)
                rig.link.unplug();
            else
                rig.link.abortWait();
        });
        exchangeOnce(rig.link, kIdentityRead, {.expect = 21, .timeout = 2});
        QCOMPARE(tap.events.size(), 2);
        QCOMPARE(int(tap.events[1].outcome), outcome);
        QVERIFY(tap.events[1].bytes.isEmpty());
        // A wait its window ended is nobody's failure; a lost device is.
        QCOMPARE(tap.events[1].failed(), unplug);
    }

    // A request that never went out is one event, marked as such; nothing pretends it was answered.
    void refusedRequestIsOneEvent() {
        PanelRig rig;
        rig.plainModule("AH1001");
        // With the port closed the exchange refuses before writing anything.
        rig.link.setPortOpen(false);
        Tap tap;
        const Reply r =
            exchangeOnce(rig.link, kIdentityRead, {.expect = 21, .source = QStringLiteral("read")});
        QCOMPARE(r.outcome, Outcome::Refused);
        // A refused request yields only its Sent event, with no Received event to follow.
        QCOMPARE(tap.events.size(), 1);
        QCOMPARE(tap.events[0].direction, FrameDirection::Sent);
        QCOMPARE(tap.events[0].outcome, FrameOutcome::Refused);
        // The refused frame is shown with its CRC appended, as it would have gone out.
        QCOMPARE(tap.events[0].bytes, withCrc(kIdentityRead));
        QCOMPARE(tap.events[0].source, QString("read"));
        QVERIFY(rig.takeRequests().isEmpty());
    }

    // Raw frames go out exactly as given, and the tap shows them so.
    void rawFrameAsGiven() {
        PanelRig rig;
        rig.plainModule("AH1001");
        Tap tap;
        const QByteArray raw = QByteArray::fromHex("01CE1A30");
        // Crc::AsGiven sends the bytes untouched; crcCheck then finding them Bad proves no CRC was
        // appended on the way.
        exchangeOnce(rig.link, raw, {.expect = 8, .timeout = 0.2, .crc = Crc::AsGiven});
        QCOMPARE(tap.frames(FrameDirection::Sent), QList<QByteArray>{raw});
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{raw});
        QCOMPARE(crcCheck(raw), CrcCheck::Bad);
    }

    // The bus search names itself; a stale byte waiting before its probe is dropped, so the tap shows
    // the module's reply alone and the module is listed.
    void busSearchIsTapped() {
        PanelRig rig;
        rig.plainModule("AH1001");
        Tap tap;
        // Probes addresses 1 to 2 at register 0x0050, as the two sent frames below show.
        BusScanner scanner(rig.link, 1, 2, 0x0050, false);
        QList<int> found;
        connect(&scanner, &BusScanner::found, this, [&](const ScanHit& hit) { found << hit.address; });
        QSignalSpy finished(&scanner, &BusScanner::finished);
        // A stray byte placed in the input buffer before the search; the scanner has to drop it,
        // or it would prefix the first reply.
        rig.link.deliver(QByteArray::fromHex("55")); // noise on the line before the search
        QCOMPARE(rig.link.inBufferCount(), 1);
        QVERIFY(scanner.start());
        QVERIFY(finished.wait(5000));
        QCOMPARE(found, QList<int>{1});
        const auto received = tap.of(FrameDirection::Received);
        // Address 1 answers and address 2 is silent, so there are two replies: one Complete and
        // one Nothing.
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0].source, QString("BusScanner"));
        QCOMPARE(received[0].outcome, FrameOutcome::Complete);
        QCOMPARE(received[0].bytes.size(), 21);
        // Address 1, function 3 and a byte count of 0x10, that is 16 data bytes.
        QCOMPARE(received[0].bytes.left(3).toHex(' '), QByteArray("01 03 10"));
        // The model name sits at frame offset 13, data bytes 10 to 15, within the identity
        // registers.
        QCOMPARE(received[0].bytes.mid(13, 6), QByteArray("AH1001"));
        QCOMPARE(received[1].outcome, FrameOutcome::Nothing);
        QVERIFY(received[1].bytes.isEmpty());
        QCOMPARE(tap.frames(FrameDirection::Sent), rig.takeRequests());
        // Each frame carries its own CRC; the two differ only in the address and the CRC.
        QCOMPARE(tap.frames(FrameDirection::Sent),
                 (QList<QByteArray>{QByteArray::fromHex("010300500008441D"),
                                    QByteArray::fromHex("020300500008442E")}));
    }

    void crcCheckOfFrames_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("check");
        // Only the good frame's CRC is computed; the bad rows alter it by one bit or reverse its
        // two bytes, so the check depends on byte order.
        QTest::newRow("good") << withCrc(QByteArray::fromHex("010300000008")) << int(CrcCheck::Good);
        QTest::newRow("last byte wrong") << QByteArray::fromHex("010300000008440D") << int(CrcCheck::Bad);
        QTest::newRow("bytes swapped") << QByteArray::fromHex("0103000000080C44") << int(CrcCheck::Bad);
        // The empty frame and a two-byte frame get None, not Bad, since they carry no CRC to
        // judge.
        QTest::newRow("empty") << QByteArray() << int(CrcCheck::None);
        QTest::newRow("two bytes") << QByteArray::fromHex("0103") << int(CrcCheck::None);
    }
    void crcCheckOfFrames() {
        QFETCH(QByteArray, frame);
        QFETCH(int, check);
        QCOMPARE(int(crcCheck(frame)), check);
    }

    // A trace line is the time as hh:mm:ss.zzz, an arrow (→ sent, ← received) and the bytes as
    // upper-case spaced hex. It may end with a parenthesised note: received over expected count,
    // the outcome word, the exception code in two hex digits and the CRC verdict. A plain request
    // gets no note and a refused one gets "(not sent)".
    void traceLines_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expect");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<QString>("line");
        const QByteArray request = withCrc(QByteArray::fromHex("010300500008"));
        // Sixteen 0x11 data bytes; the expected text takes the CRC from the built reply, so no CRC
        // bytes are written out by hand.
        const QByteArray reply = withCrc(QByteArray::fromHex("010310") + QByteArray(16, '\x11'));
        const QString replyHex = "01 03 10" + QString(" 11").repeated(16) + " " +
                                 QString::fromLatin1(reply.right(2).toHex(' ').toUpper());
        QTest::newRow("request") << int(FrameDirection::Sent) << request << 21 << int(FrameOutcome::Waiting)
                                 << -1 << "12:00:01.234 → 01 03 00 50 00 08 44 1D";
        QTest::newRow("refused") << int(FrameDirection::Sent) << request << 21 << int(FrameOutcome::Refused)
                                 << -1 << "12:00:01.234 → 01 03 00 50 00 08 44 1D (not sent)";
        QTest::newRow("reply") << int(FrameDirection::Received) << reply << 21 << int(FrameOutcome::Complete)
                               << -1 << "12:00:01.234 ← " + replyHex + " (21/21, CRC ok)";
        QTest::newRow("nothing") << int(FrameDirection::Received) << QByteArray() << 21
                                 << int(FrameOutcome::Nothing) << -1 << "12:00:01.234 ← (0/21, no reply)";
        QTest::newRow("short") << int(FrameDirection::Received) << QByteArray::fromHex("010310") << 21
                               << int(FrameOutcome::Short) << -1
                               << "12:00:01.234 ← 01 03 10 (3/21, short, CRC bad)";
        QTest::newRow("exception") << int(FrameDirection::Received) << withCrc(QByteArray::fromHex("018302"))
                                   << 21 << int(FrameOutcome::Exception) << 2
                                   << "12:00:01.234 ← 01 83 02 C0 F1 (5/21, exception 02, CRC ok)";
        // With expect 8 the count reads 0/8, and an empty reply gets no CRC verdict.
        QTest::newRow("lost") << int(FrameDirection::Received) << QByteArray() << 8
                              << int(FrameOutcome::DeviceLost) << -1 << "12:00:01.234 ← (0/8, device lost)";
    }
    void traceLines() {
        QFETCH(int, direction);
        QFETCH(QByteArray, bytes);
        QFETCH(int, expect);
        QFETCH(int, outcome);
        QFETCH(int, exceptionCode);
        QFETCH(QString, line);
        FrameEvent e;
        e.direction = static_cast<FrameDirection>(direction);
        e.bytes = bytes;
        e.expect = expect;
        e.outcome = static_cast<FrameOutcome>(outcome);
        e.exceptionCode = exceptionCode;
        // Only the wall time is set, so the line's timestamp comes from at() alone.
        e.wallMs = at(12, 0, 1, 234).toMSecsSinceEpoch();
        QCOMPARE(traceLine(e), line);
    }

    // Calibration replies carry the function 0xCE, bit 7 set already: five of them are no exception.
    void calibrationReplyIsNoException() {
        // In standard Modbus a set bit 7 in the function byte marks an exception, so judgeReply
        // must not read 01 CE 04 that way. The 5-byte reply against an expected 6 is judged Short,
        // and code stays -1.
        int code = -1;
        const QByteArray request = withCrc(QByteArray::fromHex("01CE1A30") + QByteArray::fromHex("3553"));
        const Reply r{withCrc(QByteArray::fromHex("01CE04")), Outcome::TimedOut};
        QCOMPARE(judgeReply(request, r, 6, &code), FrameOutcome::Short);
        QCOMPARE(code, -1);
    }

    // qdtool scan/read --trace: one line per frame on stderr, standard output as without it.
    void commandLineTrace_data() {
        // A scan of addresses 1 to 2 traces two probes and two replies, 4 lines; a read traces 6.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("frames");
        QTest::newRow("scan") << QStringList{"scan", "--demo", "--from", "1", "--to", "2"} << 4;
        QTest::newRow("read") << QStringList{"read", "--demo", "--address", "1"} << 6;
    }
    void commandLineTrace() {
        QFETCH(QStringList, args);
        QFETCH(int, frames);
        // Runs the tool with a 30 s limit and appends the exit code to standard output, so one
        // comparison covers both. Standard error is captured only when err is given.
        auto run = [](const QStringList& a, QByteArray* err) {
            QProcess p;
            p.start(QStringLiteral(QD_TOOL_PATH), a);
            if (!p.waitForFinished(30000)) return QByteArray("timed out");
            if (err) *err = p.readAllStandardError();
            return p.readAllStandardOutput() + "exit " + QByteArray::number(p.exitCode());
        };
        QByteArray traced;
        const QByteArray out = run(args + QStringList{"--trace"}, &traced);
        const QByteArray plain = run(args, nullptr);
        QVERIFY2(out.endsWith("exit 0"), out.right(40).constData());
        // Scan output must match byte for byte; read output is compared by line count only, since
        // its values change with time.
        if (args[0] == QLatin1String("scan")) QCOMPARE(out, plain); // the read's values change with time
        QCOMPARE(out.count('\n'), plain.count('\n'));
        QStringList lines;
        // Only lines with an arrow count as frame lines; anything else on standard error is
        // ignored.
        for (const QString& l : QString::fromUtf8(traced).split('\n'))
            if (l.contains(u'→') || l.contains(u'←')) lines << l;
        QCOMPARE(lines.size(), frames);
        const QRegularExpression sent(R"(^\d\d:\d\d:\d\d\.\d{3} → 01 03 00 50 00 08 44 1D$)");
        // The 18 hex bytes after the header are 16 data bytes and 2 CRC bytes.
        const QRegularExpression received(
            R"(^\d\d:\d\d:\d\d\.\d{3} ← 01 03 10( [0-9A-F]{2}){18} \(21/21, CRC ok\)$)");
        QVERIFY2(sent.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY2(received.match(lines[1]).hasMatch(), qPrintable(lines[1]));
    }

    // While nested, b sees only its own exchange (2 events) and a sees both (4). Exchange numbers
    // keep rising across exchanges; once both taps are gone no listener remains and exchanges
    // still return their 21 bytes.
    void listenersComeAndGo() {
        PanelRig rig;
        rig.plainModule("AH1001");
        {
            Tap a;
            {
                Tap b;
                exchangeOnce(rig.link, kIdentityRead, {.expect = 21, .timeout = 0.3});
                QCOMPARE(b.events.size(), 2);
            }
            exchangeOnce(rig.link, kIdentityRead, {.expect = 21, .timeout = 0.3});
            QCOMPARE(a.events.size(), 4);
            QVERIFY(a.events[2].exchange > a.events[0].exchange);
        }
        QVERIFY(!TrafficTap::listening());
        // Nobody listening: the exchange works as before.
        QCOMPARE(exchangeOnce(rig.link, kIdentityRead, {.expect = 21, .timeout = 0.3}).size(), 21);
    }
};

QTEST_MAIN(TestTrafficTap)
#include "tst_traffictap.moc"
