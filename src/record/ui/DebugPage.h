#pragma once

#include "platform/ui/PropertyPage.h"

#include <QByteArray>
#include <QString>

#include <array>

class QLineEdit;
class QPushButton;

// The "Debug" page (template 134): the link's received messages of four kinds, each with a
// count and its last data. The link hands it every message before it acts on the message; for
// a status, speed, control value or debug buffer message the page keeps the first 12 data
// bytes as text ("%.2x" each, no separators) and counts it; other types change nothing.
// "Reset Counters" empties all. The link monitor shows the page; it is never a tab of the sheet.
class CBLDCDebugPage final : public CPropertyPage {
    Q_OBJECT
public:
    enum Kind { Status, Speed, ControlValue, DebugBuffer, KindCount };
    static constexpr int kShownBytes = 12;

    explicit CBLDCDebugPage(QWidget* parent = nullptr);

    // A received message (its type with the length cleared, and its data), before the link
    // acts on it. The edits follow at the next ShowPending, not at every message: a running
    // motor reports ten times a second, and nobody reads counters that fast.
    void OnLinkMessage(int type, const QByteArray& data);
    // Shows what came since the edits were last set, when the page is on screen.
    void ShowPending();
    void OnResetCounters();

    int Count(Kind kind) const { return m_kinds[kind].count; }
    const QString& Text(Kind kind) const { return m_kinds[kind].text; }

    QPushButton* m_resetButton = nullptr;

protected:
    void OnShowWindow(bool show) override;

private:
    struct KindState {
        int count = 0;
        QString text;
        QLineEdit* countEdit = nullptr;
        QLineEdit* textEdit = nullptr;
        bool shown = true; // the edits show count and text
    };
    void Show(KindState& kind);

    std::array<KindState, KindCount> m_kinds;
};
