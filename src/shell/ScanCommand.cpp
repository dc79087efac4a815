/*
 * Runs the bus search without windows. A BusScanner covers the address range, and each hit becomes
 * a tab-separated line on `out` as its found signal arrives. An optional progress line on `err` is
 * rewritten in place and blanked before each hit line. A local event loop waits for finished and
 * returns 0 or 1; a scanner that cannot start gives 2.
 */
#include "shell/ScanCommand.h"

#include "core/SelectedModule.h"
#include "link/SerialLink.h"
#include "shell/BusScanner.h"

#include <QEventLoop>
#include <QTextStream>

namespace qd {

int runScan(SerialLink& link, const ScanOptions& options, QTextStream& out, QTextStream& err) {
    // The search options as the search dialog keeps them, for this run only.
    SelectedModule search;
    // This is a local SelectedModule, not the shared instance, so the flags only shape
    // identityStart() for this scan.
    search.batterySearch = options.battery ? 1 : 0;
    search.extendedSearch = options.extended ? 1 : 0;
    BusScanner scanner(link, options.from, options.to, search.identityStart(), options.battery);
    if (options.quick)
        scanner.setQuick(options.turnaroundMs >= 0 ? options.turnaroundMs : BusScanner::savedTurnaroundMs());
    int found = 0;
    auto clearProgress = [&] {
        // Sixty blanks between carriage returns wipe the progress line, so the next output starts
        // on a clean line.
        if (options.progress) err << '\r' << QString(60, QLatin1Char(' ')) << '\r' << Qt::flush;
    };
    QObject::connect(&scanner, &BusScanner::probing, [&](int address) {
        if (!options.progress) return;
        // Counts are relative to `from`. For example, from 10 to 20 while probing 12 shows "(3 of
        // 11)".
        err << QStringLiteral("\rscanning address %1 (%2 of %3), %4 found   ")
                   .arg(address)
                   .arg(address - options.from + 1)
                   .arg(options.to - options.from + 1)
                   .arg(found)
            << Qt::flush;
    });
    QObject::connect(&scanner, &BusScanner::found, [&](const ScanHit& hit) {
        ++found;
        clearProgress();
        out << hit.rowText() << '\t' << hit.modelText() << '\t' << hit.voltageText() << '\t' << hit.currentText()
            << Qt::endl;
    });
    QEventLoop loop;
    // Queued, so even a finished signal emitted during start() reaches the loop only once exec()
    // runs; a direct call would exit the loop before it started and leave exec() waiting.
    QObject::connect(
        &scanner, &BusScanner::finished, &loop,
        [&](bool any) {
            clearProgress();
            if (!any) err << nothingFoundLine(link.settings(), options.from, options.to) << Qt::endl;
            loop.exit(any ? 0 : 1);
        },
        Qt::QueuedConnection);
    // A failed start returns 2 before the loop, with the link's error text.
    if (!scanner.start()) {
        err << link.errorString() << Qt::endl;
        return 2;
    }
    return loop.exec();
}

} // namespace qd
