#pragma once

// The fixtures of the telemetry window's tests: a sheet on a simulated board for the live plot,
// a window on a link of its own for recorded runs, and readers of what the plot holds.

#include "app/BLDCSheet.h"
#include "app/ReplaySession.h"
#include "boardsim/SimBoard.h"
#include "link/BoardLink.h"
#include "link/LinkTraceSink.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "protocol/LinkFramer.h"
#include "record/RunReplayer.h"
#include "record/ui/LinkMonitorWindow.h"
#include "telemetry/ui/TelemetryWindow.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"
#include "telemetry/SyntheticRun.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <mutex>

inline QStringList labelsOfStatusFrames(const QByteArray& sent)
{
    // The board's status reports in the order it sent them, a repeat being no change.
    CLinkFramer framer;
    QStringList out;
    int last = -1;
    for (char c : sent) {
        if (!framer.Push(uint8_t(c)) || framer.Type() != 0x00 || framer.Length() < 2)
            continue;
        const int code = framer.At(0) << 8 | framer.At(1);
        if (code != last)
            out << CTelemetryTrace::StatusLabel(framer.At(0), framer.At(1));
        last = code;
    }
    return out;
}

inline double firstKey(QCPGraph* graph)
{
    return graph->data()->isEmpty() ? NAN : graph->data()->constBegin()->key;
}

inline double lastKey(QCPGraph* graph)
{
    return graph->data()->isEmpty() ? NAN : (graph->data()->constEnd() - 1)->key;
}

// The sheet of the test's own set on COM1, a simulated board over a real pseudo-terminal.
class TelemetryLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        m_board.m_onSend = [this](const std::vector<uint8_t>& sent) {
            const std::lock_guard lock(m_mutex);
            m_sent.append(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size()));
        };
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMainPage->m_userStop->isChecked(); }));
    }

    void TearDown() override
    {
        m_sheet.reset();
        m_set.m_nMotorStatus = 0;
    }

    QByteArray BoardSent()
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

    std::mutex m_mutex;
    QByteArray m_sent;
    CBLDCParameters m_set;
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
};

// A window on a link of its own that opens no port: for recorded runs only.
struct OfflineWindow {
    OfflineWindow()
        : link(set)
    {
        set.Load(QString());
        link.Listen(nullptr);
        window = std::make_unique<CTelemetryWindow>(link, set);
        window->resize(900, 520);
        window->show();
    }
    ~OfflineWindow() { set.m_bModified = false; }
    CBLDCParameters set;
    CBoardLink link;
    std::unique_ptr<CTelemetryWindow> window;
};
