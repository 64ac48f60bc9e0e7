#pragma once

#include "platform/ui/DialogTemplate.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <map>
#include <vector>

// Builds a dialog template into child widgets of a host and keeps an id to widget map, so
// pages reach their controls by id as the resource ids say. Dialog units become pixels with
// the dialog font's base units: x times the average character width / 4, y times the line
// height / 8.
class CDialogBuilder final {
public:
    CDialogBuilder() = default;

    // The font every template is drawn in: the desktop's sans family at the template's size.
    static QFont DialogFont(int pointSize);
    // Average character width and line height of a font, the two base units.
    static QSize BaseUnits(const QFont& font);

    // Measures a template font without building anything (for frames around pages).
    void UseFont(int pointSize) { m_units = BaseUnits(DialogFont(pointSize)); }

    // Binds an existing widget (a painted control, a list) to a control id before Build: the
    // builder places that widget instead of creating one, as control subclassing does.
    void Bind(int id, QWidget* widget);

    // Creates the controls of the template inside host, sets host's font and fixed size.
    void Build(QWidget* host, const Dlg::Template& dialog);

    QWidget* Item(int id) const;
    template <class T>
    T* ItemAs(int id) const
    {
        return qobject_cast<T*>(Item(id));
    }

    QRect MapDialogRect(int x, int y, int cx, int cy) const;
    QSize MapDialogSize(int cx, int cy) const;
    QSize Units() const { return m_units; }

private:
    struct Placed {
        Dlg::Kind kind;
        QWidget* widget;
    };
    QWidget* Create(QWidget* host, const Dlg::Control& control);
    static void FitTexts(QWidget* host, const std::vector<Placed>& placed);

    QSize m_units{6, 13};
    std::map<int, QPointer<QWidget>> m_items;
};
