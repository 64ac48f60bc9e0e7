// The replace journal reader on arbitrary bytes: no crash, no read outside them, and whatever
// it would act on is a plain name in the journal's own folder, of the forms a replace there
// makes: a journal it acts on reads back as the same bytes.
#include "files/ReplaceJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// The process id the fuzzed journal's own name carries.
constexpr qint64 kPid = 4242;

bool plain(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // A copy of exactly the input: a sanitizer sees any read past it.
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const ReplaceJournal::Decision decision = ReplaceJournal::Read(QByteArrayView(input.constData(), input.size()), kPid);
    using ReplaceJournal::Verdict;
    if (decision.verdict == Verdict::Refuse) {
        if (!decision.entries.empty() || decision.reason.isEmpty())
            std::abort();
        return 0;
    }
    if (input.size() > ReplaceJournal::kMaxSize || int(decision.entries.size()) > ReplaceJournal::kMaxEntries)
        std::abort();
    QStringList targets;
    for (const ReplaceJournal::Entry& entry : decision.entries) {
        if (!plain(entry.target) || !plain(entry.newFile) || targets.contains(entry.target))
            std::abort();
        if (!ReplaceJournal::IsSideName(entry.newFile, entry.target, kPid, QLatin1StringView("new")))
            std::abort();
        if (!entry.kept.isEmpty() && (!plain(entry.kept) || !ReplaceJournal::IsSideName(entry.kept, entry.target, kPid, QLatin1StringView("old"))))
            std::abort();
        targets << entry.target;
    }
    const QByteArray text = ReplaceJournal::Text(decision.entries);
    if (decision.verdict == Verdict::Complete && input != text)
        std::abort();
    if (decision.verdict == Verdict::Undo
        && !(input.startsWith(text) && QByteArray("undo\n").startsWith(input.mid(text.size())) && input.size() > text.size()))
        std::abort();
    // A journal cut short holds no end: what it names is the start of such a journal.
    if (decision.verdict == Verdict::Forget) {
        QList<QByteArray> lines = input.split('\n');
        lines.removeLast(); // what follows the last line end
        if (lines.contains("end"))
            std::abort();
    }
    return 0;
}
