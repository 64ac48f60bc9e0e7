#pragma once

#include "record/FrameLog.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>

// The link monitor's list of frames: the entries of a frame log that pass the filter, oldest
// first. It follows the log only when told to (Refresh), so a burst of frames (a Start sends
// about 1,700) reaches the view as one insertion, and not at all while paused. Entries the log
// has dropped meanwhile leave the list at the next refresh.
class CFrameListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, DirectionColumn, MeaningColumn, BytesColumn, ColumnCount };
    // The bytes column shows this many of a long frame (a record buffer), the text form all.
    static constexpr int kShownBytes = 32;

    explicit CFrameListModel(CFrameLog& log, QObject* parent = nullptr);

    // Takes what the log holds now (unless paused): drops what it no longer holds, adds what
    // came since that passes the filter.
    void Refresh();
    void SetPaused(bool paused);
    bool Paused() const { return m_bPaused; }
    // Which kinds show: bit n for FrameKind n.
    void SetFilter(uint32_t kinds);
    uint32_t Filter() const { return m_nFilter; }
    static constexpr uint32_t kAllKinds = (1u << kFrameKinds) - 1;
    // Empties the list and the log.
    void Clear();

    // The entry a row shows; null when the log has dropped it.
    const LinkFrame* Frame(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool Passes(const LinkFrame& frame) const { return (m_nFilter >> int(frame.kind)) & 1u; }
    void Rebuild();

    CFrameLog& m_log;
    // What every painted cell asks for, made once.
    const QVariant m_bytesFont;
    const QVariant m_sentBrush;
    const QVariant m_outsideBrush;
    const QVariant m_portBrush;
    std::deque<quint64> m_rows; // the log's numbers of the entries shown
    quint64 m_nTaken = 0;       // the log's entries up to here have been looked at
    uint32_t m_nFilter = kAllKinds;
    bool m_bPaused = false;
};
