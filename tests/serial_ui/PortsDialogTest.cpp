#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "serial/SimulatedBoards.h"
#include "serial/ui/PortsDialog.h"

#include "app/GuiDriver.h"
#include "support/FedDevices.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

QString portKey(int n)
{
    return Profile::GetString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n));
}

void pointPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

QStringList column(const QTableWidget* table, int col)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << (table->item(row, col) ? table->item(row, col)->text() : QString());
    return cells;
}

class PortsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            pointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
    }

    CBLDCParameters m_set; // outlives the sheets that edit it
    CFedDevices m_fed;
    CGuiDriver m_driver;
};

bool hasFrame(const CSimBoard& board, uint8_t type)
{
    for (const CBoardFrame& frame : board.Frames())
        if (frame.type == type)
            return true;
    return false;
}

} // namespace

TEST_F(PortsDialogTest, ListsTheBoardsAssignsOneAndTheNextStartGoesThere)
{
    CSimBoard first;
    ASSERT_TRUE(first.Open());
    CSimBoard second;
    ASSERT_TRUE(second.Open());
    m_fed.Add(first.DevicePath(), QStringLiteral("Simulated T452")).manufacturer = QStringLiteral("Torquell");

    CBLDCSheet sheet(m_set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    CBLDCMainPage& page = *sheet.m_pMainPage;
    // COM1 leads nowhere: the list and the error say so.
    EXPECT_EQ(page.m_portList->itemText(0), QStringLiteral("COM1 (/nonexistent/ttyCOM1 missing)"));
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(
        QStringLiteral("Cannot open COM1 (/nonexistent/ttyCOM1): the device is not there (unplugged?).\nSerial devices present: %1 (Simulated T452).")
            .arg(first.DevicePath())))
        << TestEnv::Messages().messages[0].text.toStdString();
    TestEnv::Messages().Clear();

    ASSERT_NE(page.m_linkIndicator->m_portsButton, nullptr);
    EXPECT_EQ(page.m_linkIndicator->m_portsButton->text(), QStringLiteral("Ports..."));
    bool checked = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<CPortsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTableWidget* table = dialog->DeviceTable();
        EXPECT_EQ(column(table, 0), QStringList{first.DevicePath()});
        EXPECT_EQ(column(table, 1), QStringList{QStringLiteral("Simulated T452")});
        EXPECT_EQ(column(table, 2), QStringList{QStringLiteral("Torquell")});
        EXPECT_EQ(column(table, 3), QStringList{QStringLiteral("SN1")});
        EXPECT_EQ(column(table, 4), QStringList{QStringLiteral("067b:2303")});
        EXPECT_EQ(dialog->Assignment(1)->currentText(), QStringLiteral("/nonexistent/ttyCOM1"));
        EXPECT_EQ(dialog->AssignmentState(1)->text(), QStringLiteral("missing"));

        // A second board is plugged in while the dialog is open.
        m_fed.Add(second.DevicePath(), QStringLiteral("Simulated T452 #2"));
        ASSERT_TRUE(WaitFor([&] { return table->rowCount() == 2; }, 3 * CPortsDialog::kRefreshMs));
        QStringList devices{first.DevicePath(), second.DevicePath()};
        devices.sort();
        EXPECT_EQ(column(table, 0), devices);

        // Assigned to COM1 by picking it from the list.
        QComboBox* com1 = dialog->Assignment(1);
        const int index = com1->findText(second.DevicePath());
        ASSERT_GE(index, 0);
        com1->setCurrentIndex(index);
        EXPECT_EQ(dialog->AssignmentState(1)->text(), QStringLiteral("present"));
        EXPECT_TRUE(column(table, 5).contains(QStringLiteral("COM1")));
        QTest::qWait(50);
        SaveScreenshot(dialog, QStringLiteral("ports-dialog.png"));
        checked = true;
        dialog->accept();
    });
    QTest::mouseClick(page.m_linkIndicator->m_portsButton, Qt::LeftButton);
    ASSERT_TRUE(checked);

    EXPECT_EQ(portKey(1), second.DevicePath());
    EXPECT_EQ(portKey(2), QStringLiteral("/nonexistent/ttyCOM2")); // untouched
    EXPECT_EQ(page.m_portList->itemText(0), QStringLiteral("COM1 (%1)").arg(second.DevicePath().mid(5)));
    EXPECT_TRUE(page.m_comm.GetPortOpen());
    EXPECT_EQ(m_set.m_nComPort, 1); // parameter files keep naming COM1

    QTest::mouseClick(sheet.m_pStartButton, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return hasFrame(second, 0x10); }, 10000));
    EXPECT_FALSE(hasFrame(first, 0x10));
    for (const RecordedMessage& message : TestEnv::Messages().messages)
        ADD_FAILURE() << message.text.toStdString();
}

TEST_F(PortsDialogTest, CancelKeepsTheProfileAndEmptyMeansTheDefault)
{
    CPortsDialog dialog;
    dialog.Assignment(2)->setCurrentText(QStringLiteral("/dev/ttyUSB3"));
    dialog.reject();
    EXPECT_EQ(portKey(2), QStringLiteral("/nonexistent/ttyCOM2"));

    CPortsDialog again;
    EXPECT_EQ(again.Assignment(2)->currentText(), QStringLiteral("/nonexistent/ttyCOM2"));
    again.Assignment(2)->setCurrentText(QString());
    EXPECT_EQ(again.AssignmentState(2)->text().startsWith(QStringLiteral("default")), QFile::exists(QStringLiteral("/dev/ttyS1")));
    again.accept();
    EXPECT_EQ(portKey(2), QString());
    EXPECT_EQ(Paths::ResolveComPort(2), QStringLiteral("/dev/ttyS1"));
}

TEST_F(PortsDialogTest, ThePortListFollowsDevicesThatComeAndGo)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    pointPort(1, board.DevicePath());
    // An adapter's node of our own, which goes when it is unplugged (a pty's number may be
    // taken again at once by another program).
    const QString adapter = WorkPath(QStringLiteral("ttyUSB0"));
    QFile::remove(adapter);
    ASSERT_TRUE(QFile::link(board.DevicePath(), adapter));
    pointPort(2, adapter);
    CBLDCSheet sheet(m_set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    CBLDCMainPage& page = *sheet.m_pMainPage;
    const QString shortName = board.DevicePath().mid(5);
    EXPECT_EQ(page.m_portList->currentText(), QStringLiteral("COM1 (%1)").arg(shortName));
    EXPECT_EQ(page.m_portList->itemText(1), QStringLiteral("COM2 (%1)").arg(adapter));
    EXPECT_EQ(page.m_portList->itemText(3), QStringLiteral("COM4 (/nonexistent/ttyCOM4 missing)"));
    // The list is wide enough for what it shows.
    EXPECT_LE(page.m_portList->fontMetrics().horizontalAdvance(page.m_portList->currentText()) + 24, page.m_portList->width());

    QFile::remove(adapter); // unplugged
    EXPECT_TRUE(WaitFor([&] { return page.m_portList->itemText(1) == QStringLiteral("COM2 (%1 missing)").arg(adapter); }, 3000));
}

TEST_F(PortsDialogTest, ARunningSimulatedBoardIsListedAsSuchAndAStaleOneIsNot)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    CSimBoard gone; // its announcement outlived a board that was killed
    ASSERT_TRUE(gone.Open());
    const SimulatedBoards::CAnnouncement announcement(board.DevicePath(), QCoreApplication::applicationPid());
    ASSERT_FALSE(announcement.Path().isEmpty()) << announcement.Error().toStdString();
    EXPECT_TRUE(announcement.Path().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/torquell/")));
    {
        QFile stale(QDir(SimulatedBoards::Folder()).filePath(QStringLiteral("boardsim-2147483646")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(gone.DevicePath().toLocal8Bit() + '\n');
    }

    CBLDCSheet sheet(m_set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    CBLDCMainPage& page = *sheet.m_pMainPage;
    TestEnv::Messages().Clear();
    bool checked = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<CPortsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTableWidget* table = dialog->DeviceTable();
        EXPECT_EQ(column(table, 0), QStringList{board.DevicePath()});
        EXPECT_EQ(column(table, 1), QStringList{QStringLiteral("simulated board")});
        // Offered for every COM port, nobody typing its path.
        QComboBox* com1 = dialog->Assignment(1);
        const int index = com1->findText(board.DevicePath());
        ASSERT_GE(index, 0);
        com1->setCurrentIndex(index);
        EXPECT_EQ(dialog->AssignmentState(1)->text(), QStringLiteral("present"));
        EXPECT_FALSE(dialog->SharedWarning()->isVisible());
        QTest::qWait(50);
        SaveScreenshot(dialog, QStringLiteral("ports-simulated-board.png"));
        checked = true;
        dialog->accept();
    });
    QTest::mouseClick(page.m_linkIndicator->m_portsButton, Qt::LeftButton);
    ASSERT_TRUE(checked);
    EXPECT_EQ(portKey(1), board.DevicePath());
    EXPECT_TRUE(page.m_comm.GetPortOpen());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(PortsDialogTest, TwoComPortsOnOneDeviceAreWarnedAbout)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    m_fed.Add(board.DevicePath());
    // A link to the device is the same device.
    const QString link = WorkPath(QStringLiteral("ttyBoard"));
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(board.DevicePath(), link));
    pointPort(1, board.DevicePath());

    CPortsDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.SharedWarning()->isVisible());
    dialog.Assignment(3)->setCurrentText(link);
    ASSERT_TRUE(dialog.SharedWarning()->isVisible());
    EXPECT_EQ(dialog.SharedWarning()->text(),
              QStringLiteral("Warning: COM1 and COM3 open the same device, %1.").arg(board.DevicePath()));
    dialog.Assignment(2)->setCurrentText(board.DevicePath());
    EXPECT_EQ(dialog.SharedWarning()->text(),
              QStringLiteral("Warning: COM1, COM2 and COM3 open the same device, %1.").arg(board.DevicePath()));
    QTest::qWait(50);
    SaveScreenshot(&dialog, QStringLiteral("ports-shared-device.png"));
    dialog.Assignment(2)->setCurrentText(QString());
    dialog.Assignment(3)->setCurrentText(QString());
    EXPECT_FALSE(dialog.SharedWarning()->isVisible());
    // A warning, not a refusal: the choice is the user's.
    dialog.Assignment(2)->setCurrentText(board.DevicePath());
    dialog.accept();
    EXPECT_EQ(portKey(2), board.DevicePath());
}

// An adapter with a stable name: the dialog shows it with the adapter's vendor, product and
// serial number, offers it for COM1 and stores it; plugged in again on another tty, COM1
// follows it and Start goes there.
TEST_F(PortsDialogTest, ChoosingAnAdapterStoresItsStableNameAndTheComPortFollowsIt)
{
    CSimBoard board;
    board.SetStablePath(TestEnv::WorkDir() + QStringLiteral("/usb-Bench_Adapter_A1-if00-port0"));
    ASSERT_TRUE(board.Open());
    m_fed.AddAdapter(board.DevicePath(), board.StablePath());

    CBLDCSheet sheet(m_set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    CBLDCMainPage& page = *sheet.m_pMainPage;
    TestEnv::Messages().Clear(); // COM1 led nowhere at first
    bool checked = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<CPortsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTableWidget* table = dialog->DeviceTable();
        ASSERT_EQ(table->rowCount(), 1);
        QStringList cells;
        for (int c = 0; c < CPortsDialog::kColumns; ++c)
            cells << table->item(0, c)->text();
        EXPECT_EQ(cells, (QStringList{board.DevicePath(), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                                      QStringLiteral("A1B2C3"), QStringLiteral("0403:6001"), QString(), board.StablePath()}));
        // Offered by its stable name.
        QComboBox* com1 = dialog->Assignment(1);
        ASSERT_EQ(com1->findText(board.DevicePath()), -1);
        const int index = com1->findText(board.StablePath());
        ASSERT_GE(index, 0);
        com1->setCurrentIndex(index);
        EXPECT_EQ(dialog->AssignmentState(1)->text(), QStringLiteral("present"));
        EXPECT_EQ(column(table, 5), QStringList{QStringLiteral("COM1")});
        QTest::qWait(50);
        SaveScreenshot(dialog, QStringLiteral("ports-dialog-stable-name.png"));
        checked = true;
        dialog->accept();
    });
    QTest::mouseClick(page.m_linkIndicator->m_portsButton, Qt::LeftButton);
    ASSERT_TRUE(checked);
    EXPECT_EQ(portKey(1), board.StablePath());
    ASSERT_TRUE(page.m_comm.GetPortOpen());

    // Unplugged; another adapter takes its tty; plugged in again on a new one.
    board.Close();
    ASSERT_TRUE(WaitFor([&] { return page.m_health.Current() == CLinkHealth::Reconnecting; }));
    std::list<CSimBoard> others;
    ASSERT_TRUE(PlugInOnAnotherTty(board, others));
    m_fed.devices[0].device = board.DevicePath();
    EXPECT_EQ(portKey(1), board.StablePath()); // nothing to set again
    // The link finds it again on its own, and Start reaches it, not the other adapter.
    ASSERT_TRUE(WaitFor([&] { return page.m_comm.GetPortOpen(); }, 5000));
    TestEnv::Messages().Clear();
    QTest::mouseClick(sheet.m_pStartButton, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return hasFrame(board, 0x10); }, 10000));
    for (const CSimBoard& other : others)
        EXPECT_FALSE(hasFrame(other, 0x10));
    for (const RecordedMessage& message : TestEnv::Messages().messages)
        ADD_FAILURE() << message.text.toStdString();
    QTest::mouseClick(sheet.m_pResetButton, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return hasFrame(board, 0x00); }));
}
