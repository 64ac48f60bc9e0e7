/*
 * Looks up the program's fixed strings by resource id in a constant table; an id without a row
 * gives an empty string, not an error.
 */
#include "res/Strings.h"

#include "res/Resource.h"

namespace Res {
namespace {
struct Entry {
    int id;
    const char* text;
};

const Entry kStrings[] = {
    {IDS_ABOUTBOX, "&About Torquell..."},
    {IDS_SHEET_CAPTION, "Torquell"},
    {IDS_APP_TITLE, "Torquell"},
};
} // namespace

QString LoadString(int id)
{
    for (const Entry& entry : kStrings)
        if (entry.id == id)
            return QString::fromLatin1(entry.text);
    return {};
}

QString AppName()
{
    return LoadString(IDS_APP_TITLE);
}

} // namespace Res
