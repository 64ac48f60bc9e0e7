#include "record/ui/FrameListModel.h"

#include "record/FrameText.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontDatabase>

#include <algorithm>

namespace {
const QColor kSentColor(0x20, 0x40, 0xa0);
const QColor kOutsideColor(0xb0, 0x20, 0x20);
const QColor kPortColor(0x60, 0x60, 0x60);
} // namespace

CFrameListModel::CFrameListModel(CFrameLog& log, QObject* parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_bytesFont(QVariant::fromValue(QFontDatabase::systemFont(QFontDatabase::FixedFont)))
    , m_sentBrush(QVariant::fromValue(QBrush(kSentColor)))
    , m_outsideBrush(QVariant::fromValue(QBrush(kOutsideColor)))
    , m_portBrush(QVariant::fromValue(QBrush(kPortColor)))
{
    m_nTaken = m_log.Begin();
    Refresh();
}

void CFrameListModel::Refresh()
{
    if (m_bPaused)
        return;
    // Rows whose entries the log has dropped go first, oldest at the top.
    const quint64 begin = m_log.Begin();
    if (m_nTaken < begin) {
        // The log was cleared or ran over: everything not looked at is gone too.
        m_nTaken = begin;
    }
    const auto kept = std::lower_bound(m_rows.begin(), m_rows.end(), begin);
    const int dropped = int(kept - m_rows.begin());
    if (dropped > 0) {
        beginRemoveRows(QModelIndex(), 0, dropped - 1);
        m_rows.erase(m_rows.begin(), kept);
        endRemoveRows();
    }
    std::vector<quint64> added;
    for (quint64 n = m_nTaken; n < m_log.End(); ++n)
        if (Passes(m_log.At(n)))
            added.push_back(n);
    m_nTaken = m_log.End();
    if (added.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
    m_rows.insert(m_rows.end(), added.begin(), added.end());
    endInsertRows();
}

void CFrameListModel::SetPaused(bool paused)
{
    m_bPaused = paused;
    if (!paused)
        Refresh();
}

void CFrameListModel::SetFilter(uint32_t kinds)
{
    if (kinds == m_nFilter)
        return;
    m_nFilter = kinds & kAllKinds;
    Rebuild();
}

void CFrameListModel::Rebuild()
{
    // Among the entries taken so far: a paused list stays paused.
    beginResetModel();
    m_rows.clear();
    for (quint64 n = m_log.Begin(); n < std::min(m_nTaken, m_log.End()); ++n)
        if (Passes(m_log.At(n)))
            m_rows.push_back(n);
    endResetModel();
}

void CFrameListModel::Clear()
{
    beginResetModel();
    m_log.Clear();
    m_rows.clear();
    m_nTaken = m_log.End();
    endResetModel();
}

const LinkFrame* CFrameListModel::Frame(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || !m_log.Holds(m_rows[size_t(row)]))
        return nullptr;
    return &m_log.At(m_rows[size_t(row)]);
}

int CFrameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CFrameListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CFrameListModel::data(const QModelIndex& index, int role) const
{
    const LinkFrame* frame = index.isValid() ? Frame(index.row()) : nullptr;
    if (!frame)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TimeColumn: return QString::asprintf("%.3f", double(frame->us) / 1e6);
        case DirectionColumn: return FrameText::DirectionName(*frame);
        case MeaningColumn: return FrameText::Meaning(*frame);
        case BytesColumn:
            if (frame->kind == FrameKind::PortOpened || frame->kind == FrameKind::PortClosed)
                return QString();
            return FrameText::Hex(frame->bytes, kShownBytes);
        default: return QVariant();
        }
    case Qt::ToolTipRole:
        if (index.column() == BytesColumn && frame->bytes.size() > kShownBytes)
            return FrameText::Hex(frame->bytes.first(std::min<qsizetype>(frame->bytes.size(), 1024)), 1024);
        return QVariant();
    case Qt::ForegroundRole:
        if (frame->kind == FrameKind::Outside)
            return m_outsideBrush;
        if (frame->kind == FrameKind::PortOpened || frame->kind == FrameKind::PortClosed)
            return m_portBrush;
        if (frame->direction == LinkDirection::Sent)
            return m_sentBrush;
        return QVariant();
    case Qt::FontRole:
        if (index.column() == BytesColumn)
            return m_bytesFont;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == TimeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default: return QVariant();
    }
}

QVariant CFrameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return tr("Time (s)");
    case DirectionColumn: return tr("Dir");
    case MeaningColumn: return tr("Meaning");
    case BytesColumn: return tr("Bytes");
    default: return QVariant();
    }
}
