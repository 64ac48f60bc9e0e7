#include "serial/SimulatedBoards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

namespace SimulatedBoards {
namespace {

const QString kPrefix = QStringLiteral("boardsim-");
constexpr qint64 kMaxFileSize = 4096;

// A folder only this user can write into, so that nobody else can point the tool at a device.
bool isPrivateFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && info.ownerId() == uint(getuid())
        && !(info.permissions() & (QFile::WriteGroup | QFile::WriteOther));
#else
    return QFileInfo(folder).isDir();
#endif
}

bool makePrivateFolder(const QString& folder)
{
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return isPrivateFolder(folder);
}

bool isRunning(qint64 pid)
{
#ifdef Q_OS_UNIX
    if (pid <= 0)
        return false;
    // EPERM: it runs, as another user; ESRCH: it has ended.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// The folder of the announcements; made when `make` is set, else only found.
QString folderOf(bool make)
{
    const auto usable = [make](const QString& folder) { return make ? makePrivateFolder(folder) : isPrivateFolder(folder); };
    // A relative XDG_RUNTIME_DIR is invalid and ignored, as the base directory rules say.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !QDir::isRelativePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString folder = runtime + QStringLiteral("/torquell");
        // Without the runtime folder's own a board could not be found where it announced itself.
        return usable(folder) ? folder : QString();
    }
#ifdef Q_OS_UNIX
    const QString fallback = QDir::tempPath() + QStringLiteral("/torquell-%1").arg(getuid());
#else
    const QString fallback = QDir::tempPath() + QStringLiteral("/torquell");
#endif
    return usable(fallback) ? fallback : QString();
}

} // namespace

QString Folder()
{
    return folderOf(true);
}

QList<CBoard> Running()
{
    QList<CBoard> boards;
    // Listing makes nothing: no folder, no board.
    const QString folder = folderOf(false);
    if (folder.isEmpty())
        return boards;
    const QFileInfoList files = QDir(folder).entryInfoList({kPrefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        bool ok = false;
        const qint64 pid = info.fileName().mid(kPrefix.size()).toLongLong(&ok);
        if (!ok || !isRunning(pid) || info.size() > kMaxFileSize)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString device = QFile::decodeName(file.readLine(kMaxFileSize).trimmed());
        // The device goes with the board; a number taken again by another program is not it.
        if (device.isEmpty() || !QFileInfo::exists(device))
            continue;
        boards.push_back({device, pid});
    }
    std::sort(boards.begin(), boards.end(), [](const CBoard& a, const CBoard& b) { return a.device < b.device; });
    return boards;
}

CAnnouncement::CAnnouncement(const QString& device, qint64 pid)
{
    const QString folder = Folder();
    if (folder.isEmpty()) {
        m_error = QStringLiteral("no runtime folder of this user");
        return;
    }
    const QString path = QDir(folder).filePath(kPrefix + QString::number(pid));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return;
    }
    file.write(QFile::encodeName(device) + '\n');
    if (!file.commit()) {
        m_error = file.errorString();
        return;
    }
    m_path = path;
}

CAnnouncement::~CAnnouncement()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

} // namespace SimulatedBoards
