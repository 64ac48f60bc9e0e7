#pragma once

// The fixture of the link monitor's tests and its helpers.

#include "app/BLDCSheet.h"
#include "app/ReplaySession.h"
#include "boardsim/SimBoard.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "platform/ui/WindowMessages.h"
#include "plots/SpeedChartExport.h"
#include "protocol/LinkFramer.h"
#include "record/FrameText.h"
#include "record/RunReplayer.h"
#include "record/ui/DebugPage.h"
#include "record/ui/FrameListModel.h"
#include "record/ui/LinkMonitorWindow.h"
#include "res/Resource.h"
#include "support/LinkTestSupport.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"
#include "support/ui/MenuAnswer.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <mutex>

inline void pointPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The sheet of the test's own parameter set on COM1, which leads to a simulated board over a
// real pseudo-terminal; the test keeps every byte the board sends.
class LinkMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            pointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        m_board.m_onSend = [this](const std::vector<uint8_t>& sent) {
            const std::lock_guard lock(m_mutex);
            m_sent.append(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size()));
        };
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        pointPort(1, m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
    }

    void TearDown() override
    {
        // No running motor to ask about when the sheet goes.
        m_set.m_nMotorStatus = 0;
    }

    CBLDCMainPage& ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        CBLDCMainPage& page = *m_sheet->m_pMainPage;
        // The board answers the start-up message with its status.
        EXPECT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }));
        return page;
    }

    CLinkMonitorWindow& Monitor() const { return *m_sheet->LinkMonitor(); }

    QByteArray BoardSent()
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

    // Once the link has taken every byte the board sent so far.
    bool LinkCaughtUp()
    {
        return WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == BoardSent().size(); });
    }

    bool BoardHasFrame(uint8_t type) const
    {
        for (const CBoardFrame& frame : m_board.Frames())
            if (frame.type == type)
                return true;
        return false;
    }

    // Start, the motor locks, the Hall-sensor record reaches the Motor Properties page, Reset.
    void RecordedRun(const std::function<void()>& whileLocked = {})
    {
        CBLDCMainPage& page = *m_sheet->m_pMainPage;
        QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked(); }, 20000));
        ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMotorPage->m_speedCurves.size() == 2; }, 20000));
        if (whileLocked)
            whileLocked();
        QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }, 5000));
        ASSERT_TRUE(LinkCaughtUp());
    }

    static QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // The frames the list shows, in order.
    std::vector<LinkFrame> Rows() const
    {
        Monitor().Refresh();
        std::vector<LinkFrame> rows;
        for (int row = 0; row < Monitor().Model()->rowCount(); ++row)
            if (const LinkFrame* frame = Monitor().Model()->Frame(row))
                rows.push_back(*frame);
        return rows;
    }

    std::mutex m_mutex;
    QByteArray m_sent; // every byte the board sent, in order
    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
};
