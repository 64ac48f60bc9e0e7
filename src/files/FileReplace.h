#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

// The pieces every replace of ours is made of: the side files it writes beside a target, named
// so that a later run knows them and their owner (".NAME.tqPID-RANDOM.new" for the new content,
// ".NAME.tqPID-RANDOM.old" for an old content kept while a pair replaces its targets,
// ".torquell-replace.tqPID-RANDOM.journal" for what a pair is about to do), and the renames,
// removals and syncs that put them in place. The single-file replace itself is CTextFile's
// Replace mode (OpenReplacing and Finish, in FileReplace.cpp); the pair is in PairReplace.cpp,
// the recovery after a kill in JournalRecovery.cpp.
namespace FileReplace {

qint64 ProcessId();
// A new side file's full name: `name` in `folder` as ".NAME.tqPID-RANDOM.KIND", with this
// process's id and a random part.
QString SideName(const QString& folder, const QString& name, const char* kind);

std::filesystem::path FsPath(const QString& path);
QString ErrorText(const std::error_code& error);

std::error_code Rename(const QString& from, const QString& to);
// Removes the file at `path`, if any (nothing for an empty path); errors are ignored.
void Remove(const QString& path);
// The folder's entries on disk, so that the renames in it survive a power cut.
void SyncFolder(const QString& folder);

} // namespace FileReplace
