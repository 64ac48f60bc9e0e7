#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A run file as the monitor's Record writes one, made up: Start sent at `startAt`, then
// Positioning, Accelerating and Locked (at `lockedAt`), a speed and a duty report every 100 ms
// from there, and a stop at `endAt`. Times in seconds since the recording began.
struct SyntheticRun {
    double startAt = 0.5;
    double lockedAt = 2.0;
    double endAt = 10.0;
    int period = 1000; // the speed frames' timer period: a higher period, a lower speed

    QByteArray Content() const
    {
        const auto t = [](double s) { return QByteArray::number(s, 'f', 6); };
        QByteArray out = "torquell-run 1\n# made up\n"
                         "set clock=10MHz pole-pairs=2 bldc-mode=1 diagnosis=0 timer13-period=1874\n"
                         "open -0.1 COM1 (/dev/ttyS0)\n";
        out += "rx " + t(0.05) + " ff020000\n";
        out += "tx " + t(startAt) + " ff00ff2101ff00ff10\n";
        out += "rx " + t(startAt + 0.1) + " ff020101\n";
        out += "rx " + t((startAt + lockedAt) / 2) + " ff020102\n";
        out += "rx " + t(lockedAt) + " ff020103\n";
        for (double s = lockedAt + 0.1; s < endAt - 0.05; s += 0.1) {
            out += "rx " + t(s) + " ff13" + QByteArray::number(period, 16).rightJustified(4, '0') + "07\n";
            out += "rx " + t(s + 0.01) + " ff2203a9\n";
        }
        out += "rx " + t(endAt) + " ff020000\n";
        out += "end " + t(endAt) + "\n";
        return out;
    }

    bool WriteTo(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(Content()) >= 0;
    }
};
