#pragma once

// The fixture of the parameter-file tests and its helpers.

#include "app/BLDCApp.h"
#include "app/BLDCSheet.h"
#include "app/FoldersDialog.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/MessageBoxHandler.h"

#include "app/GuiDriver.h"
#include "app/SheetSupport.h" // saveWith, the sheet fixture
#include "support/EndedProcess.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

inline const QString kCodeGenerated = QStringLiteral("Code Generated\n");

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names a file dialog lists in its folder, once its (asynchronous) listing equals `expected`
// or the time is up.
inline std::set<QString> listedNames(QFileDialog* dialog, const std::set<QString>& expected)
{
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    std::set<QString> names;
    if (!view)
        return names;
    WaitFor([&] {
        names.clear();
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            names.insert(model->index(row, 0, root).data().toString());
        return names == expected;
    }, 5000);
    return names;
}

// The sheet's title as a window manager draws it, above the sheet: the offscreen platform draws
// no frame of its own.
inline QImage withTitleBar(QWidget* window)
{
    const QPixmap content = window->grab();
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    const QString title = ShownTitle(*window);
    bar.text = title.isEmpty() ? QStringLiteral("Torquell") : title + QStringLiteral(" \u2014 Torquell");
    bar.icon = window->windowIcon();
    bar.titleBarState = Qt::WindowActive;
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarCloseButton;
    bar.state |= QStyle::State_Active;
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window);
    bar.rect = QRect(0, 0, content.width(), height);
    QImage image(content.width(), content.height() + height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, window);
    painter.drawPixmap(0, height, content);
    return image;
}

// The sheet's fixture, with a fresh folder of the test's own for the files.
class FilesTest : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        m_folder = WorkPath(QStringLiteral("files"));
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }

    QString InFolder(const QString& name) const { return QDir(m_folder).filePath(name); }

    static int CountStartingWith(const QString& text)
    {
        int count = 0;
        for (const RecordedMessage& message : TestEnv::Messages().messages)
            count += message.text.startsWith(text);
        return count;
    }

    QString m_folder;
};
