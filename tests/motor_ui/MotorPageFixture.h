#pragma once

#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"
#include "support/TextCapture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// A deadline for a test that meets a menu or a modal dialog: when it passes, whatever popup or
// modal window is open is closed, so the test fails instead of hanging.
class CModalDeadline final {
public:
    explicit CModalDeadline(int ms = 15000)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_expired = true;
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            m_timer.start(100); // anything that opens after it goes too
        });
        m_timer.start(ms);
    }
    bool Expired() const { return m_expired; }

private:
    QTimer m_timer;
    bool m_expired = false;
};

// The sheet of the test's own parameter set on COM1, which leads to a simulated board over a
// real pseudo-terminal, with the Motor Properties page to be shown by clicking its tab. Every
// test starts from the defaults without any recorded run.
class MotorPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            PointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointPort(1, m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_strFileName.clear();
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
    }

    void TearDown() override { m_sheet.reset(); }

    static void PointPort(int n, const QString& device)
    {
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
    }

    CBLDCSheet& ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        return *m_sheet;
    }

    // Clicks a tab of the sheet as the user would.
    void ClickTab(int index)
    {
        QTabBar* bar = m_sheet->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        EXPECT_EQ(m_sheet->Tabs()->currentIndex(), index);
    }

    // Shows the sheet if needed and brings the Motor Properties page up.
    CBLDCMotorPropertiesPage& ShowMotorPage()
    {
        if (!m_sheet)
            ShowSheet();
        ClickTab(2);
        CBLDCMotorPropertiesPage& page = *m_sheet->m_pMotorPage;
        EXPECT_TRUE(page.isVisible());
        return page;
    }

    // Replaces an edit's text by typing: select all, then one key per character, then Tab to
    // the next control (Return would press the sheet's default button, OK).
    static void TypeInto(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_FALSE(edit->hasFocus());
    }

    static void Click(int id, const CBLDCMotorPropertiesPage& page)
    {
        auto* button = page.Item<QPushButton>(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Loads a parameter file through the sheet's Load button, with the file dialog answered.
    void LoadThroughSheet(const QString& path)
    {
        CModalDeadline deadline;
        if (m_set.m_bModified) // the changes are not saved: Load goes on
            TestEnv::Messages().answers.push_back(Msg::IdNo);
        m_driver.AnswerFileDialog(path);
        QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
        EXPECT_FALSE(deadline.Expired());
        EXPECT_TRUE(m_driver.AllAnswered());
        // The sheet posts the refresh to the page on show; deliver it.
        QCoreApplication::sendPostedEvents();
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
};

// An integer as parameter files hold it.
inline QByteArray HexValue(int value)
{
    return QByteArray("0x") + QByteArray::number(uint(value), 16).rightJustified(8, '0');
}

// The lines of a parameter file that set the accelerating table, the rest left to defaults.
inline QByteArray TableFile(int nbPoints, const std::vector<int>& values)
{
    QByteArray text;
    for (size_t i = 0; i < values.size(); ++i)
        text += "[Motor Properties\\Accelerating Ramp\\Table][Value" + QByteArray::number(qulonglong(i)) + "]["
            + HexValue(values[i]) + "]\r\n";
    text += "[Motor Properties\\Accelerating Ramp][Nb Points][" + HexValue(nbPoints) + "]\r\n";
    return text;
}
