/*
 * Starts a simulated bus behind a serial server at a temporary path, opens a serial link on that
 * path and checks one real exchange through it. A read from address 7 gets its full reply, and the
 * server reports the request it received. A read from an unknown address times out with no bytes,
 * and stopping the server removes the path again.
 */
#include "link/ExchangeFrame.h"
#include "link/ModbusCrc.h"
#include "link/PortMap.h"
#include "link/QtSerialLink.h"
#include "sim/Bus.h"
#include "sim/PtyServer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestPty : public QObject {
    Q_OBJECT

private slots:
    void identityOverRealPort();
};

void TestPty::identityOverRealPort() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bus"));
    qd::sim::Bus bus;
    bus.add(7, QStringLiteral("RT101"));
    bus.add(8, QStringLiteral("AH1001"));
    qd::sim::PtyServer server(bus, *qd::LineSettings::parse(QStringLiteral("9600,n,8,1")));
    QString why;
    QVERIFY2(server.start(path, &why), qPrintable(why));
    QVERIFY(QFileInfo(path).isSymLink());
    QSignalSpy served(&server, &qd::sim::PtyServer::requestServed);

    // Points comm port 3 at the server's symlink, so setCommPort(3) below opens that path.
    qd::PortMap::instance().setOverride(3, path);
    qd::QtSerialLink link;
    QVERIFY(link.setCommPort(3));
    QVERIFY2(link.setPortOpen(true), qPrintable(link.errorString()));

    // The request asks address 7, function 3, for 8 registers from 0x0050. The reply is expected
    // to be 21 bytes: address, function and byte count, then 16 data bytes, then a 2-byte CRC.
    const QByteArray request = QByteArray::fromHex("070300500008");
    const QByteArray reply = qd::exchangeOnce(link, request, {.expect = 21}).bytes;
    QCOMPARE(reply.size(), 21);
    QCOMPARE(reply.left(3), QByteArray::fromHex("070310"));
    // Data starts at offset 3, so these bytes are data bytes 10 to 15: the model name, NUL-padded.
    QCOMPARE(reply.mid(13, 6), QByteArray("RT101\0", 6));
    // The server cut exactly one request from the stream.
    QCOMPARE(served.size(), 1);
    QCOMPARE(served[0][0].toByteArray(), qd::withCrc(request));

    // An address nobody has: silence, and the wait runs to its deadline.
    const qd::Reply silent =
        qd::exchangeOnce(link, QByteArray::fromHex("090300500008"), {.expect = 21, .timeout = 0.3});
    QCOMPARE(silent.outcome, qd::Outcome::TimedOut);
    QVERIFY(silent.bytes.isEmpty());

    link.setPortOpen(false);
    server.stop();
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TestPty)
#include "tst_pty.moc"
