#include "ReplyHarness.h"

#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/ExchangeFrame.h"
#include "link/VirtualSerialLink.h"
#include "panels/framework/TestPanel.h"
#include "shell/BusScanner.h"
#include "shell/PanelDispatch.h"
#include "shell/PanelFactory.h"
#include "sim/Bus.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace qd::fuzz {
namespace {

// Every box is answered at once: OK to plain boxes and confirmations (so confirmed commands go out),
// Abort to the signal questions, No to yes/no.
class InstantPrompts : public Prompts {
public:
    Answer message(QWidget*, const QString&, const QString&, Icon, Buttons buttons) override {
        switch (buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel:
        case Buttons::OkCancelDefaultCancel:
            return Answer::Ok;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        case Buttons::YesNo:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

void ensureApp() {
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_replies";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives as long as the process
    }
    static InstantPrompts prompts;
    Prompts::install(&prompts);
}

// After exit() every event loop returns at once until exec() runs again: the exchange waits and
// the pauses between reads cost nothing, and a short reply is judged as if its timeout had passed.
void instantWaits() {
    QCoreApplication::exit(0);
}

// Answers each request with a reply of its own choosing; the scan step reads every reply too.
class AnsweringPeer : public VirtualPeer {
public:
    int requests = 0;
    void fromMaster(VirtualSerialLink& port, const QByteArray& bytes, const LineSettings& line) override {
        ++requests;
        const QByteArray reply = answer(bytes, line);
        for (const bool battery : {false, true}) {
            if (const auto hit = BusScanner::parse(1, reply, battery)) {
                (void)hit->rowText();
                (void)hit->voltageText();
                (void)hit->currentText();
                (void)PanelDispatch::panelFor(hit->model);
            }
        }
        port.deliver(reply);
    }

protected:
    virtual QByteArray answer(const QByteArray& request, const LineSettings& line) = 0;
};

class ScriptPeer : public AnsweringPeer {
public:
    explicit ScriptPeer(QList<QByteArray> replies) : replies_(std::move(replies)) {}

protected:
    QByteArray answer(const QByteArray&, const LineSettings&) override {
        return next_ < replies_.size() ? replies_.at(next_++) : QByteArray();
    }

private:
    QList<QByteArray> replies_;
    qsizetype next_ = 0;
};

// A simulated module at address 1; keeps what it answered.
class SimPeer : public AnsweringPeer {
public:
    explicit SimPeer(const QString& model) {
        bus_.setTimeScale(0);
        bus_.add(1, model);
    }
    QList<QByteArray> replies;

protected:
    QByteArray answer(const QByteArray& request, const LineSettings& line) override {
        double delay = 0;
        replies << bus_.respond(request, line, &delay);
        return replies.last();
    }

private:
    sim::Bus bus_;
};

// Set-up mode, then each enabled push button once, in a fixed order: every command's reply handling
// meets the input's bytes. Boxes are answered at once (OK, Abort), so confirmed commands go out.
void pressCommands(QPointer<TestPanel> panel) {
    if (auto* setup = qobject_cast<QRadioButton*>(panel->control(QStringLiteral("Option1")))) setup->click();
    QStringList names;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (!b->objectName().isEmpty()) names << b->objectName();
    names.sort();
    for (const QString& name : names) {
        if (!panel) return;
        auto* b = qobject_cast<QPushButton*>(panel->control(name));
        if (b && b->isEnabled()) b->click();
    }
}

struct Outcome {
    RunResult result;
    bool autoVerified = false;
};

Outcome run(const QString& panelName, std::uint8_t flags, AnsweringPeer& peer) {
    ensureApp();
    instantWaits();
    Outcome out;
    out.result.panel = panelName;

    VirtualSerialLink link(&peer, 1);
    link.setPortOpen(true);
    SelectedModule selected;
    selected.address = QStringLiteral("1");
    selected.batterySearch = (flags & Battery) ? 1 : 0;
    selected.extendedSearch = (flags & Extended) ? 1 : 0;

    // The scan step as the search and the read command take it: the panel gets the model and ranges read.
    const QByteArray identity = exchangeOnce(link, BusScanner::request(1, selected.identityStart()),
                                             {.expect = 21,
                                              .timeout = BusScanner::kTimeoutSeconds,
                                              .input = Input::Keep,
                                              .pumpBeforeRead = true})
                                    .bytes;
    if (const auto hit = BusScanner::parse(1, identity, selected.batterySearch != 0)) {
        out.result.identified = true;
        selected.modelCode = hit->model;
        selected.voltageRange = hit->voltageRange;
        selected.currentRange = hit->currentRange;
    }

    PanelEnv env;
    env.link = &link;
    env.selected = &selected;
    QWidget* widget = PanelFactory::instance().create(panelName, env);
    QPointer<TestPanel> panel = qobject_cast<TestPanel*>(widget);
    if (!panel) {
        delete widget;
        out.result.requests = peer.requests;
        return out;
    }
    panel->pollTimer()->stop();
    if (flags & AutoVerify) {
        if (auto* box = panel->findChild<QCheckBox*>(QStringLiteral("CheAutodata"))) {
            box->setChecked(true);
            out.autoVerified = true;
        }
    }
    const int ticks = 1 + ((flags >> kTicksShift) & 3);
    for (int i = 0; i < ticks && panel; ++i)
        panel->pollOnce();
    if (panel && (flags & Commands)) pressCommands(panel);
    if (panel) {
        // Panels without counters (the alarm panels) have no error count to compare; the DC meters keep
        // theirs in Laberr.
        for (const QString& counter : {QStringLiteral("LabErr"), QStringLiteral("Laberr")})
            if (panel->hasControl(counter)) out.result.errors = panel->textOf(counter);
        panel->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete panel.data();
    out.result.requests = peer.requests;
    out.result.overlaps = link.overlapAttempts();
    return out;
}

QList<QByteArray> splitReplies(const QByteArray& bytes) {
    QList<QByteArray> replies;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = static_cast<quint8>(bytes[at++]);
        replies << bytes.mid(at, length);
        at += length;
    }
    return replies;
}

} // namespace

QStringList fuzzedPanels() {
    ensureApp();
    static const QStringList panels = [] {
        QStringList names;
        for (const QString& name : PanelDispatch::panels())
            if (PanelFactory::instance().has(name)) names << name;
        return names;
    }();
    return panels;
}

RunResult runInput(const QByteArray& whole) {
    const QStringList panels = fuzzedPanels();
    if (panels.isEmpty()) return {};
    // A committed input names its panel, so adding panels never retargets it; a mutated one picks by index.
    QString panel;
    QByteArray input = whole;
    const qsizetype nul = whole.indexOf('\0');
    if (nul > 0 && nul <= 40 && panels.contains(QString::fromLatin1(whole.left(nul)))) {
        panel = QString::fromLatin1(whole.left(nul));
        input = whole.mid(nul); // a stand-in panel byte, then the flags and replies
    } else {
        panel = panels[input.isEmpty() ? 0 : static_cast<quint8>(input[0]) % panels.size()];
    }
    const auto flags = static_cast<std::uint8_t>(input.size() > 1 ? input[1] : 0);
    ScriptPeer peer(splitReplies(input.mid(2)));
    RunResult r = run(panel, flags, peer).result;
    r.replies = static_cast<int>(splitReplies(input.mid(2)).size());
    return r;
}

void runRepliesOnce(const std::uint8_t* data, std::size_t size) {
    runInput(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
}

QByteArray makeInput(const QString& panel, std::uint8_t flags, const QList<QByteArray>& replies) {
    QByteArray input = panel.toLatin1();
    input.append('\0');
    input.append(static_cast<char>(flags));
    for (const QByteArray& reply : replies) {
        const QByteArray cut = reply.left(255);
        input.append(static_cast<char>(cut.size()));
        input.append(cut);
    }
    return input;
}

QList<Seed> simulatedSeeds() {
    QList<Seed> seeds;
    const QStringList panels = fuzzedPanels();
    for (int p = 0; p < panels.size(); ++p) {
        QString model;
        for (const QString& m : sim::Bus::demoModels()) {
            if (PanelDispatch::panelFor(m) == panels[p]) {
                model = m;
                break;
            }
        }
        if (model.isEmpty()) continue;
        const std::uint8_t twoTicks = 1 << kTicksShift;
        for (const std::uint8_t flags : {twoTicks, static_cast<std::uint8_t>(twoTicks | AutoVerify)}) {
            SimPeer peer(model);
            const Outcome o = run(panels[p], flags, peer);
            if ((flags & AutoVerify) && !o.autoVerified) continue;
            seeds.append(
                {panels[p] + ((flags & AutoVerify) ? QStringLiteral("-verify") : QStringLiteral("-read")),
                 makeInput(panels[p], flags, peer.replies)});
        }
    }
    return seeds;
}

void restoreWaits() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace qd::fuzz
