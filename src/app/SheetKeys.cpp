// The sheet's keys: the file commands and undo over every page, the stop key everywhere, and the
// keys that show and put away the tool windows. Each button's tooltip names its key.
#include "app/BLDCSheet.h"

#include "app/CommandKeys.h"
#include "app/SheetUndo.h"
#include "app/StopShortcut.h"

#include <QPushButton>
#include <QShortcut>

QKeySequence CBLDCSheet::LoadKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

QKeySequence CBLDCSheet::SaveKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_S);
}

QKeySequence CBLDCSheet::GenerateKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_G);
}

QKeySequence CBLDCSheet::UndoKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Z);
}

QKeySequence CBLDCSheet::RedoKey()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

QString CBLDCSheet::KeyText(const QKeySequence& key)
{
    return key.toString(QKeySequence::NativeText);
}

void CBLDCSheet::BuildKeys()
{
    // The file commands' keys work over every page; each button's tooltip names its key.
    m_commandKeys = std::make_unique<CCommandKeys>(this);
    m_commandKeys->Add(LoadKey(), [this] { OnLoad(); });
    m_commandKeys->Add(SaveKey(), [this] { OnSave(); });
    m_commandKeys->Add(GenerateKey(), [this] { OnGenerateCode(); });
    m_undo = std::make_unique<CSheetUndo>(m_parameters, m_content, [this] { RefreshPages(); });
    m_commandKeys->Add(UndoKey(), [this] { m_undo->Undo(); });
    m_commandKeys->Add(RedoKey(), [this] { m_undo->Redo(); });
    m_pLoadButton->setToolTip(tr("Load a parameter file (%1)").arg(KeyText(LoadKey())));
    m_pSaveButton->setToolTip(tr("Save the parameters to a file (%1)").arg(KeyText(SaveKey())));
    m_pGenerateButton->setToolTip(
        tr("Generate BLDC_Params.h and BLDC_Params.c in the Hex Files Location (%1)").arg(KeyText(GenerateKey())));

    // The motor can always be stopped from the keyboard: Tab reaches Reset, and the stop key
    // does what Reset does from every page and over the program's own dialogs.
    m_pResetButton->setFocusPolicy(Qt::StrongFocus);
    m_pResetButton->setToolTip(tr("Stop the motor (%1)").arg(CStopShortcut::Key().toString(QKeySequence::NativeText)));
    m_stopShortcut = std::make_unique<CStopShortcut>([this] { OnReset(); });
}

void CBLDCSheet::AddWindowKey(const QKeySequence& key, QWidget* window, void (CBLDCSheet::*show)())
{
    auto* shortcut = new QShortcut(key, this, nullptr, nullptr, Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, window, show] {
        if (window->isActiveWindow())
            window->hide();
        else
            (this->*show)();
    });
}
