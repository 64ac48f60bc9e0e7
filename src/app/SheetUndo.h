#pragma once

#include "params/SettingsSnapshot.h"

#include <QObject>
#include <QUndoStack>

#include <functional>

class CBLDCParameters;
class QWidget;

// The sheet's undo and redo over all its pages: one entry per finished edit (an edit left or
// Enter pressed, a button, a radio, a list choice, a spin step, a cell of the states list), each
// the set's settings before and after it. Load starts afresh: there is no way back into a set
// that another file replaced. The board's reports and recorded runs are never undone.
class CSheetUndo final : public QObject {
    Q_OBJECT
public:
    // `controls` holds the pages' controls; `refresh` rewrites every page from the set.
    CSheetUndo(CBLDCParameters& set, QWidget* controls, std::function<void()> refresh, QObject* parent = nullptr);

    QUndoStack& Stack() { return m_stack; }
    // Ctrl+Z / Ctrl+Shift+Z: while an edit is being typed they act on its text, as in any field;
    // otherwise on the set.
    void Undo();
    void Redo();
    // After anything that may have finished an edit: an entry when the set's settings differ
    // from those of the last entry.
    void NoteEdit();
    // The set was loaded, or its defaults taken: no entry leads back to before.
    void Restart();
    // The set was saved: this state of the settings is the file's. The set stays modified, as
    // Save leaves it; an undo or redo that comes back here makes it the file's again.
    void MarkSaved();

private:
    class CEdit;
    void Apply(const CSettingsSnapshot& settings);
    void Watch(QWidget* controls);

    CBLDCParameters& m_set;
    std::function<void()> m_refresh;
    QUndoStack m_stack;
    CSettingsSnapshot m_last;
};
