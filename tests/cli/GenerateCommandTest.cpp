#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

#include "support/CliRun.h"
#include "support/SpecialPaths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {
// Builds a path and creates nothing, so tests also use it for files and folders that must not
// exist.
QString work(const char* name)
{
    return TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(name);
}

// Makes the folder with its parents. One that is already there is kept with its content.
QString makeFolder(const char* name)
{
    QDir().mkpath(work(name));
    return work(name);
}

// Replaces an existing file of that name. The path comes back even if the file could not be
// opened; such a failure shows up later, in the command's result.
QString writeFile(const char* name, const QByteArray& content)
{
    QFile file(work(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return work(name);
}

// A missing file gives "<missing>", so it cannot be taken for an empty one and shows up plainly in
// a failed comparison. Two missing files would compare equal, which is why the tests assert that
// GenerateCode succeeded before they compare.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What generate prints on success: the header's path, then the source's, each on its own line.
QString outputLines(const QString& folder)
{
    return folder + QStringLiteral("/BLDC_Params.h\n") + folder + QStringLiteral("/BLDC_Params.c\n");
}

// A hand-made file with settings away from every default.
const QByteArray kHandMade = "[][Version][0.9]\r\n"
                             "[System Properties][Number of States][0x00000003]\r\n"
                             "[System Properties][PWM Frequency][0x00000019]\r\n"
                             "[System Properties][Clock Frequency][10.667MHz]\r\n"
                             "[System Properties][Bridge Configuration][0x00000001]\r\n"
                             "[System Properties\\Inactive State][Low Side][0x00000000]\r\n"
                             "[Motor Properties\\Positionning Ramp][Profile][0x00000000]\r\n"
                             "[Motor Properties\\Accelerating Ramp\\Table][Value0][0x00001234]\r\n"
                             "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000010]\r\n"
                             "[Motor Properties][Number of Locking Events][0x000000c8]\r\n";
} // namespace

TEST(CliGenerate, WritesWhatTheToolGeneratesAndPrintsThePaths)
{
    // The same bytes as the tool's own Generate on the same file.
    const QString file = writeFile("motor.parameters", kHandMade);
    const QString expected = makeFolder("expected");
    CBLDCParameters set;
    set.Load(file);
    // The folder is set after Load and so replaces whatever location the loaded set holds. The
    // command gets its folder through --out instead, and the two ways must lead to the same bytes.
    set.m_strHexFolder = expected;
    ASSERT_TRUE(CodeGen::GenerateCode(set));

    const QString out = makeFolder("generated");
    const CliRun run = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), out});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, outputLines(out));
    EXPECT_EQ(run.err, QString());
    for (const char* name : {"/BLDC_Params.h", "/BLDC_Params.c"})
        EXPECT_EQ(readFile(out + QLatin1String(name)), readFile(expected + QLatin1String(name))) << name;
    // A check that does not lean on GenerateCode, since a mistake shared by both sides would pass
    // the comparison above. 0x063f is 1599, one less than 40000 / 25; 25 kHz is the 0x19 in the
    // file.
    EXPECT_TRUE(readFile(out + QStringLiteral("/BLDC_Params.c")).contains("Timer13_PeriodValue = 0x063f;"));
}

TEST(CliGenerate, DefaultsWithoutAFileIgnoreTheProfile)
{
    // The tool would load the profile's last file; the command line never does.
    const QString last = writeFile("last.parameters", "[System Properties][PWM Frequency][0x00000019]\n");
    // Planted before the command runs. The file exists and sets 25 kHz, so a run that followed the
    // profile would find it and generate different code.
    Profile::WriteString(QString(), QLatin1String(Profile::kLastFilename), last);

    const QString expected = makeFolder("expected");
    CBLDCParameters set;
    // Loading empty content leaves the set at its defaults, the counterpart of --defaults.
    set.LoadContent(QByteArray());
    set.m_strHexFolder = expected;
    ASSERT_TRUE(CodeGen::GenerateCode(set));

    // --defaults before the folder or after it.
    for (const bool first : {true, false}) {
        // A folder for each order of the arguments, so the second run cannot pass on the files of
        // the first. The two runs also cover both spellings, -o and --out.
        const QString out = makeFolder(first ? "first" : "last");
        const CliRun run = RunCli(first ? QStringList{QStringLiteral("generate"), QStringLiteral("--defaults"), QStringLiteral("-o"), out}
                                        : QStringList{QStringLiteral("generate"), QStringLiteral("--out"), out, QStringLiteral("--defaults")});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, outputLines(out));
        for (const char* name : {"/BLDC_Params.h", "/BLDC_Params.c"})
            EXPECT_EQ(readFile(out + QLatin1String(name)), readFile(expected + QLatin1String(name))) << name;
        // The period that belongs to the defaults: 0x0752 is 1874. The frequency in the profile's
        // file would give another value.
        EXPECT_TRUE(readFile(out + QStringLiteral("/BLDC_Params.c")).contains("Timer13_PeriodValue = 0x0752;"));
    }
    // The entry must still name the planted file: the command does not record its own run as the
    // last one.
    EXPECT_EQ(Profile::GetString(QString(), QLatin1String(Profile::kLastFilename)), last);
}

TEST(CliGenerate, WithoutOutItWritesIntoTheHexFilesLocation)
{
    // A stored Windows folder maps into the home folder; a native one is used as it stands.
    const QString lastBefore = Profile::GetString(QString(), QLatin1String(Profile::kLastFilename));
    QDir().mkpath(TestEnv::HomeDir() + QStringLiteral("/fw"));
    const QString native = makeFolder("native");
    const struct {
        QByteArray folder;
        QString written;
    } rows[] = {
        {"C:\\fw\\", TestEnv::HomeDir() + QStringLiteral("/fw")},
        {native.toUtf8(), native},
        // from the root of a drive: never the file system's root
        {"\\fw\\", TestEnv::HomeDir() + QStringLiteral("/fw")},
        {"\\", TestEnv::HomeDir()},
        // a folder not there yet is made with its parents, as on a fresh machine
        {"C:\\fresh\\T452\\", TestEnv::HomeDir() + QStringLiteral("/fresh/T452")},
    };
    for (const auto& row : rows) {
        const QString file = writeFile("located.parameters", "[][Hex Files Location][" + row.folder + "]\r\n");
        const CliRun run = RunCli({QStringLiteral("generate"), file});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        // The printed paths are the mapped ones, with plain slashes and none at the end, so they
        // can be used as they are.
        EXPECT_EQ(run.out, outputLines(row.written));
        EXPECT_TRUE(QFile::exists(row.written + QStringLiteral("/BLDC_Params.c")));
    }
    // The root is looked at once, after all rows, because a stored path that begins with a
    // backslash is the kind that could end up there.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/BLDC_Params.h")));
    // Loading through the command line leaves the profile alone.
    EXPECT_EQ(Profile::GetString(QString(), QLatin1String(Profile::kLastFilename)), lastBefore);
}

TEST(CliGenerate, FailuresNameThePathAndExitWithOne)
{
    // Used as --out in the rows whose parameter file cannot be read, and checked at the end: those
    // runs must fail before they write.
    const QString out = makeFolder("stays-empty");
    const QString blocked = makeFolder("blocked");
    QDir().mkpath(blocked + QStringLiteral("/BLDC_Params.h")); // a folder where the header should go
    const QString file = writeFile("ok.parameters", kHandMade);
    // The first two rows fail on reading: a missing file, and a folder in place of a file. The
    // others fail on writing: a plain file used as the output folder, a folder that holds the
    // header's name, and a stored folder below a plain file. The last row's parameter file is
    // written while the table is built, so it is there before the loop starts.
    const struct {
        QStringList args;
        QString inError;
    } rows[] = {
        {{QStringLiteral("generate"), work("missing.parameters"), QStringLiteral("--out"), out},
         QStringLiteral("Cannot open %1 file for reading !").arg(work("missing.parameters"))},
        {{QStringLiteral("generate"), TestEnv::WorkDir(), QStringLiteral("--out"), out},
         QStringLiteral("Cannot open %1 file for reading !").arg(TestEnv::WorkDir())},
        {{QStringLiteral("generate"), file, QStringLiteral("--out"), file},
         QStringLiteral("Cannot open %1/BLDC_Params.h file for writing !\nNot a directory").arg(file)},
        {{QStringLiteral("generate"), file, QStringLiteral("--out"), blocked},
         QStringLiteral("Cannot open %1/BLDC_Params.h file for writing !").arg(blocked)},
        // a stored folder that cannot be made: the system's reason follows
        {{QStringLiteral("generate"), writeFile("blocked.parameters", "[][Hex Files Location][" + (file + QStringLiteral("/sub")).toUtf8() + "]\r\n")},
         QStringLiteral("Cannot open %1/sub/BLDC_Params.h file for writing !\nNot a directory").arg(file)},
    };
    for (const auto& row : rows) {
        const CliRun run = RunCli(row.args);
        EXPECT_EQ(run.code, 1) << row.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(row.inError)) << run.err.toStdString();
        // No path may be printed for a file that was not written, since a script could take it as
        // a result.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_TRUE(QDir(out).isEmpty());
}

TEST(CliGenerate, AMissingOutFolderIsMadeAsGenerateMakesOne)
{
    const QString out = work("made/with/parents");
    // Makes sure that not even the top folder exists, so the command has to make all three levels.
    ASSERT_FALSE(QFileInfo::exists(work("made")));
    const CliRun run = RunCli({QStringLiteral("generate"), QStringLiteral("--defaults"), QStringLiteral("--out"), out});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, outputLines(out));
    EXPECT_TRUE(readFile(out + QStringLiteral("/BLDC_Params.c")).contains("Timer13_PeriodValue = 0x0752;"));
}

TEST(CliGenerate, WithoutAFileOrDefaultsNothingIsWritten)
{
    // What the defaults would have replaced: the sources in the default "Hex Files Location".
    const QString defaultFolder = TestEnv::HomeDir() + QStringLiteral("/BLDC/T452");
    // Neither --strict nor --out stands in for the choice between a file and --defaults. The last
    // line names a folder that does not exist, which shows that the command stops before it makes
    // one.
    for (const QStringList& args : {QStringList{QStringLiteral("generate")},
                                    QStringList{QStringLiteral("generate"), QStringLiteral("--strict")},
                                    QStringList{QStringLiteral("generate"), QStringLiteral("--out"), work("out")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("torquell-cli generate: no parameter file given")))
            << run.err.toStdString();
        // The usage line follows the message, so the user sees both ways to go on.
        EXPECT_TRUE(run.err.contains(QStringLiteral(
            "\nUsage: torquell-cli generate {FILE.parameters | --defaults} [--out FOLDER] [--strict]\n")))
            << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(defaultFolder));
        EXPECT_FALSE(QFileInfo::exists(work("out")));
    }
}

TEST(CliGenerate, SpecialPathsAreRefusedAtOnce)
{
    const QString out = makeFolder("out");
    for (const SpecialPath& bad : MakeSpecialPaths(work("special"))) {
        SCOPED_TRACE(bad.what);
        const CliRun run = RunCli({QStringLiteral("generate"), bad.path, QStringLiteral("--out"), out});
        EXPECT_EQ(run.code, 1); // -1: it hung
        EXPECT_EQ(run.err, QStringLiteral("torquell-cli: error: Cannot open %1 file for reading !\n%2\n"
                                          "torquell-cli: hint: check that FILE.parameters names a parameter file that is "
                                          "there and readable, or give --defaults for the built-in defaults\n")
                               .arg(bad.path, bad.reason));
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_TRUE(QDir(out).isEmpty());
}

TEST(CliGenerate, FilesNotInTheExpectedFormWarnAndStrictRefusesThem)
{
    // Byte order mark first, then each character followed by a zero byte: kHandMade as
    // little-endian UTF-16. This works byte by byte because the text is plain ASCII.
    QByteArray utf16("\xff\xfe", 2);
    for (const char c : kHandMade)
        utf16 += QByteArray(1, c) + '\0';
    QByteArray crOnly = kHandMade;
    crOnly.replace("\r\n", "\r");
    // The length is given because the data holds zero bytes; without it the array would end before
    // the first of them, after four bytes.
    const QByteArray binary("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb", 22);
    // "warning" is a part of the expected message. The last row shows the lower limit: a single
    // recognised setting is enough for a file to pass without a warning, under --strict too.
    const struct {
        const char* name;
        QByteArray content;
        const char* warning; // nullptr: none
    } rows[] = {
        {"utf16.parameters", utf16, "it is UTF-16 text"},
        {"cr.parameters", crOnly, "its lines end with CR alone; they were read as lines"},
        {"picture.parameters", binary, "it holds NUL bytes, so it is not text"},
        {"other.parameters", "[Window]\nwidth=640\n", "not one setting in it was recognised"},
        {"few.parameters", "[System Properties][PWM Frequency][0x00000019]\r\n", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = writeFile(row.name, row.content);
        // Both folders carry the file's name, so no row sees the files of another, and the strict
        // one can be checked for being empty.
        const QString out = file + QStringLiteral(".out");
        const QString strictOut = file + QStringLiteral(".strict");
        QDir().mkpath(out);
        QDir().mkpath(strictOut);
        const CliRun plain = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), out});
        // Without --strict even a file with no usable setting is a success: the warning goes to
        // stderr, and the pair is written and its paths printed as usual.
        EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
        EXPECT_EQ(plain.out, outputLines(out));
        const CliRun strict = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), strictOut, QStringLiteral("--strict")});
        // A file in the expected form must behave the same with and without --strict, apart from
        // the folder.
        if (!row.warning) {
            EXPECT_EQ(plain.err, QString());
            EXPECT_EQ(strict.code, 0) << strict.err.toStdString();
            EXPECT_EQ(strict.err, QString());
            EXPECT_EQ(strict.out, outputLines(strictOut));
            continue;
        }
        EXPECT_TRUE(plain.err.startsWith(QStringLiteral("torquell-cli: warning: %1 is not a parameter file in the expected form:\n").arg(file)))
            << plain.err.toStdString();
        EXPECT_TRUE(plain.err.contains(QLatin1String(row.warning))) << plain.err.toStdString();
        // Under --strict the same reason is given, followed by an error that names the file, and
        // nothing is written or printed.
        EXPECT_EQ(strict.code, 1);
        EXPECT_TRUE(strict.err.contains(QLatin1String(row.warning))) << strict.err.toStdString();
        EXPECT_TRUE(strict.err.contains(QStringLiteral("torquell-cli: error: --strict: %1 was not read as a parameter file; nothing written").arg(file)))
            << strict.err.toStdString();
        EXPECT_TRUE(strict.out.isEmpty());
        EXPECT_TRUE(QDir(strictOut).isEmpty());
    }
}

TEST(CliGenerate, WrongCommandLinesExitWithTwo)
{
    // The first row is a call without any arguments. No a.parameters or b.parameters is made here:
    // a missing file would give code 1, so code 2 shows that the arguments are judged before a
    // file is opened.
    const QStringList rows[] = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("generate"), QStringLiteral("a.parameters"), QStringLiteral("b.parameters")},
        {QStringLiteral("generate"), QStringLiteral("a.parameters"), QStringLiteral("--defaults")},
        {QStringLiteral("generate"), QStringLiteral("--out")},
        {QStringLiteral("generate"), QStringLiteral("--out=")},
        {QStringLiteral("generate"), QStringLiteral("--bogus")},
        {QStringLiteral("generate"), QString()}, // an empty name must not fall back on the profile
    };
    for (const QStringList& args : rows) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(CliGenerate, HelpExplainsTheCommand)
{
    // Help is a result that was asked for, so it goes to stdout with code 0, while the same usage
    // line goes to stderr with code 2 after a wrong call.
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const CliRun run = RunCli({QStringLiteral("generate"), help});
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(run.out.startsWith(
            QStringLiteral("Usage: torquell-cli generate {FILE.parameters | --defaults} [--out FOLDER] [--strict]\n")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("Hex Files Location")));
    }
    // The program's own help has to list the command too, indented and with its arguments.
    const CliRun overview = RunCli({QStringLiteral("--help")});
    EXPECT_EQ(overview.code, 0);
    EXPECT_TRUE(overview.out.contains(QStringLiteral("  generate {FILE.parameters | --defaults} [--out FOLDER]")));
}

TEST(CliGenerate, ADoubleDashLetsAFileNameBeginWithADash)
{
    const QString out = makeFolder("out");
    // The command gets this name without its folder, since a full path would not begin with a
    // dash. The test therefore needs RunCli to start the command in the work folder.
    writeFile("-odd.parameters", QByteArray());
    const CliRun odd = RunCli({QStringLiteral("generate"), QStringLiteral("--out"), out, QStringLiteral("--"),
                         QStringLiteral("-odd.parameters")});
    EXPECT_EQ(odd.code, 0) << odd.err.toStdString();
}

namespace {

// The files of a folder that are no part of the pair: whatever a replace left behind.
QStringList strays(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("BLDC_Params.h"));
    names.removeAll(QStringLiteral("BLDC_Params.c"));
    names.removeAll(QStringLiteral("motor.parameters"));
    return names;
}

// The stat line reads "4242 (sh) Z ...". The name in brackets may itself hold spaces and brackets,
// so the search is for the last closing one; the state letter stands two places behind it. For a
// process that is gone readFile gives "<missing>", which has no bracket, and the answer is false.
bool processIsZombie(qint64 pid)
{
    const QByteArray line = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() && line[end + 2] == 'Z';
}

// The command under strace, held 20 s after its first rename; the shell writes its process id,
// which stays the command's as the shell execs it, into pidFile.
void startUnderStrace(QProcess& process, const QString& strace, const QString& pidFile, const QStringList& command)
{
    process.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                      QStringLiteral("-e"), QStringLiteral("trace=rename,renameat,renameat2"), QStringLiteral("-e"),
                                      QStringLiteral("inject=rename,renameat,renameat2:delay_exit=20000000:when=1"), QStringLiteral("--"),
                                      QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; exec \"$@\""), pidFile,
                                      QStringLiteral(TORQUELL_CLI)}
                              + command);
}

// The one journal of the replace under way in the folder: private, naming no path.
void expectOnePrivateJournal(const QString& out)
{
    const QStringList journals = QDir(out).entryList({QStringLiteral(".torquell-replace.tq*.journal")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(journals.size(), 1);
    EXPECT_EQ(QFile(out + QLatin1Char('/') + journals[0]).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(readFile(out + QLatin1Char('/') + journals[0]).contains('/'));
}

} // namespace

// Generate killed between its two renames (strace holds the first rename's return for long, and
// the process is killed then, the header new and the source old), with the parameter file
// beside the pair: commands that write nothing there leave it as it is; the next Generate
// completes the replace, says so as a note, and succeeds with the new pair.
TEST(CliGenerate, AGenerateKilledBetweenItsRenamesIsCompletedByTheNextGenerate)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is needed (scripts/install-deps.sh installs it)";
    const QString out = makeFolder("killed");
    const QString file = out + QStringLiteral("/motor.parameters");
    {
        QFile parameters(file);
        ASSERT_TRUE(parameters.open(QIODevice::WriteOnly));
        parameters.write(kHandMade);
    }
    const QString expected = makeFolder("killed-expected");
    {
        CBLDCParameters set;
        set.Load(file);
        set.m_strHexFolder = expected;
        ASSERT_TRUE(CodeGen::GenerateCode(set));
    }
    const QByteArray newHeader = readFile(expected + QStringLiteral("/BLDC_Params.h"));
    const QByteArray newSource = readFile(expected + QStringLiteral("/BLDC_Params.c"));
    ASSERT_EQ(RunCli({QStringLiteral("generate"), QStringLiteral("--defaults"), QStringLiteral("--out"), out}).code, 0);
    const QString header = out + QStringLiteral("/BLDC_Params.h");
    const QString source = out + QStringLiteral("/BLDC_Params.c");
    const QByteArray oldSource = readFile(source);
    ASSERT_NE(oldSource, newSource);

    // The shell's process id stays the command's: it is the one killed, not strace.
    const QString pidFile = TestEnv::WorkDir() + QStringLiteral("/generate.pid");
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    startUnderStrace(process, strace, pidFile, {QStringLiteral("generate"), file, QStringLiteral("--out"), out});
    ASSERT_TRUE(process.waitForStarted());
    // Held after its first rename: the header is new, the source still old.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(header) == newHeader; }, 15000));
    EXPECT_EQ(readFile(source), oldSource);
    // Its journal is private and names files in its own folder only.
    ASSERT_NO_FATAL_FAILURE(expectOnePrivateJournal(out));
    const qint64 pid = readFile(pidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // strace itself sits out its delay: it goes too, with nothing left to let go on.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0 || processIsZombie(pid); }, 5000));
    EXPECT_EQ(readFile(source), oldSource); // the pair is split, and the killed run's files lie about
    const QStringList left = strays(out);
    EXPECT_GT(left.size(), 1);

    const auto runIn = [&out](const QStringList& args) {
        QProcess next;
        next.setWorkingDirectory(out);
        next.start(QStringLiteral(TORQUELL_CLI), args);
        return FinishCli(next);
    };
    // Only a write into the folder sets it right: neither a command that writes nothing there nor
    // a check does.
    for (const QStringList& args : {QStringList{QStringLiteral("ports")}, QStringList{QStringLiteral("generate"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("generate"), QStringLiteral("--check"), file}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = runIn(args);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("replace"))) << run.err.toStdString();
        EXPECT_EQ(readFile(source), oldSource);
        EXPECT_EQ(strays(out), left);
    }

    const CliRun run = runIn({QStringLiteral("generate"), file, QStringLiteral("--out"), out});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, outputLines(out));
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("torquell-cli: note: A replace of ")) && !run.err.contains(QStringLiteral("error")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("it has been completed: all hold their new content."))) << run.err.toStdString();
    EXPECT_EQ(readFile(header), newHeader);
    EXPECT_EQ(readFile(source), newSource);
    EXPECT_EQ(strays(out), QStringList());
}
