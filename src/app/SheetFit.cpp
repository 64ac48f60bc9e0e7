// How the sheet fits the screen: whole where it has room, else scrolled, with OK and Cancel
// always in view.
#include "app/BLDCSheet.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>

QMargins CBLDCSheet::FrameMargins() const
{
    const QMargins known(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (!known.isNull())
        return known;
    // Before the window manager has framed the window: a title bar and thin borders.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(4, title + 4, 4, 4);
}

void CBLDCSheet::FitToScreen(QSize content)
{
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* screen = this->screen()) {
        const QMargins frame = FrameMargins();
        room = screen->availableGeometry().size().shrunkBy(frame);
    }
    // Taller than the room: the row of OK and Cancel leaves the scrolled surface for a band of
    // its own at the window's bottom, so that they never scroll out of view.
    const int band = content.height() - m_buttonsTop;
    const bool pin = content.height() > room.height();
    PinButtons(pin);
    if (pin)
        content.setHeight(m_buttonsTop);
    m_content->setFixedSize(content);
    const QSize view(room.width(), room.height() - (pin ? band : 0));
    // Scroll bars only where the room is short; one bar can take the room the other needed.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    bool across = content.width() > view.width();
    const bool down = content.height() + (across ? bar : 0) > view.height();
    across = content.width() + (down ? bar : 0) > view.width();
    const QSize whole(content.width() + (down ? bar : 0), content.height() + (across ? bar : 0) + (pin ? band : 0));
    const QSize size = whole.boundedTo(room);
    m_scroll->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (size == content && !pin) {
        setFixedSize(size);
    } else {
        // Too large for the screen: the user may still make it larger, up to the whole sheet.
        setMinimumSize(QSize(200, 150 + (pin ? band : 0)).boundedTo(size));
        setMaximumSize(whole);
        resize(size);
    }
    LayOutViews();
}

void CBLDCSheet::PinButtons(bool pin)
{
    if (pin == m_bButtonsPinned)
        return;
    m_bButtonsPinned = pin;
    for (QPushButton* button : {m_foldersButton, m_telemetryButton, m_okButton, m_cancelButton}) {
        const QRect place = button->geometry();
        button->setParent(pin ? static_cast<QWidget*>(this) : m_content);
        button->setGeometry(place);
        button->show();
    }
    if (!pin) {
        // Back at their places on the sheet.
        const int top = m_buttonsTop;
        for (QPushButton* button : {m_foldersButton, m_telemetryButton, m_okButton, m_cancelButton})
            button->move(button->x(), top);
    }
}

void CBLDCSheet::LayOutViews()
{
    if (!m_scroll)
        return;
    if (!m_bButtonsPinned) {
        m_scroll->setGeometry(rect());
        return;
    }
    // The band keeps the row as the sheet has it: Folders... at the left, OK and Cancel at the
    // right under the pages, moved in where the window is narrower.
    const int band = m_sheetSize.height() - m_buttonsTop;
    m_scroll->setGeometry(0, 0, width(), std::max(height() - band, 0));
    const int top = height() - band + m_tabs->geometry().top();
    const int pagesRight = m_tabs->geometry().right() + 1;
    const int shift = std::max(pagesRight + m_tabs->geometry().left() - width(), 0);
    m_foldersButton->move(m_tabs->geometry().left(), top);
    m_telemetryButton->move(m_foldersButton->geometry().right() + 1 + m_okGap, top);
    m_cancelButton->move(pagesRight - m_cancelButton->width() - shift, top);
    m_okButton->move(m_cancelButton->x() - m_okGap - m_okButton->width(), top);
    for (QPushButton* button : {m_foldersButton, m_telemetryButton, m_okButton, m_cancelButton})
        button->raise();
}

void CBLDCSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOutViews();
}
