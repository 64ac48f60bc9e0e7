#include "files/ReplaceJournal.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

// A journal is acted on only when every line is what a replace of ours writes: plain names in
// its own folder, of the forms that replace makes, with the journal's own process id. Anything
// else is refused as a whole.
TEST(ReplaceJournal, ActsOnlyOnPlainNamesOfTheFormsAReplaceMakes)
{
    using ReplaceJournal::Verdict;
    const QByteArray pair = "torquell replace\n"
                            "BLDC_Params.h\n.BLDC_Params.h.tq4242-0badf00d.new\n.BLDC_Params.h.tq4242-0000abcd.old\n"
                            "BLDC_Params.c\n.BLDC_Params.c.tq4242-12345678.new\n\n";
    const struct {
        const char* what;
        QByteArray bytes;
        Verdict verdict;
        const char* reason; // part of the reason for a refusal
    } rows[] = {
        {"a pair whose renames had begun", pair + "end\n", Verdict::Complete, ""},
        {"a pair being undone", pair + "end\nundo\n", Verdict::Undo, ""},
        {"a pair cut off while its undo line was written", pair + "end\nun", Verdict::Undo, ""},
        {"a journal cut short in a name", pair.left(60), Verdict::Forget, ""},
        {"a journal cut short at a line end", pair, Verdict::Forget, ""},
        {"an empty journal (a power cut as it was made)", "", Verdict::Forget, ""},
        {"an absolute path", "torquell replace\n%2Fhome%2Fu%2Fthesis.txt\n.thesis.txt.tq4242-00000001.new\n\nend\nundo\n",
         Verdict::Refuse, "names a path"},
        {"a path up and out", "torquell replace\n..%2F.bashrc\n.bashrc.tq4242-00000001.new\n\nend\n", Verdict::Refuse, "names a path"},
        {"a slash left as it is", "torquell replace\n../.bashrc\n..bashrc.tq4242-00000001.new\n\nend\n", Verdict::Refuse,
         "not a name as this program writes one"},
        {"the parent folder", "torquell replace\n..\n....tq4242-00000001.new\n\nend\n", Verdict::Refuse, "names a folder"},
        {"a new file of another name", "torquell replace\nnotes.txt\npayload.txt\n\nend\n", Verdict::Refuse, "does not make"},
        {"a new file of another target", "torquell replace\nnotes.txt\n.other.tq4242-00000001.new\n\nend\n", Verdict::Refuse,
         "does not make"},
        {"a side file of another process", "torquell replace\nnotes.txt\n.notes.txt.tq4243-00000001.new\n\nend\n",
         Verdict::Refuse, "does not make"},
        {"a kept file of the wrong kind", "torquell replace\nnotes.txt\n.notes.txt.tq4242-00000001.new\n"
                                          ".notes.txt.tq4242-00000002.new\nend\n", Verdict::Refuse, "does not make"},
        {"a side file as the target", "torquell replace\n.a.tq1-00000001.old\n..a.tq1-00000001.old.tq4242-00000001.new\n\nend\n",
         Verdict::Refuse, "cannot be the target"},
        {"one target twice", "torquell replace\na\n.a.tq4242-00000001.new\n\na\n.a.tq4242-00000002.new\n\nend\n",
         Verdict::Refuse, "cannot be the target"},
        {"an empty target", "torquell replace\n\n.tq4242-00000001.new\n\nend\n", Verdict::Refuse, "empty target"},
        {"another header", "torquell-replace\n" + pair.mid(17) + "end\n", Verdict::Refuse, "not a journal"},
        {"lines after the end", pair + "end\nundo\nBLDC_Params.h\n", Verdict::Refuse, "after its end"},
        {"the end in the wrong place", "torquell replace\nBLDC_Params.h\nend\n", Verdict::Refuse, "wrong place"},
        {"no file at all", "torquell replace\nend\n", Verdict::Refuse, "names no file"},
        {"more than a kilobyte or four", pair + QByteArray(5000, 'x') + "\nend\n", Verdict::Refuse, "larger than"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ReplaceJournal::Decision decision = ReplaceJournal::Read(row.bytes, 4242);
        EXPECT_EQ(int(decision.verdict), int(row.verdict)) << decision.reason.toStdString();
        EXPECT_TRUE(decision.reason.contains(QLatin1String(row.reason))) << decision.reason.toStdString();
        if (row.verdict == Verdict::Refuse) {
            EXPECT_TRUE(decision.entries.empty());
        }
    }
    // What is acted on is exactly what the journal names.
    const ReplaceJournal::Decision decision = ReplaceJournal::Read(pair + "end\n", 4242);
    ASSERT_EQ(decision.entries.size(), 2u);
    EXPECT_EQ(decision.entries[0].kept, QStringLiteral(".BLDC_Params.h.tq4242-0000abcd.old"));
    EXPECT_EQ(decision.entries[1].newFile, QStringLiteral(".BLDC_Params.c.tq4242-12345678.new"));
    EXPECT_TRUE(decision.entries[1].kept.isEmpty());
    EXPECT_EQ(ReplaceJournal::Text(decision.entries), pair + "end\n");
}
