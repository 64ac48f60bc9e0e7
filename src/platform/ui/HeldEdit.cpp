#include "platform/ui/HeldEdit.h"

#include <QLineEdit>
#include <QPalette>
#include <QVariant>

namespace {
constexpr const char* kHeld = "torquellHeld";
constexpr const char* kOwnToolTip = "torquellOwnToolTip";
} // namespace

namespace HeldEdit {

void Mark(QLineEdit* edit, const QString& why)
{
    if (!IsMarked(edit)) {
        edit->setProperty(kOwnToolTip, edit->toolTip());
        edit->setProperty(kHeld, true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, QColor::fromRgb(kHeldColor));
        edit->setPalette(palette);
    }
    edit->setToolTip(why);
}

void Clear(QLineEdit* edit)
{
    if (!IsMarked(edit))
        return;
    edit->setProperty(kHeld, false);
    edit->setToolTip(edit->property(kOwnToolTip).toString());
    // Back to what the parent gives.
    edit->setPalette(QPalette());
}

bool IsMarked(const QLineEdit* edit)
{
    return edit->property(kHeld).toBool();
}

} // namespace HeldEdit
