/*
 * The constructor sets up the window alone; the controls wait for BuildTemplate, which a subclass
 * calls once, after its Bind calls.
 */
#include "platform/ui/TemplateDialog.h"

#include <QAbstractButton>
#include <QPushButton>

CTemplateDialog::CTemplateDialog(const Dlg::Template& dialog, QWidget* parent)
    : QDialog(parent)
    , m_template(dialog)
{
    setWindowTitle(QString::fromLatin1(dialog.caption));
    setModal(true);
    // A modal frame with caption and system menu: no resizing, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
}

void CTemplateDialog::BuildTemplate()
{
    m_builder.Build(this, m_template);
    // If the id yields no button, the pointer is null and no connection is made.
    if (auto* ok = m_builder.ItemAs<QAbstractButton>(Dlg::IdOk))
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    if (auto* cancel = m_builder.ItemAs<QAbstractButton>(Dlg::IdCancel))
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Focus goes to OK only when the template made it the default button.
    if (auto* ok = m_builder.ItemAs<QPushButton>(Dlg::IdOk); ok && ok->isDefault())
        ok->setFocus();
}
