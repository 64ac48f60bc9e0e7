#include "plots/PlotExport.h"

#include "files/TextFile.h"
#include "platform/Message.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

namespace PlotExport {

QString SuggestedPath(const QString& parameterFile, const QString& suffix, const QString& unnamed,
                      const QString& extension)
{
    const QFileInfo file(parameterFile);
    QString base = file.completeBaseName();
    base = base.isEmpty() ? unnamed : base + suffix;
    const QDir folder = !parameterFile.isEmpty() && file.absoluteDir().exists() ? file.absoluteDir() : QDir::current();
    return folder.filePath(base + QLatin1Char('.') + extension);
}

bool SaveWidgetPng(QWidget& widget, const QString& path)
{
    const QImage image = widget.grab().toImage();
    if (!image.isNull() && image.save(path, "PNG"))
        return true;
    TellCannotWrite(path);
    return false;
}

bool SaveText(const QString& path, const QByteArray& text)
{
    // Replaced whole or not at all: a failed write leaves the file as it was.
    CTextFile file;
    bool written = file.Open(path, CTextFile::Replace);
    if (written) {
        file.Write(text);
        written = file.Commit();
    }
    if (!written)
        TellCannotWrite(path);
    return written;
}

void TellCannotWrite(const QString& path)
{
    Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path), QStringLiteral("Error !"), Msg::Ok);
}

} // namespace PlotExport
