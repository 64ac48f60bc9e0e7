#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/Output.h"

#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kHelp =
    "Usage: torquell-cli generate {FILE.parameters | --defaults} [--out FOLDER] [--strict]\n"
    "       torquell-cli generate --check {FILE.parameters | --defaults} [--strict]\n"
    "\n"
    "Writes the firmware's parameter sources BLDC_Params.h and BLDC_Params.c from a\n"
    "parameter file, byte for byte as the desktop tool's Generate button does. The file\n"
    "is loaded as the tool loads it: a setting it lacks takes its default.\n"
    "\n"
    "Arguments:\n"
    "  FILE.parameters   the parameter file to generate from\n"
    "  --defaults        generate from the built-in defaults instead (one of the two is\n"
    "                    needed: nothing is written without)\n"
    "  -o, --out FOLDER  write both files into FOLDER, made (parents and all) when missing,\n"
    "                    as Generate makes a missing \"Hex Files Location\"; without it they\n"
    "                    go to the file's \"Hex Files Location\" (a stored C:\\ path maps\n"
    "                    into your home folder)\n"
    "  --check           write nothing: run every check of loading and generating and\n"
    "                    print every finding on stdout, one per line\n"
    "  --strict          refuse a parameter file that loads with a warning (not one\n"
    "                    setting recognised, not 8-bit text with CR LF or LF line ends, a\n"
    "                    setting out of its range, a Hall code that cannot work): nothing\n"
    "                    is written and the exit code is 1\n"
    "  -h, --help        show this help\n"
    "\n"
    "A parameter file in which not one setting was recognised, or that is not text in the\n"
    "expected form (UTF-16, NUL bytes, lines ending in CR alone), gives a warning on stderr.\n"
    "So does each setting out of its range (an end duty cycle above 100 %, a PWM frequency\n"
    "the clock cannot make), each Hall code 000, 111 or shared by two states in Hall-sensor\n"
    "mode, and an empty accelerating table in Hall-sensor mode.\n"
    "\n"
    "Generate refuses a set that would write a value its C type cannot hold (a compare value\n"
    "below 0, a count limit above 255, Timer13 without a period), or a table the firmware's\n"
    "compiler rejects (no state; no point in the accelerating table outside Hall-sensor\n"
    "mode): the error names the setting, the table and the entry, nothing is written, and\n"
    "the files there stay as they were.\n"
    "\n"
    "Exit codes; every failure but a wrong command line also prints its text on stderr, then a\n"
    "hint that names what mends it:\n"
    "  0  written (with --check: Generate would write it; warnings may be printed)\n"
    "  1  the parameter file cannot be read, a file cannot be written, Generate refuses the\n"
    "     set (with --check: would refuse it), or --strict refuses a warning\n"
    "  2  wrong command line\n"
    "On success the paths of the two files written are printed, one per line. Errors go to\n"
    "stderr with the path concerned. A file is replaced only once its new content is\n"
    "complete.\n"
    "\n"
    "Example, in a firmware build script:\n"
    "  torquell-cli generate motor.parameters --out build/generated\n";

// A wrong command line shows the usage too: the command has two forms.
const Cli::CommandText kText{"generate", kHelp, nullptr, true};

// After a good parse exactly one of file and defaults is set, and check never comes together with
// an output folder. An empty outFolder means that --out was not given, so the folder stored in the
// parameter set is used.
struct Options {
    QString file;
    QString outFolder;
    bool defaults = false;
    bool strict = false;
    bool check = false;
};

// Empty text when the command line is good, else what is wrong with it.
QString parse(const Cli::CCommandLine& line, Options& options)
{
    options.defaults = line.IsSet(QStringLiteral("defaults"));
    options.strict = line.IsSet(QStringLiteral("strict"));
    options.check = line.IsSet(QStringLiteral("check"));
    if (line.IsSet(QStringLiteral("out"))) {
        options.outFolder = line.Value(QStringLiteral("out"));
        if (options.outFolder.isEmpty())
            return line.Needs(QStringLiteral("out")) + QStringLiteral(", not an empty name");
    }
    if (const QString wrong = line.TakeParameterFile(options.file); !wrong.isEmpty())
        return wrong;
    if (options.defaults && !options.file.isEmpty())
        return QStringLiteral("give either a parameter file or --defaults, not both");
    if (options.check && line.IsSet(QStringLiteral("out")))
        return QStringLiteral("--check writes nothing: leave out --out");
    // Without either, the defaults would silently replace the sources in the default folder.
    if (!options.defaults && options.file.isEmpty())
        return QStringLiteral("no parameter file given (FILE.parameters, or --defaults for the built-in defaults)");
    return QString();
}

const QString kStrictHint = QStringLiteral("--strict turns these warnings into errors: correct the settings named, or "
                                          "leave out --strict");
const QString kRefusedHint = QStringLiteral("correct the settings named in the parameter file; generate --check lists "
                                            "every finding");

// --check: every finding on stdout, "warning: ..." or "error: ...", then what Generate would do.
int printFindings(const QString& source, const Checks::Findings& findings, bool strict)
{
    int errors = 0;
    for (const Checks::Finding& finding : findings) {
        const bool error = finding.severity == Checks::Severity::Error;
        errors += error ? 1 : 0;
        Cli::PrintOut((error ? QStringLiteral("error: ") : QStringLiteral("warning: ")) + finding.text);
    }
    const int warnings = int(findings.size()) - errors;
    const auto count = [](int n, const char* what) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(what)) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    const bool refused = errors > 0 || (strict && warnings > 0);
    Cli::PrintOut(QStringLiteral("%1: %2, %3: %4")
                 .arg(source, count(errors, "error"), count(warnings, "warning"),
                      errors > 0       ? QStringLiteral("Generate would refuse it")
                          : refused    ? QStringLiteral("--strict would refuse it")
                                       : QStringLiteral("Generate would write it")));
    if (refused)
        Cli::TellHint(errors > 0 ? kRefusedHint : kStrictHint);
    return refused ? Cli::ExitFailure : Cli::ExitOk;
}

// Works on the text of the path: from the folder /home/u/fw, "../out/a.h" gives /home/u/out/a.h.
// The file need not exist, and symbolic links are not followed.
QString shown(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

namespace Cli {

QList<Option> GenerateOptions()
{
    return {
        {QCommandLineOption(QStringLiteral("defaults")), QString()},
        {QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("out")}, QString(), QStringLiteral("FOLDER")), QStringLiteral("a folder")},
        {QCommandLineOption(QStringLiteral("strict")), QString()},
        {QCommandLineOption(QStringLiteral("check")), QString()},
    };
}

int RunGenerate(const QStringList& args)
{
    Options options;
    if (const auto done = ReadCommandLine(kText, args, GenerateOptions(), parse, options))
        return *done;

    CMessagesToStderr messages;
    CBLDCParameters set;
    if (options.defaults) {
        set.LoadContent(QByteArray());
    } else {
        set.Load(options.file); // tells through the hook when the file cannot be read
        if (messages.Count() > 0) {
            TellHint(Hint::ParameterFile() + QStringLiteral(", or give --defaults for the built-in defaults"));
            return ExitFailure;
        }
        if (options.strict && messages.Warnings() > 0) {
            ReportError(QStringLiteral("--strict: %1 was not read as a parameter file; nothing written").arg(shown(options.file)));
            TellHint(kStrictHint);
            return ExitFailure;
        }
    }

    // What loading and generating find: --check prints it all; otherwise the warnings go to
    // stderr (--strict refuses them) and Generate itself refuses what it cannot write.
    const Checks::Findings findings = Checks::All(set);
    if (options.check)
        return printFindings(options.file.isEmpty() ? QStringLiteral("defaults") : shown(options.file), findings,
                             options.strict);
    const Checks::Findings warnings = Checks::Warnings(findings);
    for (const Checks::Finding& warning : warnings)
        PrintError(QStringLiteral("torquell-cli: warning: ") + warning.text);
    if (options.strict && !warnings.empty()) {
        ReportError(QStringLiteral("--strict: %1 holds settings to look at (above); nothing written").arg(shown(options.file)));
        TellHint(kStrictHint);
        return ExitFailure;
    }

    // Generate refuses a set with an error among the findings; otherwise a failure is the folder's.
    const bool refusable = warnings.size() < findings.size();
    const auto failed = [&] {
        TellHint(refusable ? kRefusedHint
                 : options.outFolder.isEmpty()
                     ? QStringLiteral("give --out FOLDER a folder you can write to, or set the parameter file's Hex Files "
                                      "Location to one")
                     : QStringLiteral("give --out FOLDER a folder you can write to"));
        return ExitFailure;
    };
    QString header;
    QString source;
    if (options.outFolder.isEmpty()) {
        header = CodeGen::HeaderPathIn(set.m_strHexFolder);
        source = CodeGen::SourcePathIn(set.m_strHexFolder);
        if (!CodeGen::WriteSourcesIn(set, set.m_strHexFolder))
            return failed();
    } else {
        const QDir folder(options.outFolder);
        header = folder.filePath(QLatin1String(CodeGen::kHeaderName));
        source = folder.filePath(QLatin1String(CodeGen::kSourceName));
        if (!CodeGen::WriteSources(set, header, source))
            return failed();
    }
    PrintOut(shown(header));
    PrintOut(shown(source));
    return ExitOk;
}

} // namespace Cli
