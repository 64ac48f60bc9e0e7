#pragma once

#include "platform/ui/DialogBuilder.h"

#include <QWidget>

// A page of a property sheet, built from its dialog template. OnInitDialog runs when the page is
// first shown; OnShowWindow follows show and hide; the private window messages posted to the
// page reach PreTranslateMessage.
class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(const Dlg::Template& dialog, QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    QWidget* GetDlgItem(int id) const { return m_builder.Item(id); }
    template <class T>
    T* Item(int id) const
    {
        return m_builder.ItemAs<T>(id);
    }
    const CDialogBuilder& Builder() const { return m_builder; }
    bool IsInitialized() const { return m_bInitDone; }
    // A page is as large as its template.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    // Subclasses bind their own control members first, then build.
    void Bind(int id, QWidget* widget) { m_builder.Bind(id, widget); }
    void BuildTemplate();

    virtual bool OnInitDialog() { return true; }
    virtual void OnShowWindow(bool /*show*/) {}
    // A private window message posted to the page; the base does nothing with it.
    virtual void PreTranslateMessage(int /*message*/) {}

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const Dlg::Template& m_template;
    QString m_caption;
    CDialogBuilder m_builder;
    bool m_bBuilt = false;
    bool m_bInitDone = false;
};
