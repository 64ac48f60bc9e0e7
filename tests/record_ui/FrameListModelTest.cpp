#include "params/BLDCParameters.h"
#include "record/FrameLog.h"
#include "record/FrameText.h"
#include "record/ui/FrameListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QStringList meanings(const CFrameListModel& model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row, CFrameListModel::MeaningColumn)).toString();
    return shown;
}

void addStatus(CFrameLog& log, int state, qint64 us)
{
    QByteArray frame = QByteArray::fromHex("ff0200");
    frame.append(char(state));
    log.Add(LinkDirection::Received, frame, us);
}

} // namespace

// The list follows the log in one step per refresh, keeps the newest the log keeps, shows only
// the kinds asked for, and holds still while paused.
TEST(FrameListModel, FollowsTheLogInStepsAndKeepsWhatTheLogKeeps)
{
    CBLDCParameters set;
    set.LoadContent(QByteArray());
    CFrameLog log(set, 4);
    CFrameListModel model(log);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    addStatus(log, 0, 10);
    addStatus(log, 1, 20);
    log.Add(LinkDirection::Sent, QByteArray::fromHex("ff00ff10"), 30);
    EXPECT_EQ(model.rowCount(), 0) << "nothing before a refresh";
    model.Refresh();
    EXPECT_EQ(inserted.count(), 1) << "one insertion however many came";
    EXPECT_EQ(meanings(model), (QStringList{QStringLiteral("Status: Stopped, User Stop"), QStringLiteral("Status: Stopped, Hardware Stop"),
                                            QStringLiteral("Stop"), QStringLiteral("Start")}));
    EXPECT_EQ(model.data(model.index(2, CFrameListModel::DirectionColumn)).toString(), QStringLiteral("tx"));
    EXPECT_EQ(model.data(model.index(0, CFrameListModel::TimeColumn)).toString(), QStringLiteral("0.000"));
    EXPECT_EQ(model.data(model.index(0, CFrameListModel::BytesColumn)).toString(), QStringLiteral("ff 02 00 00"));

    // The log keeps four: the oldest rows go.
    addStatus(log, 3, 40);
    addStatus(log, 0, 50);
    model.Refresh();
    EXPECT_EQ(meanings(model), (QStringList{QStringLiteral("Stop"), QStringLiteral("Start"), QStringLiteral("Status: Stopped, TimeOut"),
                                            QStringLiteral("Status: Stopped, User Stop")}));

    // Only what the tool sent.
    model.SetFilter(1u << int(FrameKind::Command));
    EXPECT_EQ(meanings(model), (QStringList{QStringLiteral("Stop"), QStringLiteral("Start")}));
    addStatus(log, 1, 60); // and the log lets go of the stop
    model.Refresh();
    EXPECT_EQ(meanings(model), QStringList{QStringLiteral("Start")});
    model.SetFilter(CFrameListModel::kAllKinds);
    EXPECT_EQ(model.rowCount(), 4);

    // Paused, the rows stay as they are, even those the log lets go meanwhile.
    model.SetPaused(true);
    for (int i = 0; i < 3; ++i)
        log.Add(LinkDirection::Sent, QByteArray::fromHex("ff60"), 70 + i);
    model.Refresh();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.Frame(0), nullptr) << "dropped by the log";
    EXPECT_EQ(model.data(model.index(0, CFrameListModel::MeaningColumn)), QVariant());
    model.SetPaused(false);
    EXPECT_EQ(meanings(model), (QStringList{QStringLiteral("Status: Stopped, Hardware Stop"), QStringLiteral("Start-up"),
                                            QStringLiteral("Start-up"), QStringLiteral("Start-up")}));

    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(log.Begin(), log.End());
    addStatus(log, 0, 80);
    model.Refresh();
    EXPECT_EQ(model.rowCount(), 1);
}
