#include "store/ParameterText.h"

#include "store/ParameterFile.h"

#include <QStringList>

namespace ParameterText {

bool CrOnlyLines(QByteArrayView content)
{
    return content.contains('\r') && !content.contains('\n');
}

namespace {
QString formProblem(QByteArrayView content, bool hasNul, bool crOnly)
{
    if (content.startsWith("\xff\xfe") || content.startsWith("\xfe\xff"))
        return QStringLiteral("it is UTF-16 text (it begins with a UTF-16 byte order mark), not the 8-bit text of a "
                              "parameter file");
    if (hasNul)
        return QStringLiteral("it holds NUL bytes, so it is not text");
    if (crOnly)
        return QStringLiteral("its lines end with CR alone; they were read as lines");
    return QString();
}
} // namespace

QString FormProblem(QByteArrayView content)
{
    return formProblem(content, content.contains('\0'), CrOnlyLines(content));
}

QString LoadWarning(const QString& path, const CParameterFile& file)
{
    QStringList problems;
    const QString form = formProblem(file.Content(), file.HasNul(), file.CrOnlyLines());
    if (!form.isEmpty())
        problems << form;
    if (file.Found() == 0)
        problems << QStringLiteral("not one setting in it was recognised: every setting has its default");
    if (problems.isEmpty())
        return QString();
    return QStringLiteral("%1 is not a parameter file in the expected form:\n- %2.").arg(path, problems.join(QStringLiteral(";\n- ")));
}

} // namespace ParameterText
