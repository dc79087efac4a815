// What the program tells before any window: the help texts, the scan's word when nobody answered, and
// Qt's own texts in Chinese.
#include "shell/CommandLine.h"
#include "shell/QtTranslations.h"

#include <QDialogButtonBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace qd;

namespace {
// Prepends the program name so that parse gets a whole command line, name first, in the same shape
// as the examples in the help texts; e.g. {"scan", "--help"} becomes {"qdtool", "scan", "--help"}.
CommandLine parsed(const QStringList& args) {
    return CommandLine::parse(QStringList{QStringLiteral("qdtool")} + args);
}

// The command lines after "Example:" in a help text.
QList<QStringList> examplesIn(const QString& help) {
    // Collects one argument list per "Example:" heading, taken from the line right after it.
    QList<QStringList> found;
    const QStringList lines = help.split(QLatin1Char('\n'));
    // Stopping at i + 1 < size keeps lines[i + 1] in range, so an "Example:" that ends the text
    // yields nothing.
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].trimmed() == QLatin1String("Example:"))
            found << lines[i + 1].trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return found;
}
} // namespace

// Checks what the tool prints before any window opens. helpTexts parses each help command line in
// process and inspects the text that CommandLine builds for the chosen mode. scanThatFindsNothing
// runs the built tool as a child process and looks at its exit code, stderr and stdout.
// qtOwnTextsInChinese installs the Qt translations and reads the captions of standard buttons.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // `qdtool --help` lists every command; `qdtool COMMAND --help` that command alone, each with its
    // own options, their defaults and an example that parses.
    void helpTexts_data() {
        // Arguments after the program name, as parsed() takes them.
        QTest::addColumn<QStringList>("args");
        // Substrings the unwrapped help text must contain.
        QTest::addColumn<QStringList>("shown");
        // Substrings it must not contain, so one command's help does not leak another's options.
        QTest::addColumn<QStringList>("notShown");
        // How many "Example:" blocks the text must hold.
        QTest::addColumn<int>("examples");
        // The general help names every command; five examples are counted, four of them pinned
        // here by their text, each ending in "\n" so the whole example line must match.
        QTest::newRow("every command") << QStringList{"--help"}
                                       << QStringList{"qdtool [options]",
                                                      "qdtool scan [options]",
                                                      "qdtool sim [options]",
                                                      "qdtool read [options]",
                                                      "qdtool verify [options]",
                                                      "qdtool --demo\n",
                                                      "qdtool scan --demo --from 1 --to 10\n",
                                                      "qdtool sim --pty /tmp/qdbus\n",
                                                      "qdtool read --demo --address 1 --ticks 3\n"}
                                       << QStringList{} << 5;
        // A trailing space, as in "--from N ", matches only that option and not a longer one with
        // the same start. Defaults end in "\n" because each must close its option's line once
        // wrapped lines are joined.
        QTest::newRow("scan") << QStringList{"scan", "--help"}
                              << QStringList{"qdtool scan [options]",
                                             "Exit status 0: found, 1: nothing found, 2: port error",
                                             "--from N ",
                                             "(default: 0)\n",
                                             "--to N ",
                                             "(default: 250)\n",
                                             "--settings TEXT",
                                             "(default: 9600,n,8,1)\n",
                                             "--device PATH",
                                             "(default: Com1)\n",
                                             "--demo ",
                                             "--extended ",
                                             "--battery ",
                                             "--trace ",
                                             "(default: off)\n",
                                             "--quick ",
                                             "--turnaround MS",
                                             "(default: the per-user setting of the search dialog, 50)\n",
                                             "qdtool scan --demo --from 1 --to 10\n"}
                              << QStringList{"--address", "--ticks",     "--csv",     "--pty",
                                             "--model",   "qdtool read", "qdtool sim"}
                              << 1;
        // read's own options appear; scan's range and quick options and sim's pty must not.
        QTest::newRow("read") << QStringList{"read", "--help"}
                              << QStringList{"qdtool read [options]",
                                             "--address N ",
                                             "(default: 1)\n",
                                             "--ticks N ",
                                             "--model CODE",
                                             "(default: the model the module reports)\n",
                                             "--csv FILE",
                                             "(default: none)\n",
                                             "--settings TEXT",
                                             "--extended ",
                                             "--battery ",
                                             "--trace ",
                                             "qdtool read --demo --address 1 --ticks 3\n"}
                              << QStringList{"--from",  "--to ",       "--pty",
                                             "--quick", "qdtool scan", "qdtool sim"}
                              << 1;
        // verify needs at least one point, so its --point default says so in place of a value.
        QTest::newRow("verify") << QStringList{"verify", "--help"}
                                << QStringList{"qdtool verify [options]", "--point TEXT",
                                               "(default: none: at least one)\n", "--tolerance CLASS",
                                               "(default: 0.5)\n", "--report FILE.pdf", "--address N "}
                                << QStringList{"--pty", "--csv", "--from", "qdtool read"} << 1;
        // --pty has no default value and says it is required; sim takes none of the scan or read
        // options.
        QTest::newRow("sim") << QStringList{"sim", "--help"}
                             << QStringList{"qdtool sim [options]",        "--pty LINKPATH",
                                            "(default: none: required)\n", "--settings TEXT",
                                            "(default: 9600,n,8,1)\n",     "qdtool sim --pty /tmp/qdbus\n"}
                             << QStringList{"--from",   "--address",   "--demo",
                                            "--device", "qdtool scan", "qdtool read"}
                             << 1;
    }
    void helpTexts() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        QFETCH(int, examples);
        // The help flag must parse without error; a failure here prints the parser's message.
        const CommandLine cl = parsed(args);
        QVERIFY2(cl.error.isEmpty(), qPrintable(cl.error));
        QVERIFY(cl.help);
        // The text comes from the parsed mode, so each command's help is checked on its own.
        const QString text = CommandLine::helpText(cl.mode);
        // Raw lines are limited to 100 characters before any joining, so wrapping is what keeps
        // long descriptions within the limit.
        for (const QString& line : text.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 100, qPrintable(line));
        // An option's description as one line, wherever it wraps.
        const QString help = QString(text).replace(QRegularExpression(QStringLiteral("\n {23}(?=\\S)")), " ");
        // Matching runs on the joined text, so "(default: 0)\n" passes even where the description
        // wrapped before its default.
        for (const QString& s : shown)
            QVERIFY2(help.contains(s), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(s, help)));
        for (const QString& s : notShown)
            QVERIFY2(!help.contains(s),
                     qPrintable(QStringLiteral("\"%1\" does not belong in:\n%2").arg(s, help)));
        // Every option line says its default.
        for (const QString& line : help.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("    --")))
                QVERIFY2(line.contains(QLatin1String("(default: ")), qPrintable(line));
        // Examples are searched for in the joined text, where a wrapped example would already be
        // on one line.
        const QList<QStringList> shownExamples = examplesIn(help);
        QCOMPARE(shownExamples.size(), examples);
        for (const QStringList& example : shownExamples) {
            QCOMPARE(example.value(0), QStringLiteral("qdtool"));
            // The example is parsed as a whole, program name included, the same shape parsed()
            // builds, so a help text cannot show a command line the parser rejects.
            const CommandLine e = CommandLine::parse(example);
            QVERIFY2(e.error.isEmpty(), qPrintable(example.join(' ') + ": " + e.error));
        }
    }

    // A scan that finds nothing says so on stderr; the exit status stays 1 and standard output empty.
    void scanThatFindsNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrText");
        // Demo addresses 200 and 201 do not answer; the message gives the port settings and the
        // range with a dash.
        QTest::newRow("nobody") << QStringList{"scan", "--demo", "--from", "200", "--to", "201"} << 1
                                << QStringLiteral("no module answered at 9600,n,8,1 on addresses 200–201\n");
        // A range of a single address is worded "on address 230" rather than as a range.
        QTest::newRow("one address") << QStringList{"scan", "--demo", "--from", "230", "--to", "230"} << 1
                                     << QStringLiteral("no module answered at 9600,n,8,1 on address 230\n");
        QTest::newRow("quick") << QStringList{"scan", "--demo", "--quick", "--from", "200", "--to", "201"}
                               << 1
                               << QStringLiteral("no module answered at 9600,n,8,1 on addresses 200–201\n");
        // Address 1 answers in the demo: exit status 0 and nothing on stderr.
        QTest::newRow("found") << QStringList{"scan", "--demo", "--from", "1", "--to", "1"} << 0 << QString();
        QTest::newRow("found quickly")
            << QStringList{"scan", "--demo", "--quick", "--turnaround", "20", "--from", "1", "--to", "1"} << 0
            << QString();
    }
    void scanThatFindsNothing() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrText);
        // The tool runs as a separate process at the path the build passes in QD_TOOL_PATH, so
        // exit code and streams are the real ones.
        QProcess p;
        p.start(QStringLiteral(QD_TOOL_PATH), args);
        // Up to 30 s; a scan that hangs fails here rather than blocking the run.
        QVERIFY(p.waitForFinished(30000));
        // NormalExit rules out a crash before the exit code is compared.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), stderrText);
        const QByteArray out = p.readAllStandardOutput();
        // Standard output is empty exactly when the exit code is non-zero: a scan that finds a
        // module prints on stdout, one that finds nothing prints only on stderr.
        QCOMPARE(out.isEmpty(), exitCode != 0);
    }

    // The standard buttons and file dialogs of Qt speak Chinese like the rest of the tool.
    void qtOwnTextsInChinese() {
        // Must report success before the button captions can be in Chinese.
        QVERIFY(installQtTranslations());
        // The three standard buttons take their captions from Qt's own translations, which the
        // installation above supplied.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
        QVERIFY(installQtTranslations()); // once is enough: a second call changes nothing
    }
};

// Creates the application object and runs the slots in order, each data function filling its rows
// before its test.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
