#pragma once

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

// A folder on a file system that is full: a small tmpfs mounted for the test and filled to the
// brim, where the machine lets us mount (root); elsewhere a plain folder, and Refuse() limits
// the size of every file this process writes (RLIMIT_FSIZE), so that writes fail as on a full
// disk. Either way a write that needs room fails while reading and renaming still work.
class CFullDisk final {
public:
    explicit CFullDisk(const QString& name = QStringLiteral("full"))
        : m_path(QDir(TestEnv::WorkDir()).filePath(name))
    {
        QDir().mkpath(m_path);
        const QByteArray path = QFile::encodeName(m_path);
        m_bMounted = ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k,mode=0777") == 0;
    }
    ~CFullDisk()
    {
        Allow();
        if (m_bMounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    CFullDisk(const CFullDisk&) = delete;
    CFullDisk& operator=(const CFullDisk&) = delete;

    QString Path() const { return m_path; }
    QString FilePath(const QString& name) const { return QDir(m_path).filePath(name); }
    bool Mounted() const { return m_bMounted; }

    // Writes fail from now on: the tmpfs is filled, or the size limit set.
    void Refuse()
    {
        if (m_bMounted) {
            QFile filler(FilePath(QStringLiteral(".filler")));
            if (filler.open(QIODevice::WriteOnly)) {
                const QByteArray block(4096, 'f');
                while (filler.write(block) == block.size() && filler.flush()) {
                }
            }
            return;
        }
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        none.rlim_cur = 0;
        m_bLimited = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    // Room again (the limit lifted; the filler stays until the tmpfs goes).
    void Allow()
    {
        if (m_bLimited)
            setrlimit(RLIMIT_FSIZE, &m_old);
        m_bLimited = false;
    }

private:
    QString m_path;
    bool m_bMounted = false;
    bool m_bLimited = false;
    rlimit m_old {};
};
