#include "app/SheetUndo.h"

#include "params/BLDCParameters.h"
#include "platform/ui/SpinButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QUndoCommand>

#include <utility>

class CSheetUndo::CEdit final : public QUndoCommand {
public:
    CEdit(CSheetUndo& owner, CSettingsSnapshot before, CSettingsSnapshot after)
        : m_owner(owner)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }
    void undo() override { m_owner.Apply(m_before); }
    void redo() override
    {
        // Pushed after the edit was made: the set holds it already.
        if (m_bDone)
            m_owner.Apply(m_after);
        m_bDone = true;
    }

private:
    CSheetUndo& m_owner;
    CSettingsSnapshot m_before;
    CSettingsSnapshot m_after;
    bool m_bDone = false;
};

CSheetUndo::CSheetUndo(CBLDCParameters& set, QWidget* controls, std::function<void()> refresh, QObject* parent)
    : QObject(parent)
    , m_set(set)
    , m_refresh(std::move(refresh))
    , m_last(CSettingsSnapshot::Of(set))
{
    Watch(controls);
    if (m_set.m_bModified)
        m_stack.resetClean();
}

void CSheetUndo::Watch(QWidget* controls)
{
    // Queued: the page's own handler (and any refusal it shows) has run when the entry is made.
    const auto note = [this] { NoteEdit(); };
    for (QLineEdit* edit : controls->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // What is typed next is a new edit.
            edit->setModified(false);
            NoteEdit();
        }, Qt::QueuedConnection);
    for (QAbstractButton* button : controls->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, this, note, Qt::QueuedConnection);
    for (QComboBox* combo : controls->findChildren<QComboBox*>())
        connect(combo, &QComboBox::activated, this, note, Qt::QueuedConnection);
    for (CSpinButton* spin : controls->findChildren<CSpinButton*>())
        connect(spin, &CSpinButton::deltaPos, this, note, Qt::QueuedConnection);
    for (QAbstractItemView* view : controls->findChildren<QAbstractItemView*>())
        connect(view, &QAbstractItemView::doubleClicked, this, note, Qt::QueuedConnection);
}

void CSheetUndo::NoteEdit()
{
    CSettingsSnapshot now = CSettingsSnapshot::Of(m_set);
    if (now == m_last)
        return;
    CSettingsSnapshot before = std::exchange(m_last, now);
    m_stack.push(new CEdit(*this, std::move(before), std::move(now)));
}

void CSheetUndo::Undo()
{
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (edit && edit->isModified() && edit->isUndoAvailable()) {
        edit->undo();
        return;
    }
    // An edit still being typed ends first, so that undo takes back the whole of it.
    NoteEdit();
    if (!m_stack.canUndo())
        return;
    m_stack.undo();
    // Back at the state that was saved or loaded, the set is the file's again.
    m_set.m_bModified = !m_stack.isClean();
}

void CSheetUndo::Redo()
{
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (edit && edit->isModified() && edit->isRedoAvailable()) {
        edit->redo();
        return;
    }
    if (!m_stack.canRedo())
        return;
    m_stack.redo();
    m_set.m_bModified = !m_stack.isClean();
}

void CSheetUndo::Apply(const CSettingsSnapshot& settings)
{
    settings.ApplyTo(m_set);
    m_last = settings;
    if (m_refresh)
        m_refresh();
    // The pages' refresh runs their change handlers; the set is what the entry holds.
    m_last = CSettingsSnapshot::Of(m_set);
}

void CSheetUndo::Restart()
{
    m_stack.clear();
    m_last = CSettingsSnapshot::Of(m_set);
    // A set that is not the file's already (a recorded run took the place of its table) has no
    // clean state to come back to.
    if (m_set.m_bModified)
        m_stack.resetClean();
}

void CSheetUndo::MarkSaved()
{
    NoteEdit();
    m_stack.setClean();
}
