#pragma once

#include <QByteArrayView>
#include <QString>

class CParameterFile;

// Whether the bytes of a parameter file are text in the form the tool reads: 8-bit characters,
// lines ending in CR LF or LF. Otherwise, or when not one setting was found in them, every
// setting would silently take its default, so a load says so.
namespace ParameterText {

// Lines that end with CR alone: a CR and no LF anywhere. Such lines are read as lines.
bool CrOnlyLines(QByteArrayView content);

// Why the bytes are not text in the expected form ("it is UTF-16 text ..."); empty when they are.
QString FormProblem(QByteArrayView content);

// What to tell the user after the settings were read from `file`, the content of `path`; empty
// when the file is as expected (a setting it lacks takes its default as ever). The reader found
// out already what the form needs, so the content is not searched again.
QString LoadWarning(const QString& path, const CParameterFile& file);

} // namespace ParameterText
