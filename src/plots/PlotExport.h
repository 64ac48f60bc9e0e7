#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// What the plots' export menus share: the name they suggest, the picture of a plot as it shows,
// a table written in place of its file, and the message when a file cannot be written.
namespace PlotExport {

// Named after the parameter file and beside it: "motor.parameters" with the suffix "-speed"
// suggests "motor-speed.png". Without a file (or its folder gone), `unnamed.png` in the current
// folder.
QString SuggestedPath(const QString& parameterFile, const QString& suffix, const QString& unnamed,
                      const QString& extension);

// False, after telling the user, when the file cannot be written.
bool SaveWidgetPng(QWidget& widget, const QString& path);
bool SaveText(const QString& path, const QByteArray& text);
void TellCannotWrite(const QString& path);

} // namespace PlotExport
