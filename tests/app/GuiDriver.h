#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

#include "platform/Message.h"
#include "support/TestEnvironment.h"

// Plays the user's part in modal dialogs: each scheduled answer waits for the next modal
// dialog of its kind and answers it, as a person would type a file name and press the button.
// A dialog it has no answer for is not left hanging: every GUI test runs under the dialog
// deadline of support/ui/DialogDeadline.h, which fails the test and closes the dialog.
class CGuiDriver final {
public:
    CGuiDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    // The next file dialog gets this path typed and accepted; an empty path cancels it.
    void AnswerFileDialog(const QString& path)
    {
        m_fileAnswers.push_back([path](QFileDialog* dialog) { TypeInto(dialog, path); });
    }
    // The next file dialog is handed to this function, which must close it (TypeInto answers it
    // as AnswerFileDialog would).
    void AnswerFileDialogWith(std::function<void(QFileDialog*)> answer) { m_fileAnswers.push_back(std::move(answer)); }
    static void TypeInto(QFileDialog* dialog, const QString& path)
    {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        dialog->setDirectory(QFileInfo(path).absolutePath());
        // A name the dialog suggested is replaced, as a person typing over it replaces it.
        if (auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
            list->clearSelection();
        edit->setText(QFileInfo(path).fileName());
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The next modal widget that is not a file dialog is handed to this function.
    void AnswerModal(std::function<void(QWidget*)> answer) { m_modalAnswers.push_back(std::move(answer)); }

    int FileDialogsShown() const { return m_fileDialogs; }
    QStringList FileDialogFilters() const { return m_filters; }
    bool AllAnswered() const { return m_fileAnswers.empty() && m_modalAnswers.empty(); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_handled)
            return;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (m_fileAnswers.empty())
                return;
            m_handled = modal;
            ++m_fileDialogs;
            m_filters += dialog->nameFilters();
            auto answer = std::move(m_fileAnswers.front());
            m_fileAnswers.pop_front();
            // Out of this timer's call, so that the dialog's own questions (replace the file?)
            // are answered in turn.
            QTimer::singleShot(0, dialog, [answer = std::move(answer), dialog] { answer(dialog); });
            return;
        }
        if (m_modalAnswers.empty())
            return;
        m_handled = modal;
        auto answer = std::move(m_modalAnswers.front());
        m_modalAnswers.pop_front();
        // Out of this timer's call, so that dialogs the answer opens are answered in turn.
        QTimer::singleShot(0, modal, [answer = std::move(answer), modal] { answer(modal); });
    }

    QTimer m_timer;
    QPointer<QWidget> m_handled;
    std::deque<std::function<void(QFileDialog*)>> m_fileAnswers;
    std::deque<std::function<void(QWidget*)>> m_modalAnswers;
    int m_fileDialogs = 0;
    QStringList m_filters;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A window's title as the platform shows it: the "[*]" place holds "*" while the window is
// modified, nothing otherwise.
inline QString ShownTitle(const QWidget& window)
{
    QString title = window.windowTitle();
    return title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
}

// Closing the sheet asks to save, and Cancel keeps it open: true when it did just that.
inline bool AsksToSaveOnClose(QDialog& sheet)
{
    TestEnv::Messages().Clear();
    TestEnv::Messages().answers.push_back(Msg::IdCancel);
    sheet.reject();
    const auto& messages = TestEnv::Messages().messages;
    return messages.size() == 1
        && messages[0].text == QStringLiteral("You have made changes to the parameters, do you want to save it ?")
        && sheet.isVisible();
}

inline QString WorkPath(const QString& name)
{
    return QDir(TestEnv::WorkDir()).filePath(name);
}

// Delivers what was posted (layouts, geometry, updates, queued calls) without waiting for time
// to pass.
inline void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// What was posted to the widgets is delivered first, so that the picture shows the state the
// test reached.
inline void SaveScreenshot(QWidget* widget, const QString& name)
{
    DeliverPosted();
    widget->grab().save(QDir(TestEnv::ScreenshotDir()).filePath(name));
}
