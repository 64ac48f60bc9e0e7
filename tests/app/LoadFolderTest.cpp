/*
 * Checks which folder the sheet's Load button opens its file dialog in. The test clicks Load once
 * for each current file name, while a polling timer, served by the dialog's own event loop, notes
 * the folder and cancels the dialog. The click returns only after that, so the newest noted folder
 * can be compared straight away.
 */
#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The folder each open dialog starts in; the dialog is then cancelled.
class CDialogFolders final {
public:
    CDialogFolders()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A later tick may still find the same dialog; noting it twice would break the count
            // of one per click.
            if (!dialog || dialog == m_last)
                return;
            m_last = dialog;
            folders.push_back(QDir::cleanPath(dialog->directory().absolutePath()));
            dialog->reject();
        });
        m_timer.start();
    }
    QStringList folders;

private:
    QTimer m_timer;
    // Turns null once the dialog is destroyed, so a later dialog at the same address still counts
    // as new.
    QPointer<QFileDialog> m_last;
};

class LoadFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        m_set.Load(QString());
        m_set.m_bModified = false;
    }

    CBLDCParameters m_set;
};

} // namespace

TEST_F(LoadFolderTest, OpensInTheCurrentFilesFolderElseAmongTheExamples)
{
    const QString examples = Paths::ExamplesFolder();
    // Where the build and an installation put them, beside the program's folder.
    const QStringList files = QDir(examples).entryList({QStringLiteral("*.parameters")});
    EXPECT_TRUE(files.contains(QStringLiteral("sensorless-default.parameters"))) << examples.toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("hall-sensors-record.parameters")));
    EXPECT_TRUE(files.contains(QStringLiteral("board-10.667MHz.parameters")));

    const QString own = WorkPath(QStringLiteral("motors"));
    QDir().mkpath(own);
    const QString ownFile = own + QStringLiteral("/fan.parameters");
    m_set.Save(ownFile);

    struct Case {
        const char* what;
        QString current;
        QString folder;
    };
    const Case cases[] = {
        {"no file yet", QString(), examples},
        {"a file of the user's", ownFile, own},
        {"a file whose folder is gone", WorkPath(QStringLiteral("gone/old.parameters")), examples},
    };
    CBLDCSheet sheet(m_set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Must exist before the first click, or nothing would cancel the dialog.
    CDialogFolders dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set directly, without loading, so that a name in a folder that does not exist can be
        // tried.
        m_set.m_strFileName = c.current;
        const qsizetype before = dialogs.folders.size();
        QTest::mouseClick(sheet.m_pLoadButton, Qt::LeftButton);
        // Ends the test if no dialog was noted, as back() needs a non-empty list.
        ASSERT_EQ(dialogs.folders.size(), before + 1);
        EXPECT_EQ(dialogs.folders.back(), c.folder);
    }
}
