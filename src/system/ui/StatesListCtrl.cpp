#include "system/ui/StatesListCtrl.h"

#include "params/BLDCParameters.h"
#include "platform/ui/WindowMessages.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {

constexpr int kHallRows = 3;
constexpr int kFirstLowSideRow = 6;

// Phase (or Hall input) number of a row: rows count down 2, 1, 0 in each group of three.
int indexOfRow(int row)
{
    return 2 - row % 3;
}

// Whether a row's output is a COUT6x one: the high side under configuration 0, the low side
// under any other.
bool isCoutRow(int row, int bridgeConfiguration)
{
    const bool highSide = row < kFirstLowSideRow;
    return highSide == (bridgeConfiguration == 0);
}

} // namespace

CStatesListCtrl::CStatesListCtrl(CBLDCParameters& parameters, QWidget* parent)
    : QTreeWidget(parent)
    , m_parameters(parameters)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderHidden(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // Every column is 70 pixels wide when it comes.
    header()->setMinimumSectionSize(1);
    header()->setDefaultSectionSize(kColumnWidth);
    setColumnCount(1);
    headerItem()->setText(0, QString());
}

QString CStatesListCtrl::RowCaption(int row, int bridgeConfiguration)
{
    if (row < kHallRows)
        return QString::asprintf("Hall%d", indexOfRow(row));
    return QString::asprintf("%s%d", isCoutRow(row, bridgeConfiguration) ? "COUT6" : "CC6", indexOfRow(row));
}

uint8_t& CStatesListCtrl::RowBit(BLDCState& state, int row, int bridgeConfiguration)
{
    const int index = indexOfRow(row);
    if (row < kHallRows)
        return state.bHall[index];
    return isCoutRow(row, bridgeConfiguration) ? state.bCOUT6[index] : state.bCC6[index];
}

uint8_t CStatesListCtrl::RowBit(const BLDCState& state, int row, int bridgeConfiguration)
{
    return RowBit(const_cast<BLDCState&>(state), row, bridgeConfiguration);
}

void CStatesListCtrl::SetColumnTitle(int column, const QString& title)
{
    headerItem()->setText(column, title);
    headerItem()->setTextAlignment(column, Qt::AlignCenter);
}

void CStatesListCtrl::Refill()
{
    CBLDCStates& states = m_parameters.m_states;
    const int configuration = m_parameters.m_nBridgeConfiguration;
    states.UpdatePhaseStates(configuration, m_parameters.m_nBridgeModulation);
    if (m_bRebuildRows || configuration != m_nRowsConfiguration) {
        clear();
        if (m_bFirstFill)
            SetColumnTitle(0, QStringLiteral("State"));
        m_bFirstFill = false;
        QList<QTreeWidgetItem*> rows;
        for (int row = 0; row < kRows; ++row)
            rows << new QTreeWidgetItem(QStringList{RowCaption(row, configuration)});
        addTopLevelItems(rows);
        m_bRebuildRows = false;
        m_nRowsConfiguration = configuration;
    }

    // Columns go and come from the right, all at once: a loaded file may hold thousands of
    // states, and one column at a time would take the list minutes.
    const int count = int(states.m_stateTable.size());
    if (m_nStateColumns != count) {
        const int first = m_nStateColumns;
        setColumnCount(count + 1);
        for (int s = first; s < count; ++s)
            SetColumnTitle(s + 1, QString::asprintf("%d", s));
        m_nStateColumns = count;
    }

    for (int row = 0; row < kRows && row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        for (int s = 0; s < count; ++s) {
            const uint8_t bit = RowBit(states.m_stateTable[size_t(s)], row, configuration);
            QString text;
            if (row < kHallRows) {
                text = bit == 1 ? QStringLiteral("1") : QStringLiteral("0");
                if (m_bHighlight && s == m_nHighlightState)
                    text = m_nHighlightMarker == 1 ? QStringLiteral("**%1**").arg(text)
                                                   : QStringLiteral("--%1--").arg(text);
            } else {
                text = bit == 1 ? QStringLiteral("Active") : QStringLiteral("Inactive");
            }
            if (item->text(s + 1) != text)
                item->setText(s + 1, text);
            if (item->textAlignment(s + 1) != Qt::AlignCenter)
                item->setTextAlignment(s + 1, Qt::AlignCenter);
        }
    }
}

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
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CStatesListCtrl::OnLButtonDblClk(const QPoint& point)
{
    QTreeWidgetItem* item = itemAt(point);
    const int column = columnAt(point.x());
    const int row = item ? indexOfTopLevelItem(item) : -1;
    CBLDCStates& states = m_parameters.m_states;
    const int state = column - 1;
    if (row >= 0 && row < kRows && column > 0 && state < int(states.m_stateTable.size())) {
        uint8_t& bit = RowBit(states.m_stateTable[size_t(state)], row, m_parameters.m_nBridgeConfiguration);
        bit = bit == 0 ? 1 : 0;
        WindowMessage::Post(parentWidget(), WM_REFRESH_PAGE);
        if (row < kHallRows)
            states.m_bHallPatternsChanged = true;
        else
            states.m_bPWMPatternsChanged = true;
    }
    m_parameters.m_bModified = true;
}
