/*
 * Runs a bus scan in its own dialog. The constructor builds a BusScanner over the SelectedModule's
 * search range and wires its probing, found and finished signals to the labels and the progress
 * bar; begin() disables the main window, shows the dialog and starts the scanner. Each hit is
 * copied into SelectedModule's ranges and passed on as moduleFound. The scan ends when the scanner
 * finishes, when Stop is clicked or when the window is closed, and every one of these paths goes
 * through closeEvent, which stops the scanner, re-enables the main window and hands the teardown
 * to WindowLife.
 */
#include "shell/frmSearching.h"

#include "core/Placement.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/ExchangeScope.h"
#include "link/SerialLink.h"
#include "shell/frmSearch.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace qd {

// The scanner is built in the initializer list from the search bounds, which are text converted
// with toInt, so a bound that is not a number becomes 0; it is parented to this window and goes
// with it.
frmSearching::frmSearching(SerialLink& link, SelectedModule& selected, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Dialog), link_(link), selected_(selected), main_(mainWindow),
      scanner_(new BusScanner(link, selected.searchStart.toInt(), selected.searchEnd.toInt(),
                              selected.identityStart(), selected.batterySearch == 1, this)) {
    setObjectName(QStringLiteral("frmSearching"));
    // Quick mode is used only when the flag equals 1, and then with the turnaround time BusScanner
    // has saved.
    if (selected.quickSearch == 1) scanner_->setQuick(BusScanner::savedTurnaroundMs());
    setWindowTitle(QStringLiteral("搜索模块...."));

    auto* Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    const QString nl = QStringLiteral("\n\r");
    Label1->setText(nl + QStringLiteral("        串  口： ") + link.portText() + nl + nl +
                    QStringLiteral("        波特率：") + frmSearch::baudOf(link.settings()));
    auto* Label2 = new QLabel(QStringLiteral("扫描地址："));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3_ = new QLabel;
    Label3_->setObjectName(QStringLiteral("Label3"));
    Label4_ = new QLabel;
    Label4_->setObjectName(QStringLiteral("Label4"));
    Label4_->hide();
    // How far the scan is: address n of m, and the modules found so far.
    first_ = selected.searchStart.toInt();
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ProgressScan"));
    // The bar counts probed addresses, not the address itself: start 10 and end 20 give a maximum
    // of 11. qMax keeps the maximum at 1 or more when the end lies below the start.
    progress_->setRange(0, qMax(1, selected.searchEnd.toInt() - first_ + 1));
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v / %m，已找到 0 个"));
    progress_->setMinimumWidth(240);
    auto* Command1 = new QPushButton(QStringLiteral("停止"));
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &frmSearching::Command1_Click);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Label3_, 1, 1);
    grid->addWidget(Label4_, 2, 0, 1, 2);
    grid->addWidget(progress_, 3, 0, 1, 2);
    grid->addWidget(Command1, 4, 0, 1, 2, Qt::AlignHCenter);
    setMinimumWidth(260);

    connect(scanner_, &BusScanner::probing, this, [this](int a) {
        Label3_->setText(QString::number(a));
        // Turns an address into its position in the range: with first_ 10, probing address 12
        // shows 3.
        progress_->setValue(a - first_ + 1);
    });
    connect(scanner_, &BusScanner::found, this, &frmSearching::found);
    connect(scanner_, &BusScanner::finished, this, &frmSearching::finished);
}

bool frmSearching::begin() {
    adjustSize();
    centreOnScreen(this);
    // main_ is a QPointer, so a main window that has already been destroyed is skipped.
    if (main_) main_->setEnabled(false);
    show();
    // The link's error text is read while the window is still open; close() then runs the teardown
    // in closeEvent before the warning appears.
    if (!scanner_->start()) {
        const QString why = link_.errorString();
        close();
        inform(main_, why, QString(), Prompts::Icon::Warning);
        return false;
    }
    return true;
}

void frmSearching::found(const ScanHit& hit) {
    // Every hit overwrites both ranges, so after several hits SelectedModule holds those of the
    // last module found.
    selected_.voltageRange = hit.voltageRange;
    selected_.currentRange = hit.currentRange;
    ++found_;
    progress_->setFormat(QStringLiteral("%v / %m，已找到 %1 个").arg(found_));
    emit moduleFound(hit);
    Label4_->setText(QStringLiteral("已搜索到模块，可停止搜索"));
    Label4_->show();
}

void frmSearching::finished(bool anyFound) {
    // main_ is copied before close() because the window itself is released by the teardown, while
    // the message still needs its parent.
    QPointer<QWidget> main = main_;
    close();
    if (!anyFound)
        inform(main, QStringLiteral("没有找到模块,请查明原因!"), QStringLiteral("搜索模块失败!"),
               Prompts::Icon::Warning);
}

void frmSearching::Command1_Click() {
    QPointer<QWidget> main = main_;
    // Read before close(), which stops the scanner.
    const bool anyFound = scanner_->anyFound();
    close();
    if (!anyFound)
        inform(main, QStringLiteral("没有搜索到模块!"), QStringLiteral("停止搜索!"), Prompts::Icon::Warning);
}

// WindowLife's closing() turns a second close into a no-op: begin, finished and Command1_Click all
// call close(), and only the first pass stops the scanner and re-enables the main window.
void frmSearching::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    WindowLife& life = WindowLife::of(this);
    if (life.closing()) return;
    scanner_->stop();
    if (main_) main_->setEnabled(true);
    // A probe's wait ends now, and the window goes once that probe has returned.
    life.close(link_);
}

} // namespace qd
