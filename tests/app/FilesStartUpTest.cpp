#include "app/FilesSupport.h"

// At start-up the trace folder (here the working folder) is set right before the traces go
// there: a pair a killed Generate left split is completed, and a journal that is not the user's
// own (one naming a file elsewhere) is left alone. Both are told in boxes over the sheet.
TEST_F(FilesTest, StartUpCompletesAKilledReplaceAndLeavesAStrangeJournalAlone)
{
    const qint64 dead = EndedProcessId();
    const QDir work(TestEnv::WorkDir());
    const auto write = [&work](const QString& name, const QByteArray& bytes) {
        QFile file(work.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    // Killed between its renames: the header is new, the source waits beside its old one.
    const QString newSource = QStringLiteral(".BLDC_Params.c.tq%1-00000002.new").arg(dead);
    write(QStringLiteral("BLDC_Params.h"), "new header\n");
    write(QStringLiteral("BLDC_Params.c"), "old source\n");
    write(newSource, "new source\n");
    write(QStringLiteral(".torquell-replace.tq%1-00000003.journal").arg(dead),
          "torquell replace\nBLDC_Params.h\n.BLDC_Params.h.tq" + QByteArray::number(dead) + "-00000001.new\n\nBLDC_Params.c\n"
              + newSource.toLatin1() + "\n\nend\n");
    const QString decoy = InFolder(QStringLiteral("thesis.txt"));
    {
        QFile thesis(decoy);
        ASSERT_TRUE(thesis.open(QIODevice::WriteOnly));
        thesis.write("two years of work\n");
    }
    const QString strange = work.filePath(QStringLiteral(".torquell-replace.tq%1-00000004.journal").arg(dead));
    write(QFileInfo(strange).fileName(), "torquell replace\n" + QUrl::toPercentEncoding(decoy) + "\n.thesis.txt.tq"
                                             + QByteArray::number(dead) + "-00000005.new\n\nend\nundo\n");

    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    QStringList texts;
    bool overTheSheet = true;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CBLDCSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        const auto answer = [&, sheet](const char* screenshot) {
            return [&, sheet, screenshot](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                ASSERT_NE(message, nullptr);
                texts << message->text();
                overTheSheet = overTheSheet && sheet->isVisible();
                QTest::qWait(50);
                SaveScreenshot(message, QLatin1String(screenshot));
                message->accept();
            };
        };
        m_driver.AnswerModal(answer("startup-replace-completed.png"));
        m_driver.AnswerModal(answer("startup-journal-left-alone.png"));
        // Then the port of the set, which leads nowhere here.
        m_driver.AnswerModal([&, sheet](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            EXPECT_TRUE(message->text().startsWith(QStringLiteral("Cannot open COM1"))) << message->text().toStdString();
            message->accept();
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(CBLDCApp::Run(m_set), QDialog::Rejected);
    Msg::SetHandler(recorder);
    EXPECT_TRUE(m_driver.AllAnswered());
    EXPECT_TRUE(overTheSheet);
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("it has been completed: all hold their new content."))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("The replace journal %1 was left alone: it names a path (%2), not a file in its own folder. "
                                       "Nothing it names was changed.")
                            .arg(strange, decoy));
    EXPECT_EQ(readAll(work.filePath(QStringLiteral("BLDC_Params.c"))), QByteArray("new source\n"));
    EXPECT_EQ(readAll(decoy), QByteArray("two years of work\n"));
    EXPECT_TRUE(QFile::exists(strange));
    EXPECT_FALSE(QFile::exists(work.filePath(newSource)));
}

TEST_F(FilesTest, AMissingLastFileStartsFromTheDefaultsAndSaysSo)
{
    const QString moved = InFolder(QStringLiteral("moved-away.parameters"));
    Profile::WriteString(QString(), QStringLiteral("Last Filename"), moved);
    CBLDCParameters defaults;
    defaults.LoadContent(QByteArray());

    // The real box, as the user sees it over the sheet.
    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    QString boxText;
    bool generated = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CBLDCSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        m_driver.AnswerModal([&, sheet](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            boxText = message->text();
            QTest::qWait(50);
            SaveScreenshot(message, QStringLiteral("startup-missing-last-file.png"));
            message->accept();
            // The set is of use at once: the folder is there to generate into.
            Msg::SetHandler(recorder);
            TestEnv::Messages().Clear();
            m_set.m_strHexFolder = InFolder(QStringLiteral("hex/"));
            QTest::mouseClick(sheet->m_pGenerateButton, Qt::LeftButton);
            generated = CountStartingWith(kCodeGenerated) == 1;
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(CBLDCApp::Run(m_set), QDialog::Rejected);
    Msg::SetHandler(recorder);
    EXPECT_TRUE(m_driver.AllAnswered());
    EXPECT_EQ(boxText, QStringLiteral("Cannot open %1 file for reading !\nNo such file or directory.\n"
                                      "The parameters start from the built-in defaults; Save keeps them in a file.")
                           .arg(moved))
        << boxText.toStdString();
    EXPECT_TRUE(generated);

    // Every setting as `torquell-cli generate --defaults` has it, and no file named.
    EXPECT_EQ(m_set.m_strFileName, QString());
    EXPECT_EQ(m_set.m_nComPort, defaults.m_nComPort);
    EXPECT_EQ(m_set.m_nComPort, 1);
    EXPECT_EQ(m_set.m_nPwmFrequency, 20);
    EXPECT_EQ(m_set.m_strClock, QStringLiteral("10MHz"));
    EXPECT_EQ(m_set.m_nPolePairs, 1);
    EXPECT_TRUE(m_set.m_bMotorDirection);
    EXPECT_EQ(m_set.m_states.GetNbStates(), defaults.m_states.GetNbStates());
    EXPECT_GT(m_set.m_states.GetNbStates(), 0);
    EXPECT_EQ(m_set.m_nTimer13Period, defaults.m_nTimer13Period);
    EXPECT_EQ(m_set.m_acceleratingRamp.m_nNbPoints, defaults.m_acceleratingRamp.m_nNbPoints);
    EXPECT_FALSE(m_set.m_bModified);
}
