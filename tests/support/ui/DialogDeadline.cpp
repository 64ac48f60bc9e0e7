/*
 * Watches from a timer for a modal widget that stays up too long, then fails the running test and
 * closes it. The timer keeps firing inside the dialog's own event loop, which is what makes this
 * work.
 */
#include "support/ui/DialogDeadline.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <algorithm>

#include <gtest/gtest.h>

namespace {
// What the dialog says, for the failure message.
QString describe(QWidget* modal)
{
    QString text = QString::fromLatin1(modal->metaObject()->className());
    if (!modal->windowTitle().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(modal->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        text += QStringLiteral(": %1").arg(box->text());
    return text;
}
} // namespace

CDialogDeadline::CDialogDeadline(std::chrono::milliseconds deadline)
    : m_deadline(deadline)
{
    // At least four polls fit in a deadline: 10000 ms gives 50 ms, 100 ms gives 25.
    m_timer.setInterval(std::min(std::chrono::milliseconds(50), m_deadline / 4));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
}

void CDialogDeadline::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != m_modal) {
        m_modal = modal;
        m_since = std::chrono::steady_clock::now();
        return;
    }
    if (!modal || std::chrono::steady_clock::now() - m_since < m_deadline)
        return;
    ADD_FAILURE() << "a modal dialog stayed unanswered for " << m_deadline.count()
                  << " ms and was closed: " << describe(modal).toStdString();
    ++m_closed;
    // Should the widget refuse to close, the next poll starts a whole new deadline for it.
    m_modal = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}
