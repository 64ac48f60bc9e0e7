#include "app/LinkMonitorSupport.h"

// A run recorded in the monitor, played into a new window: the status boxes, the recorded curve
// and the monitor follow as they did live, a banner says it is a replay, and nothing is sent.
TEST_F(LinkMonitorTest, ARunRecordedInTheMonitorReplaysIntoTheWindowAndSendsNothing)
{
    m_set.m_nBldcMode = 0;
    m_set.m_bRecordMode = true;
    ShowSheet();
    m_sheet->OnLinkMonitor();
    const QString path = WorkPath(QStringLiteral("bench.tqrun"));
    ASSERT_TRUE(Monitor().StartRecording(path));
    EXPECT_TRUE(Monitor().Recording());
    RecordedRun();
    Monitor().StopRecording();
    Monitor().Refresh();
    const QStringList live = Lines(Monitor().ListText());
    const std::vector<uint16_t> liveCurve = m_set.m_acceleratingRamp.m_recordings.back();
    m_sheet.reset();

    CBLDCParameters set;
    RunFile run;
    QString error;
    ASSERT_TRUE(CReplaySession::LoadRun(path, set, run, &error)) << error.toStdString();
    EXPECT_EQ(set.m_nBldcMode, 0) << "the settings the run was recorded with";
    EXPECT_TRUE(set.m_strFileName.isEmpty());
    m_board.ClearReceived();
    CBLDCSheet sheet(set);
    CReplaySession session(sheet, std::move(run), path, 2);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(session.Banner()->isVisible());
    EXPECT_FALSE(session.Banner()->geometry().intersects(sheet.FoldersButton()->geometry())) << "Folders... stays in reach";
    EXPECT_FALSE(session.Banner()->geometry().intersects(sheet.OkButton()->geometry()));
    EXPECT_EQ(session.BannerText(), QStringLiteral("Replay of bench.tqrun, 2 times as fast: nothing is sent to the board."));

    // On the way, to look at; then to its end.
    CRunReplayer& replayer = session.Replayer();
    QSignalSpy finished(&replayer, &CRunReplayer::Finished);
    session.Start();
    CBLDCMainPage& page = *sheet.m_pMainPage;
    CLinkMonitorWindow& monitor = *sheet.LinkMonitor();
    ASSERT_TRUE(WaitFor([&] { return m_set.m_nMotorStatus == 0 && set.m_nMotorStatus == 1 && page.m_speedPlot.Samples().front().fSpeed > 100; }, 10000));
    EXPECT_TRUE(monitor.isVisible());
    monitor.Refresh();
    SaveScreenshot(&sheet, QStringLiteral("sheet-replay.png"));
    SaveScreenshot(&monitor, QStringLiteral("monitor-replay.png"));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));

    EXPECT_TRUE(page.m_userStop->isChecked());
    EXPECT_FALSE(page.m_locked->isChecked());
    ASSERT_EQ(sheet.m_pMotorPage->m_speedCurves.size(), 2u);
    EXPECT_EQ(set.m_acceleratingRamp.m_recordings.back(), liveCurve);
    EXPECT_TRUE(monitor.m_banner->text().startsWith(QStringLiteral("Replay of bench.tqrun ended"))) << monitor.m_banner->text().toStdString();
    // The monitor shows the run as it showed live: the port's opening, then all that was recorded.
    monitor.Refresh();
    const QStringList replayed = Lines(monitor.ListText());
    ASSERT_GT(replayed.size(), 100);
    EXPECT_EQ(replayed.first(), live.first());
    EXPECT_EQ(replayed.mid(1), live.mid(live.size() - replayed.size() + 1));

    // Nothing reached the board: not the link's answers during the replay, nor a Start now.
    QTest::mouseClick(sheet.m_pStartButton, Qt::LeftButton);
    QTest::mouseClick(sheet.m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(FenceBoard(m_board));
    EXPECT_EQ(ToolFrames(m_board), QStringList());
    set.m_bModified = false;

    // Closing asks nothing about a motor, even where the run last said it turned: no board is
    // there.
    set.m_nMotorStatus = 1;
    TestEnv::Messages().Clear();
    sheet.close();
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_FALSE(sheet.isVisible());
}

// A run file cut short (a crash while recording) plays what it holds, and the banners say that
// it stopped there and why, instead of "ended".
TEST_F(LinkMonitorTest, AReplayOfARunCutShortSaysSoWhenItStops)
{
    const QString path = WorkPath(QStringLiteral("cut.tqrun"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("torquell-run 1\nopen -0.1 COM1 (/dev/ttyS0)\nrx 0.010 ff020102\nrx 0.020 ff1303e807\nrx 0.03");
    file.close();
    m_sheet.reset();

    CBLDCParameters set;
    RunFile run;
    QString error;
    ASSERT_TRUE(CReplaySession::LoadRun(path, set, run, &error)) << error.toStdString();
    CBLDCSheet sheet(set);
    CReplaySession session(sheet, std::move(run), path, 0);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QSignalSpy finished(&session.Replayer(), &CRunReplayer::Finished);
    session.Start();
    ASSERT_TRUE(finished.wait(10000));
    const QString text = QStringLiteral("Replay of cut.tqrun stopped, line 5: the bytes are not pairs of hex digits: "
                                        "nothing was sent to the board.");
    EXPECT_EQ(session.BannerText(), text);
    EXPECT_EQ(session.Banner()->toolTip(), text);
    EXPECT_EQ(sheet.LinkMonitor()->m_banner->text(), text);
    EXPECT_GT(sheet.m_pMainPage->m_speed, 0) << "what came before the cut was played";
    SaveScreenshot(&sheet, QStringLiteral("sheet-replay-cut-short.png"));
    set.m_bModified = false;
}

TEST_F(LinkMonitorTest, ARightClickOnTheSpeedChartSavesItAsPngAndItsHistoryAsCsv)
{
    CBLDCMainPage& page = ShowSheet();
    const QString parameters = WorkPath(QStringLiteral("bench-motor.parameters"));
    m_set.m_strFileName = parameters;
    m_board.Inject(bytes({0xFF, 0x02, 0x01, 0x02, 0xFF, 0x13, 0x03, 0xE8, 0x07}));
    ASSERT_TRUE(WaitFor([&] { return page.m_speed > 0; }));
    const size_t ticks = page.m_speedHistory.Size();
    ASSERT_TRUE(WaitFor([&] { return page.m_speedHistory.Size() >= ticks + 3; }));

    const auto rightClick = [&] {
        const QPoint at = page.m_speedPlot.mapTo(m_sheet.get(), page.m_speedPlot.rect().center());
        QTest::mouseClick(m_sheet->windowHandle(), Qt::RightButton, {}, at);
    };
    {
        CMenuAnswer answer([&] { return page.m_chartExport->ActiveMenu(); }, QStringLiteral("Save Speed History as CSV..."));
        rightClick();
        ASSERT_TRUE(WaitFor([&] { return answer.DialogAnswered(); }));
        EXPECT_EQ(answer.suggested, WorkPath(QStringLiteral("bench-motor-speed.csv")));
        EXPECT_EQ(answer.filters, QStringList{QStringLiteral("CSV Files (*.csv)")});
    }
    QFile csv(WorkPath(QStringLiteral("bench-motor-speed.csv")));
    ASSERT_TRUE(WaitFor([&] { return csv.exists(); }));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList rows = Lines(QString::fromUtf8(csv.readAll()).remove(QLatin1Char('\r')));
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral("time (s),speed (rpm),duty cycle (%),status"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("0.0,"))) << rows[1].toStdString();
    const QRegularExpression row(QStringLiteral("^\\d+\\.\\d,([-0-9.e]*|inf),[-0-9.e]*,(\"[^\"]*\"|[^,\"]*)$"));
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(row.match(rows[i]).hasMatch()) << rows[i].toStdString();
    EXPECT_TRUE(rows.last().contains(QStringLiteral(",2929.6875,,\"Running, Accelerating\""))) << rows.last().toStdString();

    {
        CMenuAnswer answer([&] { return page.m_chartExport->ActiveMenu(); }, QStringLiteral("Save Chart as PNG..."));
        rightClick();
        ASSERT_TRUE(WaitFor([&] { return answer.DialogAnswered(); }));
        EXPECT_EQ(answer.suggested, WorkPath(QStringLiteral("bench-motor-speed.png")));
    }
    const QString png = WorkPath(QStringLiteral("bench-motor-speed.png"));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(png); }));
    EXPECT_EQ(QImage(png).size(), page.m_speedPlot.size() * page.m_speedPlot.devicePixelRatio());
}
