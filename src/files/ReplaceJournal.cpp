#include "files/ReplaceJournal.h"

#include <QList>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace ReplaceJournal {

namespace {

const QByteArray kHeader = "torquell replace";

QByteArray line(const QString& name)
{
    return QUrl::toPercentEncoding(name) + '\n';
}

// A plain name in the journal's folder, written as we write one; empty when it is anything else.
QString plainName(const QByteArray& encoded, QString& reason)
{
    const QString name = QUrl::fromPercentEncoding(encoded);
    if (QUrl::toPercentEncoding(name) != encoded)
        reason = QStringLiteral("it holds a line that is not a name as this program writes one");
    else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        reason = QStringLiteral("it names a path (%1), not a file in its own folder").arg(name);
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        reason = QStringLiteral("it names a folder (%1), not a file").arg(name);
    else
        return name;
    return QString();
}

Decision refuse(const QString& reason)
{
    Decision decision;
    decision.reason = reason;
    return decision;
}

} // namespace

const QRegularExpression& SideNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.tq(\\d+)-[0-9a-f]{8}\\.(new|old|journal)$"));
    return pattern;
}

bool IsSideName(const QString& name, const QString& target, qint64 pid, QLatin1StringView kind)
{
    const QString prefix = QStringLiteral(".%1.tq%2-").arg(target).arg(pid);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 8 + 1 + kind.size())
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + 8; ++i) {
        const QChar c = name[i];
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return name[prefix.size() + 8] == QLatin1Char('.') && name.endsWith(kind);
}

Decision Read(QByteArrayView bytes, qint64 pid)
{
    if (bytes.size() > kMaxSize)
        return refuse(QStringLiteral("it is larger than %1 bytes, more than a journal of this program holds").arg(kMaxSize));
    // Written in one go and synced before the first rename: only a power cut leaves one short,
    // and then no rename had begun. The part after the last line end is such a cut.
    QList<QByteArray> lines = QByteArray(bytes.data(), bytes.size()).split('\n');
    const QByteArray rest = lines.takeLast();
    const auto notOurs = [] { return refuse(QStringLiteral("it is not a journal of this program")); };
    if (lines.isEmpty())
        return kHeader.startsWith(rest) ? Decision{Verdict::Forget, {}, QString()} : notOurs();
    if (lines[0] != kHeader)
        return notOurs();
    Decision decision;
    QString reason;
    qsizetype at = 1;
    for (; at + 2 < lines.size() && lines[at] != "end"; at += 3) {
        if (int(decision.entries.size()) == kMaxEntries)
            return refuse(QStringLiteral("it names more files than a replace of this program puts in place"));
        Entry entry;
        entry.target = plainName(lines[at], reason);
        if (!reason.isEmpty() || entry.target.isEmpty())
            return refuse(reason.isEmpty() ? QStringLiteral("it names an empty target") : reason);
        entry.newFile = plainName(lines[at + 1], reason);
        if (!lines[at + 2].isEmpty())
            entry.kept = plainName(lines[at + 2], reason);
        if (!reason.isEmpty())
            return refuse(reason);
        const auto sameTarget = [&](const Entry& other) { return other.target == entry.target; };
        if (SideNamePattern().match(entry.target).hasMatch()
            || std::any_of(decision.entries.begin(), decision.entries.end(), sameTarget))
            return refuse(QStringLiteral("%1 cannot be the target of a replace").arg(entry.target));
        const bool newOk = ReplaceJournal::IsSideName(entry.newFile, entry.target, pid, QLatin1StringView("new"));
        if (!newOk || (!entry.kept.isEmpty() && !ReplaceJournal::IsSideName(entry.kept, entry.target, pid, QLatin1StringView("old"))))
            return refuse(QStringLiteral("it names a file (%1) that a replace of %2 does not make")
                              .arg(newOk ? entry.kept : entry.newFile, entry.target));
        decision.entries.push_back(entry);
    }
    if (at < lines.size() && lines[at] == "end") {
        const qsizetype after = lines.size() - at - 1;
        // The line "undo" is written before anything is put back: even cut short it says so.
        const bool undo = (after == 1 && lines.last() == "undo" && rest.isEmpty())
                          || (after == 0 && !rest.isEmpty() && QByteArray("undo").startsWith(rest));
        if (!undo && (after != 0 || !rest.isEmpty()))
            return refuse(QStringLiteral("it goes on after its end"));
        if (decision.entries.empty())
            return refuse(QStringLiteral("it names no file"));
        decision.verdict = undo ? Verdict::Undo : Verdict::Complete;
        return decision;
    }
    // Cut off before its line "end": nothing had been renamed. What is left must be part of a
    // journal still.
    for (qsizetype i = at; i < lines.size(); ++i)
        if (lines[i] == "end" || lines[i] == "undo")
            return refuse(QStringLiteral("it has its end in the wrong place"));
    decision.verdict = Verdict::Forget;
    return decision;
}

QByteArray Text(const std::vector<Entry>& entries)
{
    QByteArray text = kHeader + '\n';
    for (const Entry& entry : entries)
        text += line(entry.target) + line(entry.newFile) + line(entry.kept);
    return text + "end\n";
}

} // namespace ReplaceJournal
