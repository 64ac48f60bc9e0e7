#pragma once

#include "system/BLDCStates.h"

#include <QString>
#include <QTreeWidget>

#include <cstdint>

class CBLDCParameters;

// The commutation table as text (list view 1069 of the System Properties page): one column
// per state after the "State" column of captions, nine rows (Hall2, Hall1, Hall0, the three
// high-side outputs, the three low-side outputs). A double-click on a state's cell toggles
// that bit. It keeps no copy of the table: Refill reads the page's parameter set.
class CStatesListCtrl final : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 9;
    static constexpr int kColumnWidth = 70;

    explicit CStatesListCtrl(CBLDCParameters& parameters, QWidget* parent = nullptr);

    // Rewrites captions, columns and cells from the state table (recomputing its derived
    // fields first).
    void Refill();
    // The board's diagnosis report: marks the Hall cells of state (state + 1) mod 6. Off keeps
    // the last state, marker and extra. Does not refill.
    void SetHighlight(bool on, int marker, int state, char extra);

    // The nine rows, shared with the states diagram: Hall2, Hall1, Hall0, then the high-side
    // outputs of phases 2, 1, 0, then the low-side ones. COUT6x drives the high side under
    // bridge configuration 0, CC6x under any other.
    static QString RowCaption(int row, int bridgeConfiguration);
    static uint8_t& RowBit(BLDCState& state, int row, int bridgeConfiguration);
    static uint8_t RowBit(const BLDCState& state, int row, int bridgeConfiguration);

    bool m_bRebuildRows = true;
    bool m_bHighlight = false;
    int m_nHighlightState = 0;
    int m_nHighlightMarker = 0;
    char m_cHighlightExtra = 0;
    // The state columns shown now, and whether the "State" column is still to be inserted.
    // Kept per list, not per program run: every sheet builds a list of its own.
    int m_nStateColumns = 0;
    bool m_bFirstFill = true;
    // The bridge configuration the row captions were built for: a loaded file can change it
    // without the page's radios, and the captions must still name the cells' outputs.
    int m_nRowsConfiguration = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnLButtonDblClk(const QPoint& point);
    void SetColumnTitle(int column, const QString& title);

    CBLDCParameters& m_parameters;
};
