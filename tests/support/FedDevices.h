#pragma once

#include "serial/SerialDevices.h"

#include "boardsim/SimBoard.h"

#include <list>

// A device list the test writes itself, installed for its lifetime in place of the system's
// (which never lists a pseudo-terminal).
class CFedDevices final : public CSerialDeviceSource {
public:
    QList<CSerialDevice> devices;

    CFedDevices() { m_previous = SerialDevices::SetSource(this); }
    ~CFedDevices() override { SerialDevices::SetSource(m_previous); }
    CFedDevices(const CFedDevices&) = delete;
    CFedDevices& operator=(const CFedDevices&) = delete;

    QList<CSerialDevice> Devices() const override { return devices; }

    // A USB adapter as the system would describe it.
    CSerialDevice& Add(const QString& device, const QString& description = QStringLiteral("USB-Serial Controller"))
    {
        CSerialDevice entry;
        entry.device = device;
        entry.description = description;
        entry.manufacturer = QStringLiteral("Prolific");
        entry.serialNumber = QStringLiteral("SN%1").arg(devices.size() + 1);
        entry.vendorId = 0x067b;
        entry.productId = 0x2303;
        devices.push_back(entry);
        return devices.back();
    }

    // A USB adapter of another make, with the stable name the system links to it.
    CSerialDevice& AddAdapter(const QString& device, const QString& stableName)
    {
        CSerialDevice& adapter = Add(device, QStringLiteral("FT232R USB UART"));
        adapter.manufacturer = QStringLiteral("FTDI");
        adapter.serialNumber = QStringLiteral("A1B2C3");
        adapter.vendorId = 0x0403;
        adapter.productId = 0x6001;
        adapter.stableName = stableName;
        return adapter;
    }

private:
    const CSerialDeviceSource* m_previous = nullptr;
};

// Unplugs the board and plugs it in again on another tty, as an adapter that the system numbers
// anew: spare boards (kept in `others`, as other adapters) take the freed numbers meanwhile.
// False when it came back on the same tty however often it was tried.
inline bool PlugInOnAnotherTty(CSimBoard& board, std::list<CSimBoard>& others)
{
    const QString first = board.DevicePath();
    for (int attempt = 0; attempt < 8; ++attempt) {
        board.Close();
        board.GiveBackNumber();
        if (!others.emplace_back().Open() || !board.Open())
            return false;
        if (board.DevicePath() != first)
            return true;
    }
    return false;
}
