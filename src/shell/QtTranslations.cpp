/*
 * Loads Qt's own Chinese translations once per process and returns false when the file cannot be
 * loaded.
 */
#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qd {

bool installQtTranslations() {
    static QTranslator* qtbase = nullptr;
    // After a success, later calls return true without loading again; after a failure, the next
    // call tries again.
    if (qtbase) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qtbase = t;
    return true;
}

} // namespace qd
