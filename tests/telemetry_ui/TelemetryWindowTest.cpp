#include "telemetry_ui/TelemetryWindowSupport.h"

// After a Start the plot runs in seconds since it, its last speed is the one the Main page
// shows, and the status bands come in the order the board sent them.
TEST_F(TelemetryLiveTest, AfterAStartThePlotRunsInSecondsAndFollowsTheMainPage)
{
    CTelemetryWindow& window = *m_sheet->Telemetry();
    QTest::mouseClick(m_sheet->TelemetryButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    EXPECT_EQ(window.Plot()->xAxis->label(), QStringLiteral("time since Start (s)"));
    EXPECT_EQ(window.Plot()->yAxis->label(), QStringLiteral("speed (rpm)"));
    EXPECT_EQ(window.Plot()->yAxis2->label(), QStringLiteral("duty cycle (%)"));

    CBLDCMainPage& page = *m_sheet->m_pMainPage;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return window.Live().Speed().size() >= 5; }, 10000));
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }, 5000));
    const double elapsed = double(sinceStart.elapsed()) / 1000;
    ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == BoardSent().size(); }));
    window.Refresh();

    QCPGraph* speed = window.LiveSpeedGraph();
    ASSERT_FALSE(speed->data()->isEmpty());
    // Seconds since the Start: the first speed after it, the last before now.
    EXPECT_GT(firstKey(speed), 0.0);
    EXPECT_LT(lastKey(speed), elapsed);
    EXPECT_GT(lastKey(speed), 0.2) << "seconds, not milliseconds";
    EXPECT_EQ(QString::asprintf("%.2f", (speed->data()->constEnd() - 1)->value), QString::asprintf("%.2f", double(page.m_speed)));
    EXPECT_FALSE(window.LiveDutyGraph()->data()->isEmpty());

    const QStringList markers = window.StatusMarkers();
    EXPECT_EQ(markers, labelsOfStatusFrames(BoardSent()));
    ASSERT_GE(markers.size(), 4);
    EXPECT_EQ(markers.mid(markers.size() - 4),
              (QStringList{QStringLiteral("Positioning"), QStringLiteral("Accelerating"), QStringLiteral("Locked"),
                           QStringLiteral("Stopped, User Stop")}));

    // The cursor reads the values at a time.
    const double at = lastKey(speed);
    window.SetCursor(at);
    EXPECT_TRUE(window.m_readout->text().contains(QStringLiteral("live: %1 rpm").arg(double(page.m_speed), 0, 'f', 1)))
        << window.m_readout->text().toStdString();
    window.Plot()->replot();
    SaveScreenshot(&window, QStringLiteral("telemetry-live.png"));
}

// The key and the link monitor's button open it; the key from the window puts it away; the
// sheet's button sits in the free corner beside "Folders...", clear of every other control.
TEST_F(TelemetryLiveTest, TheKeyTheSheetAndTheMonitorOpenIt)
{
    CTelemetryWindow& window = *m_sheet->Telemetry();
    EXPECT_FALSE(window.isVisible());
    const QRect button = m_sheet->TelemetryButton()->geometry();
    for (QWidget* other : m_sheet->TelemetryButton()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != m_sheet->TelemetryButton() && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(button)) << other->objectName().toStdString();
        }
    m_sheet->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return m_sheet->isActiveWindow(); }));
    QTest::keyClick(m_sheet.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }));
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));

    m_sheet->OnLinkMonitor();
    QTest::mouseClick(m_sheet->LinkMonitor()->m_telemetryButton, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return window.isVisible(); }));
}

// A replay as fast as it goes spans the run's recorded time on the axis, not the second it
// took; the bar shows where it is, and seeking back plays it again up to there.
TEST(TelemetryReplay, AReplayAtMaxSpansItsRecordedDuration)
{
    SyntheticRun made; // 10 s, Start at 0.5 s
    const QString path = WorkPath(QStringLiteral("ten.tqrun"));
    ASSERT_TRUE(made.WriteTo(path));
    TestEnv::PointComPortsNowhere();
    CBLDCParameters set;
    RunFile run;
    QString error;
    ASSERT_TRUE(CReplaySession::LoadRun(path, set, run, &error)) << error.toStdString();
    CBLDCSheet sheet(set);
    CReplaySession session(sheet, std::move(run), path, 0);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_FALSE(session.Banner()->geometry().intersects(sheet.TelemetryButton()->geometry()));
    CTelemetryWindow& window = *sheet.Telemetry();
    QSignalSpy finished(&session.Replayer(), &CRunReplayer::Finished);
    QElapsedTimer wall;
    wall.start();
    session.Start();
    ASSERT_TRUE(finished.wait(20000));
    const double took = double(wall.elapsed()) / 1000;
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    window.Refresh();
    EXPECT_TRUE(window.m_replayBar->isVisible());

    QCPGraph* speed = window.LiveSpeedGraph();
    const double span = lastKey(speed) - firstKey(speed);
    EXPECT_NEAR(firstKey(speed), 2.0 - 0.5 + 0.1, 1e-6);
    EXPECT_NEAR(lastKey(speed), 9.9 - 0.5, 0.01);
    EXPECT_GT(span, 7.5);
    if (took < span / 2) {
        EXPECT_GT(span, took * 2) << "the run's time, not the wall's";
    }
    EXPECT_EQ(window.m_positionLabel->text(), QStringLiteral("10.0 s / 10.0 s"));
    EXPECT_EQ(window.m_positionSlider->value(), window.m_positionSlider->maximum());
    window.Plot()->replot();
    SaveScreenshot(&window, QStringLiteral("telemetry-replay.png"));

    // Back to 3 s: played again from its beginning up to there, and held there while paused.
    session.SetPlaying(false);
    window.m_positionSlider->setValue(window.m_positionSlider->maximum() * 3 / 10);
    emit window.m_positionSlider->sliderReleased();
    EXPECT_NEAR(session.PositionSeconds(), 3.0, 0.1);
    EXPECT_FALSE(session.Playing());
    EXPECT_LE(lastKey(speed), 3.0 - 0.5 + 0.01);
    EXPECT_GT(lastKey(speed), 2.0);
    // And on to its end at its pace again.
    session.SetPlaying(true);
    ASSERT_TRUE(WaitFor([&] { return session.Replayer().AtEnd(); }, 20000));
    window.Refresh();
    EXPECT_NEAR(lastKey(speed), 9.9 - 0.5, 0.01);
    set.m_bModified = false;
}
