// The replace of files that belong together (Generate's pair): every new file is finished
// before any target changes, a journal beside them says what is under way, and a failure part
// way puts back what was already replaced. The journal's format is ReplaceJournal's; what a
// kill leaves is set right by CTextFile::Recover (JournalRecovery.cpp).
#include "files/FileReplace.h"
#include "files/ReplaceJournal.h"
#include "files/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The old content of a target, under a second name beside it, while the files of a group
// replace theirs: it goes back when a later file fails.
struct OldContent {
    std::filesystem::path target;
    std::filesystem::path kept; // empty: nothing to put back but the absence of the target
    QString keptName;
};

bool keepOld(const QString& target, OldContent& old, QString& error)
{
    old.target = FileReplace::FsPath(target);
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return true;
    std::error_code failure;
    for (int attempt = 0; attempt < 8; ++attempt) {
        old.keptName = FileReplace::SideName(info.absolutePath(), info.fileName(), "old");
        old.kept = FileReplace::FsPath(old.keptName);
        // A second name for the old file costs no room; a copy where links are not known.
        std::filesystem::create_hard_link(old.target, old.kept, failure);
        if (failure && failure != std::errc::file_exists)
            std::filesystem::copy_file(old.target, old.kept, failure);
        if (!failure)
            return true;
        if (failure != std::errc::file_exists)
            break;
    }
    old.kept.clear();
    error = FileReplace::ErrorText(failure);
    return false;
}

void putBack(OldContent& old)
{
    std::error_code ignored;
    if (old.kept.empty()) {
        std::filesystem::remove(old.target, ignored);
        return;
    }
    std::filesystem::rename(old.kept, old.target, ignored);
    old.kept.clear();
}

void drop(OldContent& old)
{
    std::error_code ignored;
    if (!old.kept.empty())
        std::filesystem::remove(old.kept, ignored);
    old.kept.clear();
}

bool writeJournal(const QString& path, const std::vector<ReplaceJournal::Entry>& entries)
{
    QFile file(path);
    // Private from the start: a journal someone else may write is never trusted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray text = ReplaceJournal::Text(entries);
    bool written = file.write(text) == text.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    return written;
}

void appendUndo(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write("undo\n");
        file.flush();
#ifdef Q_OS_UNIX
        ::fsync(file.handle());
#endif
    }
}

} // namespace

int CTextFile::CommitAll(std::initializer_list<CTextFile*> files)
{
    const std::span<CTextFile* const> group(files.begin(), files.size());
    // Texts kept in memory have nothing to replace; a group is either in memory or on disk.
    if (std::all_of(group.begin(), group.end(), [](const CTextFile* file) { return file->m_device == &file->m_memory; })) {
        for (CTextFile* file : group)
            file->Close();
        return -1;
    }
    // Every new file complete before any target changes.
    for (size_t i = 0; i < group.size(); ++i) {
        if (!group[i]->Finish()) {
            for (CTextFile* file : group)
                file->Close();
            return int(i);
        }
    }
    return ReplaceTogether(group);
}

// Every change to the targets of a group happens here, in this order: the old content of each
// target but the last is kept under a second name, the group's journal is written (more than
// one file in one folder), each new file takes its target's place, the folder is synced, then
// the journal and the kept contents go. A failure puts back the targets already replaced; a
// kill is set right by the next Recover in the folder. Targets in different folders (a link
// leading elsewhere) get no journal, since a journal names files in its own folder only.
int CTextFile::ReplaceTogether(std::span<CTextFile* const> files)
{
    std::vector<OldContent> old(files.size());
    int failed = -1;
    for (size_t i = 0; i + 1 < files.size() && failed < 0; ++i) {
        QString reason;
        if (!keepOld(files[i]->m_strTarget, old[i], reason)) {
            files[i]->Fail(reason);
            failed = int(i);
        }
    }
    // The new files are complete and on disk (Finish): close them before they are renamed.
    for (CTextFile* file : files)
        if (file->m_saveFile)
            file->m_saveFile->close();
    QStringList folders;
    for (CTextFile* file : files)
        if (!folders.contains(folderOf(file->m_strTarget)))
            folders << folderOf(file->m_strTarget);
    QString journal;
    if (files.size() > 1 && folders.size() == 1 && failed < 0) {
        std::vector<ReplaceJournal::Entry> entries;
        const auto name = [](const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); };
        for (size_t i = 0; i < files.size(); ++i)
            entries.push_back({name(files[i]->m_strTarget), name(files[i]->m_strNewName),
                               old[i].kept.empty() ? QString() : name(old[i].keptName)});
        journal = FileReplace::SideName(folders[0], QLatin1String(ReplaceJournal::kName), "journal");
        if (!writeJournal(journal, entries)) {
            files[0]->Fail(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(journal)));
            FileReplace::Remove(journal);
            journal.clear();
            failed = 0;
        } else {
            FileReplace::SyncFolder(folders[0]);
        }
    }
    for (size_t i = 0; i < files.size() && failed < 0; ++i) {
        CTextFile& file = *files[i];
        const std::error_code failure = FileReplace::Rename(file.m_strNewName, file.m_strTarget);
        if (!failure) {
            file.m_strNewName.clear();
            continue;
        }
        file.Fail(FileReplace::ErrorText(failure));
        failed = int(i);
        if (!journal.isEmpty())
            appendUndo(journal);
        for (size_t j = 0; j < i; ++j)
            putBack(old[j]);
    }
    for (const QString& folder : folders)
        FileReplace::SyncFolder(folder);
    if (!journal.isEmpty()) {
        FileReplace::Remove(journal);
        FileReplace::SyncFolder(folderOf(journal));
    }
    for (OldContent& content : old)
        drop(content);
    // New files not renamed are removed here.
    for (CTextFile* file : files)
        file->Close();
    return failed;
}
