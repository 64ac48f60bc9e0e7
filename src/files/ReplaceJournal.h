#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <vector>

class QRegularExpression;

// The journal a replace of files that belong together writes beside them before its first
// rename (".torquell-replace.tqPID-RANDOM.journal"), judged from its bytes alone: nothing on
// disk is touched before the whole of it is known to be one of ours. A journal holds plain
// names in its own folder only: each target, the new file and the kept old content of the forms
// a replace there makes (".TARGET.tqPID-RANDOM.new", ".TARGET.tqPID-RANDOM.old", with the
// journal's own process id), one percent-encoded name a line after the line
// "torquell replace", three lines a target (the kept line empty when the target did not exist),
// then "end", then "undo" when a failure was being undone.
namespace ReplaceJournal {

// Far more than a journal of ours holds (a pair's is about 200 bytes): a larger file is not one.
inline constexpr qint64 kMaxSize = 4096;
// More files than any replace of ours puts in place together.
inline constexpr int kMaxEntries = 16;
// The name part of a journal's own name: ".torquell-replace.tqPID-RANDOM.journal".
inline constexpr char kName[] = "torquell-replace";

struct Entry {
    QString target;  // plain names in the journal's folder
    QString newFile;
    QString kept;    // empty: the target did not exist
};

enum class Verdict {
    Refuse,   // not one of ours, or naming anything else: nothing is renamed or removed
    Forget,   // cut short while it was written: no rename had begun, the targets are as they were
    Complete, // the renames had begun: every new file still waiting takes its target's place
    Undo,     // a failure was being undone: every target gets its old content back
};

struct Decision {
    Verdict verdict = Verdict::Refuse;
    std::vector<Entry> entries;
    QString reason; // Refuse: why, as the end of a sentence ("it names a path, not a file name")
};

// `pid` is the process id in the journal's own name; its side files carry the same.
Decision Read(QByteArrayView bytes, qint64 pid);
// What a journal of these entries holds, up to and with its line "end".
QByteArray Text(const std::vector<Entry>& entries);
// The side file of `kind` ("new" or "old") that `name` matches, with the journal's process id:
// whether `name` is ".TARGET.tqPID-RANDOM.KIND".
bool IsSideName(const QString& name, const QString& target, qint64 pid, QLatin1StringView kind);

// Any side file of ours (".NAME.tqPID-RANDOM.KIND", KIND "new", "old" or "journal"): captures
// NAME, PID and KIND.
const QRegularExpression& SideNamePattern();

} // namespace ReplaceJournal
