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
    // The first show fits the dialog to the screen (subclasses call it from theirs).
    void showEvent(QShowEvent* event) override;

private:
    // A dialog taller or wider than the screen's room: its controls scroll, OK and Cancel stay
    // in a band at the bottom, always in view, at their distance from the bottom edge.
    void FitToScreen();

    const Dlg::Template& m_template;
    CDialogBuilder m_builder;
    bool m_bFitted = false;
};
