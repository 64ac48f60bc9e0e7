#include "serial/ui/PortsDialog.h"

#include "platform/Paths.h"
#include "platform/Profile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kPortsSection = QStringLiteral("Ports");

QString comName(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

} // namespace

CPortsDialog::CPortsDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Ports"));

    auto* present = new QGroupBox(tr("Serial devices present"), this);
    m_table = new QTableWidget(0, kColumns, present);
    m_table->setHorizontalHeaderLabels({tr("Device"), tr("Description"), tr("Manufacturer"), tr("Serial number"),
                                        tr("USB id"), tr("Used as"), tr("Stable name")});
    m_table->horizontalHeaderItem(kStableColumn)
        ->setToolTip(tr("The adapter's name in /dev/serial/by-id: it stays the same from one plug-in to the next"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumSize(560, 130);
    auto* presentLayout = new QVBoxLayout(present);
    presentLayout->addWidget(m_table);

    auto* assigned = new QGroupBox(tr("COM ports"), this);
    auto* grid = new QGridLayout(assigned);
    for (int port = 1; port <= kPorts; ++port) {
        const size_t i = size_t(port - 1);
        m_initial[i] = Profile::GetString(kPortsSection, comName(port));
        auto* name = new QLabel(comName(port) + QLatin1Char(':'), assigned);
        m_assign[i] = new QComboBox(assigned);
        m_assign[i]->setEditable(true);
        m_assign[i]->setInsertPolicy(QComboBox::NoInsert);
        m_assign[i]->setMinimumWidth(220);
        m_assign[i]->lineEdit()->setPlaceholderText(tr("default: %1").arg(Paths::DefaultComDevice(port)));
        m_assign[i]->setToolTip(tr("The device %1 opens; empty for %2").arg(comName(port), Paths::DefaultComDevice(port)));
        name->setBuddy(m_assign[i]);
        m_state[i] = new QLabel(assigned);
        m_state[i]->setMinimumWidth(110);
        grid->addWidget(name, port - 1, 0);
        grid->addWidget(m_assign[i], port - 1, 1);
        grid->addWidget(m_state[i], port - 1, 2);
        connect(m_assign[i], &QComboBox::currentTextChanged, this, [this] {
            UpdateStates();
            FillTable();
        });
    }
    grid->setColumnStretch(1, 1);
    m_shared = new QLabel(assigned);
    m_shared->setObjectName(QStringLiteral("sharedDeviceWarning"));
    m_shared->setWordWrap(true);
    m_shared->setStyleSheet(QStringLiteral("color: #b00000"));
    m_shared->hide();
    grid->addWidget(m_shared, kPorts, 0, 1, 3);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(present, 1);
    layout->addWidget(assigned);
    layout->addWidget(buttons);

    m_devices = SerialDevices::Present();
    FillAssignmentLists();
    for (int port = 1; port <= kPorts; ++port)
        Assignment(port)->setCurrentText(m_initial[size_t(port - 1)]);
    FillTable();
    UpdateStates();

    // Devices come and go while the dialog is open (an adapter plugged in).
    connect(&m_refresh, &QTimer::timeout, this, &CPortsDialog::Refresh);
    m_refresh.start(kRefreshMs);
}

void CPortsDialog::Refresh()
{
    const QList<CSerialDevice> devices = SerialDevices::Present();
    if (devices != m_devices) {
        m_devices = devices;
        FillAssignmentLists();
        FillTable();
    }
    UpdateStates(); // a chosen path may have come or gone without being listed
}

void CPortsDialog::FillTable()
{
    const QString selected = m_table->currentRow() >= 0 && m_table->item(m_table->currentRow(), 0)
        ? m_table->item(m_table->currentRow(), 0)->text()
        : QString();
    m_table->setRowCount(int(m_devices.size()));
    for (int row = 0; row < int(m_devices.size()); ++row) {
        const CSerialDevice& device = m_devices[row];
        QStringList usedAs;
        for (int port = 1; port <= kPorts; ++port) {
            const QString chosen = Assignment(port)->currentText().trimmed();
            if (chosen == device.device || (!device.stableName.isEmpty() && chosen == device.stableName))
                usedAs << comName(port);
        }
        const QString cells[kColumns] = {device.device,   device.description, device.manufacturer,
                                         device.serialNumber, device.UsbId(), usedAs.join(QStringLiteral(", ")),
                                         device.stableName};
        for (int column = 0; column < kColumns; ++column) {
            auto* item = m_table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(row, column, item);
            }
            item->setText(cells[column]);
            if (column == kStableColumn)
                item->setToolTip(cells[column]); // long, and the table may scroll it away
        }
        if (device.device == selected)
            m_table->selectRow(row);
    }
    m_table->resizeColumnsToContents();
}

void CPortsDialog::FillAssignmentLists()
{
    for (int port = 1; port <= kPorts; ++port) {
        QComboBox* combo = Assignment(port);
        const QString chosen = combo->currentText();
        const QSignalBlocker quiet(combo);
        combo->clear();
        // An adapter is offered by its stable name: the port then follows it to whatever tty
        // the next plug-in gives it.
        for (const CSerialDevice& device : m_devices) {
            combo->addItem(SerialDevices::OpenName(device));
            combo->setItemData(combo->count() - 1, SerialDevices::Describe(device), Qt::ToolTipRole);
        }
        combo->setCurrentText(chosen);
    }
}

void CPortsDialog::UpdateStates()
{
    QStringList devices;
    for (int port = 1; port <= kPorts; ++port) {
        const QString chosen = Assignment(port)->currentText().trimmed();
        const QString device = chosen.isEmpty() ? Paths::DefaultComDevice(port) : chosen;
        devices << device;
        QLabel* state = AssignmentState(port);
        if (SerialDevices::IsThere(device)) {
            state->setText(chosen.isEmpty() ? tr("default, present") : tr("present"));
            state->setStyleSheet(QString());
        } else {
            state->setText(tr("missing"));
            state->setStyleSheet(QStringLiteral("color: #b00000"));
        }
    }
    // Allowed, but a parameter file's port and another then reach the same board.
    const QStringList shared = SerialDevices::SharedDeviceWarnings(devices);
    m_shared->setText(shared.isEmpty() ? QString() : tr("Warning: %1.").arg(shared.join(QStringLiteral("; "))));
    m_shared->setVisible(!shared.isEmpty());
}

void CPortsDialog::accept()
{
    for (int port = 1; port <= kPorts; ++port) {
        const QString chosen = Assignment(port)->currentText().trimmed();
        if (chosen != m_initial[size_t(port - 1)])
            Profile::WriteString(kPortsSection, comName(port), chosen);
    }
    QDialog::accept();
}
