#pragma once

// The fixture of the sheet's tests and its helpers.

#include "app/AboutDlg.h"
#include "app/BLDCSheet.h"
#include "link/TraceFailure.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/MessageBoxHandler.h"
#include "platform/Version.h"
#include "platform/ui/PropertyPage.h"
#include "system/ui/SystemPropertiesPage.h"

#include "app/GuiDriver.h"
#include "app/BLDCApp.h"
#include "support/FullDisk.h"
#include "support/SpecialPaths.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

inline const QString kSaveQuestion = QStringLiteral("You have made changes to the parameters, do you want to save it ?");

// Writes a parameter file of the defaults with this many pole pairs, by a set of its own.
inline void saveWith(const QString& path, int polePairs)
{
    CBLDCParameters writer;
    writer.LoadContent(QByteArray());
    writer.m_nPolePairs = polePairs;
    writer.Save(path); // also names it in the profile
}

// Every test starts from a parameter set of its own at the defaults, with the four COM ports
// pointing nowhere so that no test touches a real serial port.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        m_set.Load(QString());
        m_set.m_bModified = false;
    }

    CBLDCSheet& ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        TestEnv::Messages().Clear(); // the port errors of the nowhere ports
        return *m_sheet;
    }

    static int Questions()
    {
        int count = 0;
        for (const RecordedMessage& message : TestEnv::Messages().messages)
            count += message.text == kSaveQuestion && message.caption == QStringLiteral("Save Parameters Change");
        return count;
    }

    static void Click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
};

// The desktop tool's message boxes in place of the test's recorder while it lives.
class CRealMessageBoxes final {
public:
    CRealMessageBoxes() { InstallMessageBoxHandler(); }
    ~CRealMessageBoxes() { Msg::SetHandler(m_recorder); }

private:
    Msg::Handler m_recorder = Msg::SetHandler({});
};
