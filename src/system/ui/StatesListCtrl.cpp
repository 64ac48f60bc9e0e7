/*
 * Shows the commutation table as a grid, one column per state and nine rows of Hall inputs and
 * bridge outputs, and lets a double click flip a bit. Refill is the path from parameters to
 * screen: it updates the phase states, rebuilds rows if the bridge configuration changed, matches
 * the column count, then has the model cache each state's bits and announce what differs. Painting
 * reads that cache, not the table, so edits and highlight changes appear only after a Refill.
 * Captions, cached bits and edits all go through the same row mapping, which keeps them in step.
 */
#include "system/ui/StatesListCtrl.h"

#include "params/BLDCParameters.h"
#include "params/SetChecks.h"
#include "platform/ui/WindowMessages.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

constexpr int kHallRows = 3;
constexpr int kFirstLowSideRow = 6;

// Phase (or Hall input) number of a row: rows count down 2, 1, 0 in each group of three.
int indexOfRow(int row)
{
    // Row 4 gives 2 - 1 = 1 and row 8 gives 2 - 2 = 0, so the result always indexes a
    // three-element array.
    return 2 - row % 3;
}

// Whether a row's output is a COUT6x one: the high side under configuration 0, the low side
// under any other.
bool isCoutRow(int row, int bridgeConfiguration)
{
    const bool highSide = row < kFirstLowSideRow;
    // Meant for output rows, 3 and up. Under configuration 0, row 7 is low side, so false == true
    // gives false and the row is a CC6 one; under configuration 1 the same row is COUT6.
    return highSide == (bridgeConfiguration == 0);
}

// The view sizes a row by asking every column for its height, each cell laying out its text.
// Every cell of a state is one line in the list's font, so all are as high as the first one
// measured in that font: with thousands of states, asking once is the difference between an
// instant and a pause on every refill.
class CStateCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // State cells share one cached size, while column 0 keeps its own because captions differ in
    // length. The cache members are mutable since this override is const.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == 0)
            return QStyledItemDelegate::sizeHint(option, index);
        // A font change invalidates the cached height; without this test the rows would keep the
        // old font's size.
        if (!m_measured || option.font != m_font) {
            // The caption in column 0 of the same row serves as the sample; only its height
            // matters, as the width is replaced by the fixed column width.
            m_cell = QStyledItemDelegate::sizeHint(option, index.model()->index(index.row(), 0));
            m_cell.setWidth(CStatesListCtrl::kColumnWidth);
            m_font = option.font;
            m_measured = true;
        }
        return m_cell;
    }

private:
    mutable bool m_measured = false;
    mutable QFont m_font;
    mutable QSize m_cell;
};

} // namespace

CStatesListModel::CStatesListModel(CBLDCParameters& parameters, QObject* parent)
    : QAbstractTableModel(parent)
    , m_parameters(parameters)
{
}

int CStatesListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children. Before the first BuildRows there are
    // no rows either.
    return parent.isValid() || !m_bRows ? 0 : CStatesListCtrl::kRows;
}

int CStatesListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nStateColumns + 1;
}

QVariant CStatesListModel::data(const QModelIndex& index, int role) const
{
    // This bounds check also protects the caches: both vectors hold m_nStateColumns entries, so
    // any column that passes gives a valid s, or -1 for the caption column.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const int row = index.row();
    const int s = index.column() - 1;
    if (role == Qt::TextAlignmentRole)
        return s >= 0 ? QVariant(int(Qt::AlignCenter)) : QVariant();
    // A Hall code that cannot work is a warning only (a test rig may want it): its cells say so.
    if ((role == Qt::BackgroundRole || role == Qt::ToolTipRole) && s >= 0 && row < kHallRows
        && m_hallProblems[size_t(s)] != 0) {
        if (role == Qt::BackgroundRole)
            return kHallProblemColor;
        return Checks::HallProblemText(m_hallProblems[size_t(s)], Checks::HallCodeText(s, m_parameters));
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    if (s < 0)
        return CStatesListCtrl::RowCaption(row, m_nRowsConfiguration);
    // Bit n of the cached word belongs to row n: a value of 0x11 means rows 0 and 4 are set.
    // SetCells packs it in the same order.
    const bool bit = (m_cells[size_t(s)] >> row & 1u) != 0;
    if (row >= kHallRows)
        return bit ? QStringLiteral("Active") : QStringLiteral("Inactive");
    const QString text = bit ? QStringLiteral("1") : QStringLiteral("0");
    // Output rows have already returned, so the highlight marks Hall digits only: a 1 becomes
    // **1** for marker 1 and --1-- for any other marker.
    if (m_bHighlight && s == m_nHighlightState)
        return m_nHighlightMarker == 1 ? QStringLiteral("**%1**").arg(text) : QStringLiteral("--%1--").arg(text);
    return text;
}

QVariant CStatesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    const bool titled = section > 0 || m_bStateTitle;
    if (role == Qt::TextAlignmentRole)
        return titled ? QVariant(int(Qt::AlignCenter)) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return m_bStateTitle ? QStringLiteral("State") : QString();
    return QString::asprintf("%d", section - 1);
}

Qt::ItemFlags CStatesListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// Removing and reinserting all rows makes the view drop what it held for them, so the captions are
// read again for the new configuration. m_bRows must change between each begin and end call,
// because rowCount reports from it.
void CStatesListModel::BuildRows(int bridgeConfiguration)
{
    if (m_bRows) {
        beginRemoveRows(QModelIndex(), 0, CStatesListCtrl::kRows - 1);
        m_bRows = false;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), 0, CStatesListCtrl::kRows - 1);
    m_nRowsConfiguration = bridgeConfiguration;
    m_bRows = true;
    endInsertRows();
}

void CStatesListModel::TitleStateColumn()
{
    if (m_bStateTitle)
        return;
    m_bStateTitle = true;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// Column 0 holds the captions, so state s sits in column s + 1. Going from 6 states to 4 removes
// columns 5 to 6; going from 4 to 6 inserts the same two. Both caches are resized inside the
// begin/end pair, so the view never sees a column without its entry. New entries start at zero
// until SetCells fills them.
void CStatesListModel::SetStateColumns(int count)
{
    if (count < m_nStateColumns) {
        beginRemoveColumns(QModelIndex(), count + 1, m_nStateColumns);
        m_nStateColumns = count;
        m_cells.resize(size_t(count));
        m_hallProblems.resize(size_t(count));
        endRemoveColumns();
    } else if (count > m_nStateColumns) {
        beginInsertColumns(QModelIndex(), m_nStateColumns + 1, count);
        m_nStateColumns = count;
        m_cells.resize(size_t(count));
        m_hallProblems.resize(size_t(count));
        endInsertColumns();
    }
}

void CStatesListModel::SetCells(bool highlight, int state, int marker)
{
    // Only the columns whose texts change are announced: the view looks for a changed range
    // on screen column by column, which over thousands of states would make every refill slow.
    const int unmarked = m_bHighlight ? m_nHighlightState : -1;
    // -1 stands for no highlighted state and matches no s in the loop, so turning the highlight on
    // or off touches just the one affected column.
    const int marked = highlight ? state : -1;
    // A changed marker counts as a move even when the state stays the same, since the text around
    // the digit differs.
    const bool markMoved = unmarked != marked || m_nHighlightMarker != marker;
    m_bHighlight = highlight;
    m_nHighlightState = state;
    m_nHighlightMarker = marker;

    const auto& table = m_parameters.m_states.m_stateTable;
    const std::vector<uint8_t> problems = Checks::HallCodeProblems(m_parameters);
    int changedFrom = -1;
    // The loop runs one step past the last state; that step is never changed, so it closes a range
    // still open at the end.
    for (int s = 0; s <= m_nStateColumns; ++s) {
        bool changed = false;
        if (s < m_nStateColumns) {
            uint16_t bits = 0;
            // States beyond the end of the table get all bits clear instead of reading outside it.
            if (size_t(s) < table.size())
                for (int row = 0; row < CStatesListCtrl::kRows; ++row)
                    if (CStatesListCtrl::RowBit(table[size_t(s)], row, m_nRowsConfiguration) == 1)
                        bits |= uint16_t(1u << row);
            const uint8_t problem = size_t(s) < problems.size() ? problems[size_t(s)] : 0;
            changed = bits != m_cells[size_t(s)] || problem != m_hallProblems[size_t(s)]
                || (markMoved && (s == unmarked || s == marked));
            m_cells[size_t(s)] = bits;
            m_hallProblems[size_t(s)] = problem;
        }
        if (changed && changedFrom < 0) {
            changedFrom = s;
        } else if (!changed && changedFrom >= 0) {
            // The range ends before s, at state s - 1, which is column s. If states 2 to 4
            // changed, this runs at s = 5 and announces columns 3 to 5.
            if (m_bRows)
                emit dataChanged(index(0, changedFrom + 1), index(CStatesListCtrl::kRows - 1, s), {Qt::DisplayRole});
            changedFrom = -1;
        }
    }
}

CStatesListCtrl::CStatesListCtrl(CBLDCParameters& parameters, QWidget* parent)
    : QTreeView(parent)
    , m_parameters(parameters)
    , m_model(parameters)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // All rows take the height of the first, so the view need not measure each one.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderHidden(false);
    setItemDelegate(new CStateCellDelegate(this));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // Every column is 70 pixels wide when it comes, the first one too.
    header()->setMinimumSectionSize(1);
    header()->setDefaultSectionSize(kColumnWidth);
    // The model is a member of this control, so the view uses it without owning it.
    setModel(&m_model);
}

QString CStatesListCtrl::RowCaption(int row, int bridgeConfiguration)
{
    if (row < kHallRows)
        return QString::asprintf("Hall%d", indexOfRow(row));
    return QString::asprintf("%s%d", isCoutRow(row, bridgeConfiguration) ? "COUT6" : "CC6", indexOfRow(row));
}

// Returns a reference into the state itself, so a caller can edit the bit in place. Rows 0 to 2
// ignore the configuration; the others depend on it, so captions and bits must be asked for with
// the same value.
uint8_t& CStatesListCtrl::RowBit(BLDCState& state, int row, int bridgeConfiguration)
{
    const int index = indexOfRow(row);
    if (row < kHallRows)
        return state.bHall[index];
    return isCoutRow(row, bridgeConfiguration) ? state.bCOUT6[index] : state.bCC6[index];
}

uint8_t CStatesListCtrl::RowBit(const BLDCState& state, int row, int bridgeConfiguration)
{
    // The cast only reuses the mapping above: the bit is returned by value, so the const state is
    // not written.
    return RowBit(const_cast<BLDCState&>(state), row, bridgeConfiguration);
}

// The order matters: SetCells reads the row configuration stored by BuildRows and writes into
// caches sized by SetStateColumns, so it comes last.
void CStatesListCtrl::Refill()
{
    CBLDCStates& states = m_parameters.m_states;
    const int configuration = m_parameters.m_nBridgeConfiguration;
    states.UpdatePhaseStates(configuration, m_parameters.m_nBridgeModulation);
    if (m_bRebuildRows || configuration != m_nRowsConfiguration) {
        if (m_bFirstFill)
            m_model.TitleStateColumn();
        m_bFirstFill = false;
        m_model.BuildRows(configuration);
        m_bRebuildRows = false;
        m_nRowsConfiguration = configuration;
    }

    // Columns go and come from the right, all at once: a loaded file may hold thousands of
    // states.
    const int count = int(states.m_stateTable.size());
    if (m_nStateColumns != count) {
        m_model.SetStateColumns(count);
        m_nStateColumns = count;
    }
    m_model.SetCells(m_bHighlight, m_nHighlightState, m_nHighlightMarker);
}

// Only stores the values for the next Refill. A state of 5 wraps to column state 0, and 0 becomes
// 1. Switching off keeps the old state and marker, which are ignored while the flag is false.
void CStatesListCtrl::SetHighlight(bool on, int marker, int state, char extra)
{
    m_bHighlight = on;
    if (!on)
        return;
    m_cHighlightExtra = extra;
    // The firmware counts its states one behind the table's, over six states.
    m_nHighlightState = (state + 1) % 6;
    m_nHighlightMarker = marker;
}

void CStatesListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    OnLButtonDblClk(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
}

void CStatesListCtrl::OnLButtonDblClk(const QPoint& point)
{
    const QModelIndex hit = indexAt(point);
    const int row = hit.isValid() ? hit.row() : -1;
    const int column = hit.isValid() ? hit.column() : -1;
    CBLDCStates& states = m_parameters.m_states;
    const int state = column - 1;
    // A click outside the cells gives row -1 and a click on a caption gives column 0; neither
    // flips anything. The state is checked against the table itself, as its size can differ from
    // the columns shown until the next Refill.
    if (row >= 0 && row < kRows && column > 0 && state < int(states.m_stateTable.size())) {
        uint8_t& bit = RowBit(states.m_stateTable[size_t(state)], row, m_parameters.m_nBridgeConfiguration);
        bit = bit == 0 ? 1 : 0;
        WindowMessage::Post(parentWidget(), WM_REFRESH_PAGE);
        // Hall and output patterns have separate pending flags, so a flipped bit marks only its
        // own group to be sent.
        if (row < kHallRows)
            states.m_bHallPatternsChanged = true;
        else
            states.m_bPWMPatternsChanged = true;
    }
    m_parameters.m_bModified = true;
}
