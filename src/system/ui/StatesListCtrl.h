#pragma once

#include "system/BLDCStates.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QTreeView>

#include <cstdint>
#include <vector>

class CBLDCParameters;

// The cells of the state list: column 0 holds the row captions, column s + 1 state s. Each
// refill takes the nine bits of every state from the parameter set's table (one small word
// per state) and the view asks for the texts of the cells it shows only, so a table of any
// size shows at once. Between refills the list shows what the last one found, as a list of
// texts would.
class CStatesListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CStatesListModel(CBLDCParameters& parameters, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The nine rows, their captions naming the outputs of this bridge configuration.
    void BuildRows(int bridgeConfiguration);
    // Column 0 is titled "State" from the first fill on.
    void TitleStateColumn();
    // One column per state, added or removed at the right.
    void SetStateColumns(int count);
    // The cells anew from the table, with the Hall cells of `state` marked (when on) in the
    // form of `marker`; the view hears of those whose texts changed. The Hall cells of a state
    // whose Hall code cannot work (Checks::HallCodeProblems, Hall-sensor mode) are marked too.
    void SetCells(bool highlight, int state, int marker);

    // The colour of the Hall cells of a state whose code cannot work.
    static inline const QColor kHallProblemColor{255, 190, 110};

private:
    CBLDCParameters& m_parameters;
    bool m_bRows = false;
    bool m_bStateTitle = false;
    int m_nStateColumns = 0;
    int m_nRowsConfiguration = 0;
    bool m_bHighlight = false;
    int m_nHighlightState = 0;
    int m_nHighlightMarker = 0;
    // Per state column, bit r set when the output or input of row r is 1.
    std::vector<uint16_t> m_cells;
    // Per state column, what is wrong with its Hall code (0: nothing).
    std::vector<uint8_t> m_hallProblems;
};

// The commutation table as text (list view 1069 of the System Properties page): one column
// per state after the "State" column of captions, nine rows (Hall2, Hall1, Hall0, the three
// high-side outputs, the three low-side outputs). A double-click on a state's cell toggles
// that bit. It reads the table of the parameter set it was given at each refill.
class CStatesListCtrl final : public QTreeView {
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
    // The state columns shown now, and whether the "State" column is still to be titled.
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

    CBLDCParameters& m_parameters;
    CStatesListModel m_model;
};
