#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

// Plays the user at a context menu and the save dialog after it: clicks the menu entry with the
// given text (or closes the menu when it has none), notes what the dialog suggests, then accepts
// the suggestion or cancels.
class CMenuAnswer final {
public:
    CMenuAnswer(std::function<QMenu*()> menu, const QString& entry, bool accept = true)
        : m_menu(std::move(menu))
        , m_entry(entry)
        , m_accept(accept)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    bool MenuAnswered() const { return m_menuAnswered; }
    bool DialogAnswered() const { return m_dialogAnswered; }
    QString suggested;
    QStringList filters;

private:
    void Poll()
    {
        if (!m_menuAnswered) {
            QMenu* menu = m_menu();
            if (!menu || !menu->isVisible())
                return;
            m_menuAnswered = true;
            for (QAction* action : menu->actions())
                if (action->text() == m_entry) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            menu->close();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (m_dialogAnswered || !dialog)
            return;
        m_dialogAnswered = true;
        const QStringList selected = dialog->selectedFiles();
        suggested = selected.isEmpty() ? QString() : selected.front();
        filters = dialog->nameFilters();
        if (!m_accept) {
            dialog->reject();
            return;
        }
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    }

    std::function<QMenu*()> m_menu;
    QString m_entry;
    bool m_accept;
    QTimer m_timer;
    bool m_menuAnswered = false;
    bool m_dialogAnswered = false;
};
