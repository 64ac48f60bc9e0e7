/*
 * Builds a small box of controls from a dialog template and rewrites them from what the caller
 * hands in. It does not ask the link itself: ShowState, ShowDevice and ShowPartialImage each set
 * their own labels, so they can be called in any order and none undoes another. A click on the
 * button leaves as the PortsClicked signal.
 */
#include "link/ui/LinkIndicator.h"

#include "platform/ui/DialogTemplate.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// Ids of the box's own controls.
constexpr int IDC_LINK_GROUP = 2001;
constexpr int IDC_LINK_DEVICE = 2002;
constexpr int IDC_PORTS = 2003;
constexpr int IDC_LINK_LAMP = 2004;
constexpr int IDC_LINK_STATE = 2005;
constexpr int IDC_LINK_IMAGE = 2006;
const Dlg::Control kLinkBox[] = {
    {Dlg::Kind::GroupBox, IDC_LINK_GROUP, "Link", 0, 7, 122, 84},
    {Dlg::Kind::Label, IDC_LINK_DEVICE, "", 8, 21, 106, 8},
    {Dlg::Kind::Label, IDC_LINK_LAMP, "", 8, 35, 8, 8},
    {Dlg::Kind::Label, IDC_LINK_STATE, "", 18, 35, 96, 8},
    {Dlg::Kind::Label, IDC_LINK_IMAGE, "", 8, 46, 106, 20},
    {Dlg::Kind::PushButton, IDC_PORTS, "Ports...", 8, 68, 50, 14},
};
// The size just holds the group, 122 across and 7 + 84 = 91 down, so a larger or lower group needs
// these numbers raised too.
const Dlg::Template kLinkBoxTemplate{0, "", 122, 91, 8, kLinkBox};

// The cut is made for the label's width at the time of the call. The label must have its size by
// then, and a later change of width does not cut the text again.
void setElidedText(QLabel* label, const QString& text)
{
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
}

} // namespace

CLinkIndicator::CLinkIndicator(QWidget* parent)
    : QWidget(parent)
{
    // Build creates the controls, so it has to come before the ItemAs lookups.
    m_builder.Build(this, kLinkBoxTemplate);
    m_group = m_builder.ItemAs<QGroupBox>(IDC_LINK_GROUP);
    m_device = m_builder.ItemAs<QLabel>(IDC_LINK_DEVICE);
    m_lamp = m_builder.ItemAs<QLabel>(IDC_LINK_LAMP);
    m_state = m_builder.ItemAs<QLabel>(IDC_LINK_STATE);
    m_image = m_builder.ItemAs<QLabel>(IDC_LINK_IMAGE);
    m_image->setWordWrap(true);
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_image->setStyleSheet(QStringLiteral("color: #c01818;"));
    m_image->hide();
    m_portsButton = m_builder.ItemAs<QPushButton>(IDC_PORTS);
    // Keeps Enter in a surrounding dialog from pressing this button just because it has the focus.
    m_portsButton->setAutoDefault(false);
    m_portsButton->setToolTip(tr("The serial devices present and which one each COM port opens"));
    connect(m_portsButton, &QPushButton::clicked, this, &CLinkIndicator::PortsClicked);
}

QColor CLinkIndicator::LampColor(CLinkHealth::State state)
{
    switch (state) {
    case CLinkHealth::Answering: return QColor(0x1f, 0xa0, 0x3c);
    case CLinkHealth::Quiet: return QColor(0x7f, 0xb8, 0x8c);
    case CLinkHealth::Waiting: return QColor(0xe0, 0xa0, 0x10);
    case CLinkHealth::NoAnswer:
    case CLinkHealth::PortLost:
    case CLinkHealth::Reconnecting: return QColor(0xd0, 0x20, 0x20);
    // A closed port shares the grey below with any value outside the enum. As there is no default
    // label, a compiler that warns of unhandled enumerators points here when a state is added.
    case CLinkHealth::PortClosed: break;
    }
    return QColor(0x90, 0x90, 0x90);
}

void CLinkIndicator::ShowState(CLinkHealth::State state, const QString& lostText)
{
    // Both sides come from the label's height, so the lamp is a circle even if the label is not
    // square.
    QPixmap lamp(m_lamp->height(), m_lamp->height());
    lamp.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter painter(&lamp);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(LampColor(state).darker(140));
        painter.setBrush(LampColor(state));
        // The inset leaves room for the outline inside the pixmap: a 16 pixel lamp gets a circle
        // 13 across.
        painter.drawEllipse(QRectF(lamp.rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    m_lamp->setPixmap(lamp);
    m_state->setText(CLinkHealth::Describe(state));
    // Stays empty for the states without an explanation, which also clears the tooltip an earlier
    // state left.
    QString why;
    switch (state) {
    case CLinkHealth::PortLost: why = lostText; break;
    case CLinkHealth::Reconnecting:
        why = tr("%1\nThe port is tried again every second; the board is asked where it stands once it is back.")
                  .arg(lostText);
        break;
    case CLinkHealth::NoAnswer: why = tr("Nothing from the board for %1 s: is it powered and its cable in?").arg(CLinkHealth::kSilenceMs / 1000); break;
    case CLinkHealth::Quiet: why = tr("The board answered; a stopped motor has nothing to report"); break;
    case CLinkHealth::PortClosed: why = tr("The port is not open: pick a port, or see Ports..."); break;
    default: break;
    }
    m_state->setToolTip(why);
    m_lamp->setToolTip(why);
}

QString CLinkIndicator::PartialImageText()
{
    return QStringLiteral("Partial image on the board: load it again before the motor starts");
}

void CLinkIndicator::ShowPartialImage(bool partial)
{
    m_image->setText(partial ? PartialImageText() : QString());
    m_image->setToolTip(partial ? tr("A download was broken off: the board holds part of the new firmware. "
                                     "Reload T452 loads it again; until then the motor must not start.")
                                : QString());
    m_image->setVisible(partial);
}

void CLinkIndicator::ShowDevice(int comPort, const QString& device)
{
    // The device is filled in last, so a percent sign and digit in its name are not taken for a
    // placeholder.
    setElidedText(m_device, QStringLiteral("COM%1: %2").arg(comPort).arg(device));
}
