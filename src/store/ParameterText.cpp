/*
 * Turns a parameter file's raw bytes and its count of recognised settings into one warning text,
 * empty when neither gives a reason; CParameterFile's constructor picks its line separator with
 * the same CrOnlyLines test.
 */
#include "store/ParameterText.h"

#include <QStringList>

namespace ParameterText {

bool CrOnlyLines(QByteArrayView content)
{
    return content.contains('\r') && !content.contains('\n');
}

QString FormProblem(QByteArrayView content)
{
    // Tested before the NUL check, because Latin text in UTF-16 is full of NUL bytes and would get
    // the vaguer message.
    if (content.startsWith("\xff\xfe") || content.startsWith("\xfe\xff"))
        return QStringLiteral("it is UTF-16 text (it begins with a UTF-16 byte order mark), not the 8-bit text of a "
                              "parameter file");
    if (content.contains('\0'))
        return QStringLiteral("it holds NUL bytes, so it is not text");
    if (CrOnlyLines(content))
        return QStringLiteral("its lines end with CR alone; they were read as lines");
    return QString();
}

QString LoadWarning(const QString& path, QByteArrayView content, int recognised)
{
    QStringList problems;
    const QString form = FormProblem(content);
    if (!form.isEmpty())
        problems << form;
    if (recognised == 0)
        problems << QStringLiteral("not one setting in it was recognised: every setting has its default");
    if (problems.isEmpty())
        return QString();
    // One arg call fills both places, so a "%2" inside the path stays as it is.
    return QStringLiteral("%1 is not a parameter file in the expected form:\n- %2.").arg(path, problems.join(QStringLiteral(";\n- ")));
}

} // namespace ParameterText
