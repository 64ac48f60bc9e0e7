#pragma once

#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "system/ui/SystemPropertiesPage.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A parameter write as the board decoded it.
struct BoardWrite {
    int index;
    int subIndex;
    int value;
    bool operator==(const BoardWrite&) const = default;
};

inline void PrintTo(const BoardWrite& write, std::ostream* os)
{
    *os << "(" << write.index << ", " << write.subIndex << ", " << write.value << ")";
}

// The state list as its view shows it: the header's sections, and the texts its model gives
// the view for the cells and the titles.
inline int Columns(const CStatesListCtrl& list)
{
    return list.header()->count();
}
inline int Rows(const CStatesListCtrl& list)
{
    return list.model()->rowCount();
}
inline QString Cell(const CStatesListCtrl& list, int row, int column)
{
    return list.model()->index(row, column).data().toString();
}
inline QString Title(const CStatesListCtrl& list, int column)
{
    return list.model()->headerData(column, Qt::Horizontal).toString();
}

// The sheet of the test's own parameter set on COM1, which leads to a simulated board over a
// real pseudo-terminal, from the defaults, with the System Properties tab picked as a user
// picks it.
class SystemPageTest : public ::testing::Test {
protected:
    // Link frame types the tests look for.
    static constexpr uint8_t kStop = 0x00;
    static constexpr uint8_t kStart = 0x10;
    static constexpr uint8_t kModes = 0x20;
    static constexpr uint8_t kStartup = 0x60;
    static constexpr uint8_t kParameterWrite = 0xC0;

    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            PointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointPort(1, m_board.DevicePath());
        // A fresh set holds no file name, board status or control value; the defaults are an
        // empty parameter file's.
        m_set.LoadContent(QByteArray());
        m_set.m_nComPort = 1;
        m_set.m_strHexFolder = Folder(QStringLiteral("hex"));
        m_set.m_bModified = false;
    }

    void TearDown() override
    {
        // The sheet closes as the user closes it; no save question stays open.
        if (m_sheet) {
            m_set.m_bModified = false;
            m_sheet->reject();
            m_sheet.reset();
        }
    }

    static void PointPort(int n, const QString& device)
    {
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
    }

    // A fresh folder of the test's working folder.
    static QString Folder(const QString& name)
    {
        QDir work(TestEnv::WorkDir());
        QDir(work.filePath(name)).removeRecursively();
        work.mkpath(name);
        return work.filePath(name);
    }

    CBLDCSystemPropertiesPage& ShowSystemPage()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        WaitForFrame(kStartup);
        QTabBar* bar = m_sheet->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        EXPECT_EQ(m_sheet->Tabs()->currentWidget(), m_sheet->m_pSystemPage);
        return *m_sheet->m_pSystemPage;
    }

    static void Click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Waits until the board has decoded a frame of this type; returns its data.
    std::vector<uint8_t> WaitForFrame(uint8_t type)
    {
        std::vector<uint8_t> data;
        const bool seen = WaitFor([&] {
            for (const CBoardFrame& frame : m_board.Frames())
                if (frame.type == type) {
                    data = frame.data;
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(seen) << "no frame of type " << int(type);
        return data;
    }

    using Write = BoardWrite;
    // The parameter writes among the frames the board decoded.
    std::vector<Write> Writes() const
    {
        std::vector<Write> writes;
        for (const CBoardFrame& frame : m_board.Frames())
            if (frame.type == kParameterWrite && frame.data.size() == 5)
                writes.push_back({frame.data[0], frame.data[1] << 8 | frame.data[2], frame.data[3] << 8 | frame.data[4]});
        return writes;
    }
    std::vector<Write> WritesOf(int index) const
    {
        std::vector<Write> found;
        for (const Write& write : Writes())
            if (write.index == index)
                found.push_back(write);
        return found;
    }

    // Clicks Start and waits until the board has the start frame.
    void StartAndWait()
    {
        m_board.ClearReceived();
        QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
        WaitForFrame(kStart);
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
};

