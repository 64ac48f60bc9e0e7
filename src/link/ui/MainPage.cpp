#include "link/ui/MainPage.h"

#include "link/FileTraces.h"
#include "link/LinkReconnect.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/LinkLostNotice.h"
#include "motor/Speed.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"
#include "plots/SpeedChartExport.h"
#include "protocol/Protocol.h"
#include "protocol/StatusName.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "serial/PortCommand.h"
#include "serial/SerialDevices.h"
#include "serial/ui/PortsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

void setBox(QCheckBox* box, bool enabled, bool ticked)
{
    box->setEnabled(enabled);
    box->setChecked(ticked);
}

// The band right of the template that the page covers too: as wide as the sheet's widest page.
constexpr int kPageWidthDu = 496;

// The link's box in that band, level with "Motor Status".
constexpr int kLinkBoxLeftDu = 367;
// "Link Monitor..." below the box, in line with its "Ports..." button.
constexpr int kMonitorButtonLeftDu = 8;
constexpr int kMonitorButtonGapDu = 6;
constexpr int kMonitorButtonWidthDu = 60;
constexpr int kMonitorButtonHeightDu = 14;

// How often the port list looks again whether its devices are there, in ticks of 100 ms.
constexpr int kPortListTicks = 10;

// How long closing lets the last bytes leave before the port closes.
constexpr int kCloseDrainMs = 2000;

// The longest gap the chart draws while nothing is known of the board: one grid division. Then
// it holds still, so that what it showed before stays in view however long the board is away.
constexpr int kMaxGapTicks = 20;

} // namespace

namespace {
CBoardLink& listening(CBoardLink& link)
{
    link.Listen(std::make_unique<CFileTraces>());
    return link;
}
} // namespace

CBLDCMainPage::CBLDCMainPage(CBLDCParameters& parameters, QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_MAIN), parent)
    , m_parameters(parameters)
    , m_boardLink(parameters)
    , m_comm(m_boardLink.Comm())
    , m_link(*listening(m_boardLink).Link())
    , m_health(*m_boardLink.Health())
{
    Bind(Res::IDC_SPEED_PLOT, &m_speedPlot);
    BuildTemplate();

    m_portList = Item<QComboBox>(Res::IDC_PORT);
    m_clockwise = Item<QRadioButton>(Res::IDC_CLOCKWISE);
    m_counterClockwise = Item<QRadioButton>(Res::IDC_COUNTER_CLOCKWISE);
    m_spinFine = Item<CSpinButton>(Res::IDC_SPIN_FINE);
    m_spinCoarse = Item<CSpinButton>(Res::IDC_SPIN_COARSE);
    m_actualSpeed = Item<QLineEdit>(Res::IDC_ACTUAL_SPEED);
    m_dutyCycle = Item<QLineEdit>(Res::IDC_DUTY_CYCLE);
    m_stoppedGroup = Item<QGroupBox>(Res::IDC_STOPPED_GROUP);
    m_runningGroup = Item<QGroupBox>(Res::IDC_RUNNING_GROUP);
    m_userStop = Item<QCheckBox>(Res::IDC_USER_STOP);
    m_hardwareStop = Item<QCheckBox>(Res::IDC_HARDWARE_STOP);
    m_timeOut = Item<QCheckBox>(Res::IDC_TIMEOUT);
    m_positioning = Item<QCheckBox>(Res::IDC_POSITIONING);
    m_accelerating = Item<QCheckBox>(Res::IDC_ACCELERATING);
    m_locked = Item<QCheckBox>(Res::IDC_LOCKED);
    m_rxCount = Item<QLabel>(Res::IDC_RX_COUNT);

    m_spinFine->setToolTip(tr("Duty cycle in steps of about 1 %"));
    m_spinCoarse->setToolTip(tr("Duty cycle in steps of about 10 %"));
    m_rxCount->setToolTip(tr("Bytes received from the board"));
    BuildLinkBox();
    m_chartExport = new CSpeedChartExport(m_speedPlot, m_speedHistory, m_parameters);

    for (QCheckBox* box : {m_hardwareStop, m_userStop, m_positioning, m_accelerating, m_locked, m_timeOut})
        connect(box, &QCheckBox::clicked, this, &CBLDCMainPage::OnStatusBoxClicked);
    connect(m_spinFine, &CSpinButton::deltaPos, this, &CBLDCMainPage::OnDeltaposSpinFine);
    connect(m_spinCoarse, &CSpinButton::deltaPos, this, &CBLDCMainPage::OnDeltaposSpinCoarse);
    connect(m_clockwise, &QRadioButton::clicked, this, &CBLDCMainPage::OnClockwise);
    connect(m_counterClockwise, &QRadioButton::clicked, this, &CBLDCMainPage::OnCounterClockwise);
    connect(m_portList, &QComboBox::activated, this, &CBLDCMainPage::OnSelchangePort);
    connect(&m_link, &CMotorLink::BytesReceived, this, &CBLDCMainPage::OnComm);
    connect(&m_link, &CMotorLink::MotorStatusReported, this, &CBLDCMainPage::SetMotorStatus);
    connect(&m_link, &CMotorLink::SpeedReported, this, &CBLDCMainPage::SetSpeed);
    connect(&m_link, &CMotorLink::DutyCycleReported, this, &CBLDCMainPage::SetDutyCycle);

    // A lost port comes back by itself when its device does; meanwhile a notice says what to
    // check, and goes when the port is open again.
    m_boardLink.ReconnectWhenLost(true);
    m_boardLink.Commands().SetLossNotice([this](const QString& text) {
        // Made at the first loss, over the window the page is in (a window of its own, not a
        // control of the page).
        if (!m_lossNotice)
            m_lossNotice = new CLinkLostNotice(window());
        m_lossNotice->ShowLoss(m_comm.PortLabel(), text);
    });
    connect(&m_comm, &CMSComm::OpenChanged, this, [this](bool open) {
        if (open && m_lossNotice)
            m_lossNotice->LinkBack();
    });
    // Nor does it stay once the lost port is given up for another.
    connect(&m_boardLink.Reconnect(), &CLinkReconnect::ActiveChanged, this, [this](bool active) {
        if (!active && m_lossNotice)
            m_lossNotice->LinkBack();
    });
}

void CBLDCMainPage::BuildLinkBox()
{
    const CDialogBuilder& units = Builder();
    setFixedSize(units.MapDialogSize(kPageWidthDu, 0).width(), height());

    // The port list is wide enough for "COM1 (ttyUSB0)": it grows into the room before the
    // byte count, whose right-aligned text keeps its place.
    const QRect count = m_rxCount->geometry();
    const int countLeft = count.right() + 1 - units.MapDialogSize(36, 0).width();
    const int gap = units.MapDialogSize(4, 0).width();
    m_portList->resize(countLeft - gap - m_portList->x(), m_portList->height());
    m_rxCount->setGeometry(countLeft, count.y(), count.right() + 1 - countLeft, count.height());
    m_portList->view()->setMinimumWidth(units.MapDialogSize(110, 0).width());

    // The link's box, in the band right of the template.
    m_linkIndicator = new CLinkIndicator(this);
    m_linkIndicator->move(units.MapDialogRect(kLinkBoxLeftDu, 0, 0, 0).topLeft());
    connect(m_linkIndicator, &CLinkIndicator::PortsClicked, this, &CBLDCMainPage::OnPorts);

    const QRect button = units.MapDialogRect(kLinkBoxLeftDu + kMonitorButtonLeftDu, 0, kMonitorButtonWidthDu, kMonitorButtonHeightDu);
    m_linkMonitorButton = new QPushButton(tr("Link Monitor..."), this);
    m_linkMonitorButton->setAutoDefault(false);
    m_linkMonitorButton->setToolTip(tr("Every frame to and from the board, and the Debug page (Ctrl+D)"));
    m_linkMonitorButton->setGeometry(button.x(),
                                     m_linkIndicator->y() + m_linkIndicator->height() + units.MapDialogSize(0, kMonitorButtonGapDu).height(),
                                     button.width(), button.height());
    connect(m_linkMonitorButton, &QPushButton::clicked, this, &CBLDCMainPage::LinkMonitorClicked);

    connect(&m_health, &CLinkHealth::StateChanged, this, &CBLDCMainPage::ShowLinkState);
    connect(&m_health, &CLinkHealth::LinkReset, this, &CBLDCMainPage::ClearBoardState);
    connect(&m_comm, &CMSComm::OpenChanged, this, &CBLDCMainPage::ShowLinkDevice);
    ShowLinkState();
}

void CBLDCMainPage::ShowLinkState()
{
    m_linkIndicator->ShowState(m_health.Current(), m_health.LostText());
    // After a loss the port may lead elsewhere by now (the Ports dialog, another program's
    // profile): the box names the device that COMn opens now, as Start will.
    ShowLinkDevice();
}

void CBLDCMainPage::ShowPartialImage(bool partial)
{
    m_linkIndicator->ShowPartialImage(partial);
}

void CBLDCMainPage::ClearBoardState()
{
    m_bCleared = true;
    for (QGroupBox* group : {m_stoppedGroup, m_runningGroup})
        group->setEnabled(true);
    for (QCheckBox* box : {m_userStop, m_hardwareStop, m_timeOut, m_positioning, m_accelerating, m_locked})
        setBox(box, true, false);
    m_actualSpeed->clear();
    m_dutyCycle->clear();
    m_speed = 0; // the chart goes on, with nothing to show
    m_bSpeedPlausible = true;
}

// The board link lets go of the set and closes its port as the page goes.
CBLDCMainPage::~CBLDCMainPage()
{
    // The board link goes with the members, before this widget's children: closing its port
    // emits OpenChanged, and nothing of it may reach a page half gone.
    m_comm.disconnect(this);
    m_link.disconnect(this);
    m_health.disconnect(this);
    m_boardLink.Reconnect().disconnect(this);
    m_boardLink.disconnect(this);
}

bool CBLDCMainPage::OnInitDialog()
{
    // A port that cannot be opened is reported; the page still sets itself up so that the user
    // can pick another port.
    RunPortCommand([this] {
        m_boardLink.Commands().OpenCommPort();
        m_boardLink.Commands().SendStartupCommand();
    });
    m_rxCount->setText(QStringLiteral("0"));
    m_portList->clear();
    m_portEntries.clear();
    for (int port = 1; port <= 4; ++port)
        m_portList->addItem(QStringLiteral("COM%1").arg(port));
    m_portList->setCurrentIndex(m_parameters.m_nComPort - 1);
    RefreshPortList();
    RefreshDirection();
    return true;
}

void CBLDCMainPage::RefreshPortList()
{
    // The profile is read once for every entry, and an entry is only rewritten when its device
    // or the device's presence changed.
    const QStringList devices = Paths::ResolveComPorts(m_portList->count());
    m_portEntries.resize(devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const PortEntry entry{devices[i], SerialDevices::IsThere(devices[i])};
        if (m_portEntries[i] && *m_portEntries[i] == entry)
            continue;
        m_portEntries[i] = entry;
        const int port = int(i) + 1;
        const QString name = SerialDevices::ShortName(entry.device);
        m_portList->setItemText(int(i), entry.present ? QStringLiteral("COM%1 (%2)").arg(port).arg(name)
                                                      : QStringLiteral("COM%1 (%2 missing)").arg(port).arg(name));
        m_portList->setItemData(int(i), entry.device, Qt::ToolTipRole);
    }
    ShowLinkDevice();
}

void CBLDCMainPage::ShowLinkDevice()
{
    m_linkIndicator->ShowDevice(m_comm.GetCommPort(), m_comm.DevicePath());
    // The mark belongs to the device, and lasts from one run of the tool to the next.
    m_linkIndicator->ShowPartialImage(!m_boardLink.StartRefusal().isEmpty());
}

void CBLDCMainPage::OnPorts()
{
    const QString before = Paths::ResolveComPort(m_parameters.m_nComPort);
    CPortsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RefreshPortList();
    // A new device for the port in use takes over at once, so that the next Start goes there.
    if (Paths::ResolveComPort(m_parameters.m_nComPort) != before)
        OpenAnotherPort();
    ShowLinkDevice();
}

void CBLDCMainPage::OpenAnotherPort()
{
    // The start-up message asks the board where its motor stands, as when the tool starts:
    // what the page showed belonged to the port before.
    RunPortCommand([this] {
        m_boardLink.Commands().OpenCommPort();
        m_boardLink.Commands().SendStartupCommand();
    });
    // The list shows where each port leads now, as the Link box does.
    RefreshPortList();
}

void CBLDCMainPage::DestroyWindow()
{
    // What was sent last (a stop, above all) leaves before the port closes; at 9600 baud a
    // whole Start sequence takes about a second. The event loop runs meanwhile, without the
    // user's input.
    m_boardLink.DrainAndClose(kCloseDrainMs);
}

void CBLDCMainPage::OnShowWindow(bool show)
{
    if (show) {
        RefreshDirection();
        RefreshPortList();
    }
}

void CBLDCMainPage::PreTranslateMessage(int message)
{
    if (message == WM_MAIN_TICK) {
        UpdateSpeedPlot();
        m_health.Check();
        if (++m_nTicks % kPortListTicks == 0)
            RefreshPortList();
    }
    else if (message == WM_REFRESH_PAGE)
        RefreshDirection();
}

void CBLDCMainPage::OnComm(int count)
{
    // The link has pumped the bytes of the control's receive event through its trace and
    // receiver; the page counts them.
    m_rxByteCount += count;
    m_rxCount->setText(QString::asprintf("%d", m_rxByteCount));
}

void CBLDCMainPage::SetMotorStatus(int status, int state)
{
    // The link has stored the status in the parameter set and answers a locked motor.
    m_bCleared = false;
    if (status == Protocol::kStatusStopped) {
        m_stoppedGroup->setEnabled(true);
        setBox(m_userStop, true, state == 0);
        setBox(m_hardwareStop, true, state == 1);
        setBox(m_timeOut, true, state == 3);
        m_runningGroup->setEnabled(false);
        for (QCheckBox* box : {m_positioning, m_accelerating, m_locked})
            setBox(box, false, false);
        m_actualSpeed->clear();
        m_dutyCycle->clear();
    } else if (status == Protocol::kStatusRunning) {
        m_stoppedGroup->setEnabled(false);
        for (QCheckBox* box : {m_userStop, m_hardwareStop, m_timeOut})
            setBox(box, false, false);
        m_runningGroup->setEnabled(true);
        setBox(m_positioning, true, state == 1);
        setBox(m_accelerating, true, state == 2);
        setBox(m_locked, true, state == 3 || state == 4);
        if (state < Protocol::kStateLocked) {
            m_actualSpeed->clear();
            m_dutyCycle->clear();
        }
    }
}

void CBLDCMainPage::OnStatusBoxClicked()
{
    // The boxes only show the board's status: a click is undone at once, with the same effects
    // as a received status. With no status since the link went, they show nothing.
    if (m_bCleared) {
        ClearBoardState();
        return;
    }
    m_link.ApplyMotorStatus(m_parameters.m_nMotorStatus, m_parameters.m_nMotorState);
}

void CBLDCMainPage::SetSpeed(float rpm)
{
    // A speed that cannot be real shows as none, and the chart leaves it out.
    if (!Speed::PlausibleRpm(rpm)) {
        m_actualSpeed->clear();
        m_bSpeedPlausible = false;
        return;
    }
    m_actualSpeed->setText(QString::asprintf("%.2f", double(rpm)));
    m_speed = rpm;
    m_bSpeedPlausible = true;
}

void CBLDCMainPage::SetDutyCycle(float percent)
{
    if (!Speed::PlausibleDuty(percent)) {
        m_dutyCycle->clear();
        return;
    }
    m_dutyCycle->setText(QString::asprintf("%.2f", double(percent)));
}

void CBLDCMainPage::UpdateSpeedPlot()
{
    // Without a board to tell it, the chart shows a gap rather than the last speed or a stop
    // that nobody reported: also after the link came back, until the board has said where its
    // motor stands.
    bool known = !m_bCleared;
    switch (m_health.Current()) {
    case CLinkHealth::PortClosed:
    case CLinkHealth::PortLost:
    case CLinkHealth::Reconnecting:
    case CLinkHealth::NoAnswer: known = false; break;
    default: break;
    }
    if (!known) {
        if (m_nGapTicks < kMaxGapTicks) {
            ++m_nGapTicks;
            m_speedPlot.AddGap();
        }
        m_speedPlot.Redraw();
        RecordSpeedHistory(false);
        return;
    }
    m_nGapTicks = 0;
    const bool running = m_parameters.m_nMotorStatus != 0;
    if (running && !m_bSpeedPlausible)
        return; // the chart skips a speed that cannot be real
    m_speedPlot.AddSample(running ? m_speed : 0.0f);
    m_speedPlot.Redraw();
    RecordSpeedHistory(true);
}

void CBLDCMainPage::RecordSpeedHistory(bool known)
{
    // What the chart was fed, with the duty cycle and the status shown beside it.
    if (!known) {
        m_speedHistory.Add(std::nullopt, std::nullopt, QString());
        return;
    }
    bool parsed = false;
    const float duty = m_dutyCycle->text().toFloat(&parsed);
    const bool running = m_parameters.m_nMotorStatus != 0;
    m_speedHistory.Add(running ? m_speed : 0.0f, parsed ? std::optional<float>(duty) : std::nullopt,
                       m_bCleared ? QString() : Protocol::StatusName(m_parameters.m_nMotorStatus, m_parameters.m_nMotorState));
}

void CBLDCMainPage::NudgeDutyCycle(int delta, float fraction)
{
    // The product is taken in double, so a period of 200 gives the fine step 1, not 2: the
    // single-precision 0.01 lies just below one hundredth.
    int step = int(double(m_parameters.m_nTimer13Period) * double(fraction));
    if (step == 0)
        step = 1;
    RunPortCommand([this, delta, step] {
        if (delta == -1)
            m_boardLink.Commands().DecreaseControlValue(step); // up arrow: more duty cycle
        else
            m_boardLink.Commands().IncreaseControlValue(step);
    });
}

void CBLDCMainPage::OnDeltaposSpinFine(int delta)
{
    NudgeDutyCycle(delta, 0.01f);
}

void CBLDCMainPage::OnDeltaposSpinCoarse(int delta)
{
    NudgeDutyCycle(delta, 0.1f);
}

void CBLDCMainPage::OnClockwise()
{
    m_parameters.m_bMotorDirection = true;
    m_parameters.m_bSendScalars = true;
    m_parameters.m_bModified = true;
    RefreshDirection();
}

void CBLDCMainPage::OnCounterClockwise()
{
    m_parameters.m_bMotorDirection = false;
    m_parameters.m_bSendScalars = true;
    m_parameters.m_bModified = true;
    RefreshDirection();
}

void CBLDCMainPage::RefreshDirection()
{
    m_clockwise->setChecked(m_parameters.m_bMotorDirection);
    m_counterClockwise->setChecked(!m_parameters.m_bMotorDirection);
}

void CBLDCMainPage::OnSelchangePort(int index)
{
    m_parameters.m_nComPort = index + 1;
    // The choice is a setting of the file even when the port cannot be opened now.
    m_parameters.m_bModified = true;
    OpenAnotherPort();
}
