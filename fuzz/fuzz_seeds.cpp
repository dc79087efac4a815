// Writes the fuzz seeds (what simulated modules answer each panel) into the folder given, one file each.
#include "ReplyHarness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) return 2;
    const auto seeds = qd::fuzz::simulatedSeeds();
    for (const auto& seed : seeds) {
        QFile file(dir.filePath(seed.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.input) != seed.input.size()) return 2;
    }
    std::printf("%lld seeds in %s\n", static_cast<long long>(seeds.size()), qPrintable(dir.path()));
    return 0;
}
