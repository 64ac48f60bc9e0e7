// The CR LF writer: every line break as CR LF, printf's formats exact, the same bytes in memory
// as in a file, and a failed write reported.
#include "files/TextFile.h"

#include "FileTestSupport.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(TextFile, WritesEveryLineBreakAsCrLf)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/out.txt");
    CTextFile file;
    ASSERT_TRUE(file.Open(path));
    file.Printf("[%s][%s][0x%.8x]\n", "System Properties", "PWM Frequency", 20u);
    file.Write("a\n\nb");
    file.Close();
    EXPECT_EQ(readAll(path), QByteArray("[System Properties][PWM Frequency][0x00000014]\r\na\r\n\r\nb"));
}

TEST(TextFile, InMemoryTheSameBytesAsInAFile)
{
    const struct {
        const char* what;
        std::function<void(CTextFile&)> write;
        QByteArray bytes;
    } rows[] = {
        {"a fixed line", [](CTextFile& f) { f.Printf("[Version][0.9]\n"); }, "[Version][0.9]\r\n"},
        {"a formatted line", [](CTextFile& f) { f.Printf("[%s][0x%.8x]\n", "PWM Frequency", 20u); },
         "[PWM Frequency][0x00000014]\r\n"},
        {"no line break", [](CTextFile& f) { f.Write("0x01 "); }, "0x01 "},
        {"breaks first, last, doubled and CR LF given", [](CTextFile& f) { f.Write("\na\n\nb\r\nc"); },
         "\r\na\r\n\r\nb\r\r\nc"},
        {"texts one after the other", [](CTextFile& f) { f.Write("a"); f.Write(""); f.Write("b\n"); f.Write("\n"); },
         "ab\r\n\r\n"},
        {"a format longer than the small buffer",
         [](CTextFile& f) { f.Printf("%s|%d\n", std::string(600, 'x').c_str(), -1); },
         QByteArray(600, 'x') + "|-1\r\n"},
        {"a table in one text",
         [](CTextFile& f) {
             QByteArray text;
             for (const uint32_t value : {0x0u, 0x1au, 0x12345u, 0xffffffffu}) {
                 text += "\t0x";
                 CTextFile::AppendHex(text, value, 4);
                 text += ",\n";
             }
             f.Write(text);
         },
         "\t0x0000,\r\n\t0x001a,\r\n\t0x12345,\r\n\t0xffffffff,\r\n"},
        {"more than the writer holds back at once",
         [](CTextFile& f) {
             for (int i = 0; i < 70000; ++i)
                 f.Write("ab\n");
             f.Write(QByteArray(100000, 'c'));
         },
         QByteArray("ab\r\n").repeated(70000) + QByteArray(100000, 'c')},
    };
    const QString path = workPath(QStringLiteral("same.txt"));
    CTextFile memory;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        memory.OpenInMemory(); // starts empty every time
        row.write(memory);
        EXPECT_EQ(memory.Content(), row.bytes); // all of it, also before the end
        EXPECT_TRUE(memory.Flush());
        EXPECT_TRUE(memory.Commit());
        EXPECT_EQ(memory.Content(), row.bytes); // kept after the commit
        EXPECT_FALSE(memory.Failed());

        CTextFile file;
        ASSERT_TRUE(file.Open(path));
        row.write(file);
        EXPECT_TRUE(file.Commit());
        EXPECT_EQ(readAll(path), row.bytes);
    }
}

TEST(TextFile, AFullDiskFailsTheWritesAndReplacesNothing)
{
    CFullDisk disk;
    const QString path = disk.FilePath(QStringLiteral("kept.txt"));
    writeFile(path, "old\r\n");
    disk.Refuse();
    const QStringList before = entries(disk.Path());

    CTextFile replace;
    if (replace.Open(path, CTextFile::Replace)) {
        replace.Write(QByteArray(100000, 'x'));
        EXPECT_FALSE(replace.Commit());
    }
    CTextFile trace;
    if (trace.Open(disk.FilePath(QStringLiteral("trace.txt")))) {
        trace.Write("0x01 ");
        EXPECT_FALSE(trace.Flush());
        EXPECT_TRUE(trace.Failed());
        EXPECT_FALSE(trace.ErrorString().isEmpty());
    }
    disk.Allow();
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));
    QStringList after = entries(disk.Path());
    after.removeAll(QStringLiteral("trace.txt"));
    EXPECT_EQ(after, before);
}

TEST(TextFile, FormatsLongerThanTheSmallBuffer)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/long.txt");
    const std::string text(5000, 'x');
    CTextFile file;
    ASSERT_TRUE(file.Open(path));
    file.Printf("%s\n", text.c_str());
    file.Close();
    EXPECT_EQ(readAll(path).size(), 5002);
}
