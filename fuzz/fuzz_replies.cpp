// libFuzzer entry: arbitrary reply bytes through the scan step and a test panel (layout in ReplyHarness.h).
#include "ReplyHarness.h"

#include <QtGlobal>
#include <cstdio>

namespace {
// Warnings about refused or failed exchanges are expected here and would only slow the run down.
// A fatal message (a failed Qt assert) is printed; Qt aborts after it, which the fuzzer reports.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}
} // namespace

// Font set-up keeps what fontconfig allocates on first use without a pointer that LSan sees.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qd::fuzz::runRepliesOnce(data, size);
    return 0;
}
