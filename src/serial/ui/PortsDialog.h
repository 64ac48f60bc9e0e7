#pragma once

#include "serial/SerialDevices.h"

#include <QDialog>
#include <QList>
#include <QTimer>

#include <array>

class QComboBox;
class QLabel;
class QTableWidget;

// "Ports...": the serial devices plugged in (device, description, manufacturer, serial number,
// USB id, stable /dev/serial/by-id name), read again every second while the dialog is open, and
// which device each of COM1 to COM4 opens. An adapter with a stable name is offered by it. OK
// writes the choices to the profile keys Ports/COMn, so parameter files keep naming their port
// 1 to 4; an empty choice is the system's default device for that COMn.
class CPortsDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPorts = 4;
    static constexpr int kRefreshMs = 1000;
    // The device table's columns: device, description, manufacturer, serial number, USB id,
    // the COM ports that open it, its stable name.
    static constexpr int kColumns = 7;
    static constexpr int kStableColumn = 6;

    explicit CPortsDialog(QWidget* parent = nullptr);

    QTableWidget* DeviceTable() const { return m_table; }
    // The device chosen for COMn, n = 1..4: an editable list of what is present.
    QComboBox* Assignment(int port) const { return m_assign[size_t(port - 1)]; }
    QLabel* AssignmentState(int port) const { return m_state[size_t(port - 1)]; }
    // Warns when two of COM1 to COM4 open one device; hidden otherwise.
    QLabel* SharedWarning() const { return m_shared; }

    // Reads the device list again and shows what changed.
    void Refresh();

public slots:
    void accept() override;

private:
    void FillTable();
    void FillAssignmentLists();
    void UpdateStates();

    QTableWidget* m_table = nullptr;
    std::array<QComboBox*, kPorts> m_assign{};
    std::array<QLabel*, kPorts> m_state{};
    QLabel* m_shared = nullptr;
    std::array<QString, kPorts> m_initial;
    QList<CSerialDevice> m_devices;
    QTimer m_refresh;
};
