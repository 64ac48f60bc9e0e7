#include "cli/Commands.h"
#include "cli/Output.h"

#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"
#include "params/PwmFrequencyCheck.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kCommand = QStringLiteral("generate");

const char* const kHelp =
    "Usage: torquell-cli generate {FILE.parameters | --defaults} [--out FOLDER] [--strict]\n"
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
    "  --strict          refuse a parameter file that loads with a warning (not one\n"
    "                    setting recognised, or not 8-bit text with CR LF or LF line\n"
    "                    ends): nothing is written and the exit code is 1\n"
    "  -h, --help        show this help\n"
    "\n"
    "A parameter file in which not one setting was recognised, or that is not text in the\n"
    "expected form (UTF-16, NUL bytes, lines ending in CR alone), gives a warning on stderr.\n"
    "\n"
    "On success the paths of the two files written are printed, one per line, and the exit\n"
    "code is 0. Errors go to stderr with the path concerned; the exit code is 1 when the\n"
    "parameter file cannot be read or a file cannot be written, 2 for a wrong command line.\n"
    "A file is replaced only once its new content is complete. A PWM frequency that gives\n"
    "Timer13 no period (0, or above the clock's limit) is generated as it stands, with a\n"
    "warning on stderr; the exit code stays 0.\n"
    "\n"
    "Example, in a firmware build script:\n"
    "  torquell-cli generate motor.parameters --out build/generated\n";

struct Options {
    QString file;
    QString outFolder;
    bool defaults = false;
    bool strict = false;
};

// Empty text when the command line is good, else what is wrong with it.
QString parse(const Cli::CCommandLine& line, Options& options)
{
    if (!line.Error().isEmpty())
        return line.Error();
    options.defaults = line.IsSet(QStringLiteral("defaults"));
    options.strict = line.IsSet(QStringLiteral("strict"));
    if (line.IsSet(QStringLiteral("out"))) {
        options.outFolder = line.Value(QStringLiteral("out"));
        if (options.outFolder.isEmpty())
            return line.Needs(QStringLiteral("out")) + QStringLiteral(", not an empty name");
    }
    for (const QString& arg : line.Arguments()) {
        if (arg.isEmpty()) // an empty name would make the tool's Load fall back on the last file it used
            return QStringLiteral("the parameter file name is empty");
        if (!options.file.isEmpty())
            return QStringLiteral("one parameter file only ('%1' and '%2' given)").arg(options.file, arg);
        options.file = arg;
    }
    if (options.defaults && !options.file.isEmpty())
        return QStringLiteral("give either a parameter file or --defaults, not both");
    // Without either, the defaults would silently replace the sources in the default folder.
    if (!options.defaults && options.file.isEmpty())
        return QStringLiteral("no parameter file given (FILE.parameters, or --defaults for the built-in defaults)");
    return QString();
}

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
    };
}

int RunGenerate(const QStringList& args)
{
    const CCommandLine line(args, GenerateOptions());
    Options options;
    const QString wrong = parse(line, options);
    if (line.Help()) {
        PrintOut(QString::fromLatin1(kHelp).chopped(1));
        return ExitOk;
    }
    if (!wrong.isEmpty())
        return ReportUsage(kCommand, wrong, QString::fromLatin1(kHelp).section(QLatin1Char('\n'), 0, 0));

    CMessagesToStderr messages;
    CBLDCParameters set;
    if (options.defaults) {
        set.LoadContent(QByteArray());
    } else {
        set.Load(options.file); // tells through the hook when the file cannot be read
        if (messages.Count() > 0)
            return ExitFailure;
        if (options.strict && messages.Warnings() > 0) {
            ReportError(QStringLiteral("--strict: %1 was not read as a parameter file; nothing written").arg(shown(options.file)));
            return ExitFailure;
        }
        // The files are written as the desktop tool writes them; the user hears why they
        // will not run the motor.
        if (const QString warning = PwmFrequencyWarning(set); !warning.isEmpty())
            PrintError(QStringLiteral("torquell-cli: warning: %1").arg(warning));
    }

    QString header;
    QString source;
    if (options.outFolder.isEmpty()) {
        header = CodeGen::HeaderPathIn(set.m_strHexFolder);
        source = CodeGen::SourcePathIn(set.m_strHexFolder);
        if (!CodeGen::WriteSourcesIn(set, set.m_strHexFolder))
            return ExitFailure;
    } else {
        const QDir folder(options.outFolder);
        header = folder.filePath(QLatin1String(CodeGen::kHeaderName));
        source = folder.filePath(QLatin1String(CodeGen::kSourceName));
        if (!CodeGen::WriteSources(set, header, source))
            return ExitFailure;
    }
    PrintOut(shown(header));
    PrintOut(shown(source));
    return ExitOk;
}

} // namespace Cli
