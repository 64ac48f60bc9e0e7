/*
 * Builds the page's controls once and holds OnInitDialog back until the first show, when the
 * subclass is fully constructed and its overrides can be reached.
 */
#include "platform/ui/PropertyPage.h"

#include "platform/ui/WindowMessages.h"

#include <QShowEvent>

CPropertyPage::CPropertyPage(const Dlg::Template& dialog, QWidget* parent)
    : QWidget(parent)
    , m_template(dialog)
    , m_caption(QString::fromLatin1(dialog.caption))
{
}

void CPropertyPage::BuildTemplate()
{
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    m_builder.Build(this, m_template);
}

bool CPropertyPage::event(QEvent* event)
{
    if (const int message = WindowMessage::MessageOf(event)) {
        PreTranslateMessage(message);
        return true;
    }
    return QWidget::event(event);
}

void CPropertyPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // are no change of page.
    if (event->spontaneous())
        return;
    if (!m_bInitDone) {
        BuildTemplate(); // normally done by the subclass's constructor
        // Set before the call, so IsInitialized() is already true inside OnInitDialog.
        m_bInitDone = true;
        OnInitDialog();
    }
    OnShowWindow(true);
}

void CPropertyPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_bInitDone)
        OnShowWindow(false);
}
