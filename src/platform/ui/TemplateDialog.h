#pragma once

#include "platform/ui/DialogBuilder.h"

#include <QDialog>

// A modal dialog built from its template: caption, fixed client size, controls by id. The
// default push button with IDOK accepts, a button with IDCANCEL rejects.
class CTemplateDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTemplateDialog(const Dlg::Template& dialog, QWidget* parent = nullptr);

    QWidget* GetDlgItem(int id) const { return m_builder.Item(id); }
    template <class T>
    T* Item(int id) const
    {
        return m_builder.ItemAs<T>(id);
    }
    const CDialogBuilder& Builder() const { return m_builder; }

protected:
    void Bind(int id, QWidget* widget) { m_builder.Bind(id, widget); }
    // Subclasses bind their controls, then build.
    void BuildTemplate();

private:
    const Dlg::Template& m_template;
    CDialogBuilder m_builder;
};
