#include "motor_ui/MotorPageFixture.h"
#include "support/ui/MenuAnswer.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>

namespace {

// The pen colour of recorded runs; the PNG test counts pixels of exactly this colour.
const QColor kLightRed(255, 64, 64);

// Builds a record buffer with the short header only, so it takes at most seven values: the length
// shares a byte with the type and must stay below 15. {1000, 2000} becomes FF F4 03 E8 07 D0.
QByteArray stepTimes(std::initializer_list<int> values)
{
    QByteArray frame;
    frame.append(char(0xFF));
    frame.append(char(0xF0 | (values.size() * 2)));
    for (int v : values) {
        frame.append(char(v >> 8));
        frame.append(char(v & 0xFF));
    }
    return frame;
}

// A right click on the speed plot, through the window as the platform delivers it.
void rightClickPlot(CBLDCSheet& sheet, CBLDCMotorPropertiesPage& page)
{
    // The click goes to the window, so the point is given in the sheet's coordinates. Qt derives a
    // context menu event from a click on a window, but not from one sent straight to a widget.
    const QPoint at = page.m_plotSpeed.mapTo(&sheet, page.m_plotSpeed.rect().center());
    QTest::mouseClick(sheet.windowHandle(), Qt::RightButton, {}, at);
}

// Drops the empty piece after the last line end and strips the CR, but keeps empty cells:
// "0.5,100.25,," gives four cells, the last two empty. Quoted cells are not handled.
std::vector<QList<QByteArray>> csvRows(const QByteArray& text)
{
    std::vector<QList<QByteArray>> rows;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            rows.push_back(line.chopped(line.endsWith('\r') ? 1 : 0).split(','));
    return rows;
}

} // namespace

TEST_F(MotorPageTest, RightClickOnTheSpeedPlotSavesTheCurvesAsCsvNamedAfterTheParameterFile)
{
    QDir(TestEnv::WorkDir()).mkpath(QStringLiteral("motors"));
    const QString file =
        WriteWorkFile(QStringLiteral("motors/bench-motor.parameters"), TableFile(3, {1000, 0, 2000}));
    m_set.Load(file);
    m_set.m_nBldcMode = 0;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    m_board.Inject(stepTimes({1000, 2000}));
    ASSERT_TRUE(WaitFor([&] { return page.m_speedCurves.size() == 2; }));

    // The working folder outlives the test when it is repeated.
    const QString expectedPath = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("motors/bench-motor.csv"));
    QFile::remove(expectedPath);
    CModalDeadline deadline;
    CMenuAnswer answer([&] { return page.ActiveExportMenu(); }, QStringLiteral("Save Curves as CSV..."));
    rightClickPlot(*m_sheet, page);
    ASSERT_TRUE(WaitFor([&] { return answer.DialogAnswered(); }));
    EXPECT_EQ(answer.suggested, expectedPath);
    EXPECT_EQ(answer.filters, QStringList{QStringLiteral("CSV Files (*.csv)")});

    // Two columns per curve, CR LF lines; a shorter curve leaves its cells empty.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(expectedPath); }));
    EXPECT_FALSE(deadline.Expired());
    const QByteArray text = ReadWorkFile(expectedPath);
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    const auto rows = csvRows(text);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (QList<QByteArray>{"table time (s)", "table speed (rpm)", "run 1 time (s)", "run 1 speed (rpm)"}));
    for (size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        ASSERT_EQ(rows[r].size(), 4);
        for (size_t c = 0; c < 2; ++c) {
            const std::vector<PlotPoint>& points = page.m_speedCurves[c]->m_points;
            if (r - 1 >= points.size()) {
                EXPECT_TRUE(rows[r][int(2 * c)].isEmpty());
                EXPECT_TRUE(rows[r][int(2 * c + 1)].isEmpty());
                continue;
            }
            // Every float comes back as it was.
            EXPECT_EQ(rows[r][int(2 * c)].toFloat(), points[r - 1].x);
            EXPECT_EQ(rows[r][int(2 * c + 1)].toFloat(), points[r - 1].y);
        }
    }
    EXPECT_EQ(rows[2][1], QByteArray("2929.6875"));
    EXPECT_EQ(rows[4][0], QByteArray("0.01024"));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(MotorPageTest, ExportButtonInFreeRoomSavesThePlotAsPng)
{
    m_set.m_nBldcMode = 0;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();

    // The button sits in the accelerating ramp's group, clear of every template control.
    QPushButton* button = page.m_exportButton;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Export..."));
    for (QWidget* other : page.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == button || !other->isVisible())
            continue;
        if (qobject_cast<QGroupBox*>(other) && other->geometry().contains(button->geometry()))
            continue;
        EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->metaObject()->className();
    }

    m_board.Inject(stepTimes({3000, 2500, 2100, 1800, 1600, 1500}));
    ASSERT_TRUE(WaitFor([&] { return page.m_speedCurves.size() == 2; }));
    // Without a parameter file the picture is named for what it shows, in the working folder.
    const QString expectedPath = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("speed.png"));
    QFile::remove(expectedPath);
    CModalDeadline deadline;
    CMenuAnswer answer([&] { return page.ActiveExportMenu(); }, QStringLiteral("Save Plot as PNG..."));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return answer.DialogAnswered(); }));
    EXPECT_EQ(answer.suggested, expectedPath);
    EXPECT_EQ(answer.filters, QStringList{QStringLiteral("PNG Images (*.png)")});

    ASSERT_TRUE(WaitFor([&] { return QFile::exists(expectedPath); }));
    EXPECT_FALSE(deadline.Expired());
    const QImage image(expectedPath);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), page.m_plotSpeed.size() * page.m_plotSpeed.devicePixelRatioF());
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y) == kLightRed;
    EXPECT_GT(red, 50);
    image.save(QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("motor-export-speed.png")));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(MotorPageTest, ExportThatIsCancelledWritesNothingAndOneThatFailsSaysSo)
{
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    QFile::remove(QDir(TestEnv::WorkDir()).filePath(QStringLiteral("speed.csv")));
    {
        SCOPED_TRACE("cancelled");
        CModalDeadline deadline;
        CMenuAnswer answer([&] { return page.ActiveExportMenu(); }, QStringLiteral("Save Curves as CSV..."), false);
        rightClickPlot(*m_sheet, page);
        ASSERT_TRUE(WaitFor([&] { return answer.DialogAnswered(); }));
        // The export has returned once the dialog was answered; deliver what it may have posted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(answer.suggested));
        EXPECT_TRUE(TestEnv::Messages().messages.empty());
    }
    {
        SCOPED_TRACE("menu closed without a choice");
        CModalDeadline deadline;
        CMenuAnswer answer([&] { return page.ActiveExportMenu(); }, QStringLiteral("no such entry"));
        rightClickPlot(*m_sheet, page);
        ASSERT_TRUE(WaitFor([&] { return answer.MenuAnswered() && !page.ActiveExportMenu(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.DialogAnswered());
    }
    const QString folder = QStringLiteral("/nonexistent-torquell-folder/");
    const struct {
        const char* what;
        QString path;
        std::function<bool(const QString&)> save;
    } rows[] = {
        {"table", folder + QStringLiteral("curves.csv"), [&](const QString& path) { return page.SaveCurvesCsv(path); }},
        {"picture", folder + QStringLiteral("speed.png"), [&](const QString& path) { return page.SavePlotImage(path); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestEnv::Messages().Clear();
        EXPECT_FALSE(row.save(row.path));
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_EQ(TestEnv::Messages().messages[0].text, QStringLiteral("Cannot open %1 file for writing !").arg(row.path));
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
    }
}
