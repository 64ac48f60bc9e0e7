#include "boardsim/SimOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

const char* const kDescription =
    "A simulated T452 board on a pseudo-terminal.\n"
    "\n"
    "The board runs its link firmware: it takes the tool's frames, and on Start its motor\n"
    "positions, accelerates and locks, with status, speed and record reports.\n"
    "\n"
    "Bootstrap loader: a pseudo-terminal has no DTR line, so the reset into the chip's loader\n"
    "that the tool makes with DTR on a real board comes from the byte stream here: a 0x80\n"
    "between frames (the link never sends one) resets the chip into its loader, which takes\n"
    "that byte as its first synchronisation byte and answers 0x55. A running motor stops, as\n"
    "on any reset. The loader then takes header, data and end blocks, checks their length and\n"
    "XOR checksum, answers 0x55 to a good block and 0xAA to a bad one, writes the data into\n"
    "its 64 KiB memory, and on the start header runs the loaded program: the board is back on\n"
    "its link firmware, fresh from reset. A download broken off leaves the board in its\n"
    "loader until the next download (whose 0x80 starts it over) or a reset (kill -USR1 <pid>).";

// The options, in the order --help lists them.
struct Options {
    const QCommandLineOption setup{QStringLiteral("setup"),
                                   QStringLiteral("Point COMn of the tool's profile at the board while it runs."),
                                   QStringLiteral("COMn")};
    const QCommandLineOption pace{QStringLiteral("pace"), QStringLiteral("Pace both directions at 9600 baud.")};
    const QCommandLineOption silent{QStringLiteral("silent"), QStringLiteral("Receive, but never answer.")};
    const QCommandLineOption drop{QStringLiteral("drop"), QStringLiteral("Lose every n-th byte sent."), QStringLiteral("n")};
    const QCommandLineOption corrupt{QStringLiteral("corrupt"), QStringLiteral("Invert every n-th byte sent."),
                                     QStringLiteral("n")};
    const QCommandLineOption pull{QStringLiteral("pull-after"), QStringLiteral("Pull the cable after k received bytes."),
                                  QStringLiteral("k")};
    const QCommandLineOption polePairs{QStringLiteral("pole-pairs"), QStringLiteral("Pole pairs of the motor (1)."),
                                       QStringLiteral("n"), QStringLiteral("1")};
    const QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Print every frame both ways.")};
    const QCommandLineOption loaderSilent{QStringLiteral("loader-silent"),
                                          QStringLiteral("The loader takes everything and answers nothing.")};
    const QCommandLineOption refuseWrites{QStringLiteral("refuse-writes"),
                                          QStringLiteral("The loader refuses the first K writes of every block."),
                                          QStringLiteral("K")};
    const QCommandLineOption refuseBlock{QStringLiteral("refuse-block"),
                                         QStringLiteral("The loader refuses block B (0 is the first header) for ever."),
                                         QStringLiteral("B")};
    const QCommandLineOption pullAtBlock{QStringLiteral("pull-at-block"),
                                         QStringLiteral("Pull the cable when the loader has received K blocks."),
                                         QStringLiteral("K")};
    const QCommandLineOption link{QStringLiteral("link"),
                                  QStringLiteral("Serve the board also under PATH, a symbolic link that stays when "
                                                 "the cable is pulled and plugged back (SIGUSR2) and goes while it "
                                                 "is out; --setup then points COMn at PATH."),
                                  QStringLiteral("PATH")};
    const QCommandLineOption dump{QStringLiteral("dump-memory"),
                                  QStringLiteral("Write what the loader received to FILE as Intel HEX, each time a "
                                                 "download has started its program and on exit."),
                                  QStringLiteral("FILE")};
    const QCommandLineOption count{QStringLiteral("count"),
                                   QStringLiteral("Serve N boards, each on a pseudo-terminal of its own (1); "
                                                  "--setup COMn then points COMn, COMn+1, ... at them, and --link "
                                                  "and --dump-memory take the board's number: PATH-1, FILE-2.hex."),
                                   QStringLiteral("N"), QStringLiteral("1")};
    const QCommandLineOption fault{QStringLiteral("fault"),
                                   QStringLiteral("A fault of board I alone (from 1): pace, silent, no-lock (the motor "
                                                  "never locks), loader-silent, "
                                                  "drop=n, corrupt=n, pull-after=k, pull-at-block=K, "
                                                  "refuse-writes=K, refuse-block=B or silent-at-block=B (the loader "
                                                  "answers nothing from block B on); more than once for more."),
                                   QStringLiteral("I:FAULT")};

    QList<QCommandLineOption> All() const
    {
        return {setup, pace, silent, drop, corrupt, pull, polePairs, verbose, loaderSilent, refuseWrites,
                refuseBlock, pullAtBlock, link, dump, count, fault};
    }
};

// Applies "KIND" or "KIND=VALUE" to the faults; false for a kind it does not know or a value
// missing.
bool applyFault(const QString& fault, Faults& faults)
{
    const QString kind = fault.section(QLatin1Char('='), 0, 0);
    const QString text = fault.section(QLatin1Char('='), 1);
    bool ok = !text.isEmpty();
    const long long value = text.toLongLong(&ok);
    if (kind == QLatin1String("pace"))
        faults.pace = true;
    else if (kind == QLatin1String("silent"))
        faults.silent = true;
    else if (kind == QLatin1String("no-lock"))
        faults.noLock = true;
    else if (kind == QLatin1String("loader-silent"))
        faults.loader.silent = true;
    else if (!ok || value < 0)
        return false;
    else if (kind == QLatin1String("drop"))
        faults.drop = int(value);
    else if (kind == QLatin1String("corrupt"))
        faults.corrupt = int(value);
    else if (kind == QLatin1String("pull-after"))
        faults.pullAfter = value;
    else if (kind == QLatin1String("pull-at-block"))
        faults.pullAtBlock = int(value);
    else if (kind == QLatin1String("refuse-writes"))
        faults.loader.refuseWrites = int(value);
    else if (kind == QLatin1String("refuse-block"))
        faults.loader.refuseBlock = int(value);
    else if (kind == QLatin1String("silent-at-block"))
        faults.loader.silentFromBlock = int(value);
    else
        return false;
    return true;
}

// The faults every board has, from the options without a board's number.
Faults commonFaults(const QCommandLineParser& parser, const Options& o)
{
    Faults common;
    common.pace = parser.isSet(o.pace);
    common.silent = parser.isSet(o.silent);
    common.drop = parser.value(o.drop).toInt();
    common.corrupt = parser.value(o.corrupt).toInt();
    if (parser.isSet(o.pull))
        common.pullAfter = parser.value(o.pull).toLongLong();
    if (parser.isSet(o.pullAtBlock))
        common.pullAtBlock = parser.value(o.pullAtBlock).toInt();
    common.loader.silent = parser.isSet(o.loaderSilent);
    common.loader.refuseWrites = std::max(0, parser.value(o.refuseWrites).toInt());
    common.loader.refuseBlock = parser.isSet(o.refuseBlock) ? parser.value(o.refuseBlock).toInt() : -1;
    return common;
}

// Each board's faults: the common ones and the --fault options that name it.
int readFaults(const QCommandLineParser& parser, const Options& o, SimOptions& options)
{
    options.faults.assign(size_t(options.count), commonFaults(parser, o));
    for (const QString& given : parser.values(o.fault)) {
        bool numberOk = false;
        const int number = given.section(QLatin1Char(':'), 0, 0).toInt(&numberOk);
        if (!numberOk || number < 1 || number > options.count || !given.contains(QLatin1Char(':'))
            || !applyFault(given.section(QLatin1Char(':'), 1), options.faults[size_t(number - 1)])) {
            std::fprintf(stderr, "torquell-boardsim: --fault takes I:FAULT with I from 1 to %d and a fault of "
                                 "--help, not '%s'\n", options.count, qPrintable(given));
            return 2;
        }
    }
    return 0;
}

} // namespace

int ReadOptions(const QCoreApplication& app, SimOptions& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    const Options o;
    parser.addOptions(o.All());
    parser.process(app);

    bool countOk = false;
    options.count = parser.value(o.count).toInt(&countOk);
    if (!countOk || options.count < 1 || options.count > 64) {
        std::fprintf(stderr, "torquell-boardsim: --count takes a number of boards from 1 to 64\n");
        return 2;
    }
    if (const int wrong = readFaults(parser, o, options))
        return wrong;
    if (parser.isSet(o.setup)) {
        static const QRegularExpression com(QStringLiteral("^COM([1-9]\\d*)$"), QRegularExpression::CaseInsensitiveOption);
        const auto match = com.match(parser.value(o.setup));
        if (!match.hasMatch()) {
            std::fprintf(stderr, "torquell-boardsim: --setup takes a port name such as COM1\n");
            return 2;
        }
        options.comName = QStringLiteral("COM") + match.captured(1);
    }
    options.polePairs = parser.value(o.polePairs).toInt();
    options.verbose = parser.isSet(o.verbose);
    options.hasLink = parser.isSet(o.link);
    options.link = parser.value(o.link);
    options.dump = parser.value(o.dump);
    return 0;
}
