#include "platform/ui/TemplateDialog.h"

#include "platform/ui/FirstShow.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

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

void CTemplateDialog::showEvent(QShowEvent* event)
{
    if (FirstShow(event, m_bFitted))
        FitToScreen();
    QDialog::showEvent(event);
}

void CTemplateDialog::FitToScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The frame the window manager adds: a title bar and thin borders.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QSize room = screen->availableGeometry().size() - QSize(8, title + 8);
    const QSize whole = size();
    if (whole.width() <= room.width() && whole.height() <= room.height())
        return;
    QList<QWidget*> pinned;
    int top = whole.height();
    for (const int id : {Dlg::IdOk, Dlg::IdCancel}) {
        if (auto* button = m_builder.ItemAs<QAbstractButton>(id)) {
            pinned << button;
            top = std::min(top, button->y());
        }
    }
    const int band = pinned.isEmpty() ? 0 : whole.height() - top + 4;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setFixedSize(whole);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == scroll || pinned.contains(child) || child->isWindow())
            continue;
        // Hidden on purpose stays hidden; the others show with the content.
        const bool hidden = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
        const QRect place = child->geometry();
        child->setParent(content);
        child->setGeometry(place);
        if (hidden)
            child->hide();
    }
    scroll->setWidget(content);
    // Made while the dialog shows: its children have been shown already.
    scroll->show();
    const QSize fitted = whole.boundedTo(room);
    setFixedSize(fitted);
    scroll->setGeometry(0, 0, fitted.width(), fitted.height() - band);
    for (QWidget* button : pinned) {
        const int x = std::clamp(button->x() - (whole.width() - fitted.width()) / 2, 0,
                                 std::max(fitted.width() - button->width(), 0));
        button->move(x, fitted.height() - (whole.height() - button->y()));
        button->raise();
    }
}
