/*
 * Builds one parameter file in memory by drawing values from the caller's random generator and
 * appending each as a bracketed line ending in CR LF. The writer class supplies the draws and the
 * line formats, and the function at the end calls it setting by setting and returns the collected
 * bytes. Every draw advances the shared generator, so adding, removing or reordering one changes
 * what a given seed produces from there on.
 */
#include "support/RandomParameters.h"

#include <initializer_list>
#include <vector>

namespace {

class CFileWriter final {
public:
    explicit CFileWriter(std::mt19937& random)
        : m_random(random)
    {
    }

    // The distributions are made anew for each call and keep nothing, so the generator alone holds
    // the random state.
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // Both ends can come up.
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // The upper end is excluded, which is why callers name edges such as 100.0 in a list of their
    // own.
    double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
    // The list must not be empty: the last index would be -1, below the first.
    template <typename T>
    T OneOf(std::initializer_list<T> values)
    {
        return *(values.begin() + Between(0, int(values.size()) - 1));
    }

    // A setting is missing from one file in twenty: it takes its default.
    void Int(const char* section, const char* key, long long value)
    {
        // The value was already drawn by the caller, so a dropped setting still uses up its draw.
        if (Chance(0.05))
            return;
        // Keeps the low 32 bits as eight hex digits: 300 becomes 0x0000012c and -1 becomes
        // 0xffffffff.
        m_text += QByteArray("[") + section + "][" + key + "][0x"
            + QByteArray::number(static_cast<unsigned long long>(value) & 0xffffffffu, 16).rightJustified(8, '0')
            + "]\r\n";
    }
    void Text(const char* section, const char* key, const QByteArray& value)
    {
        if (Chance(0.05))
            return;
        m_text += QByteArray("[") + section + "][" + key + "][" + value + "]\r\n";
    }
    void Float(const char* section, const char* key, double value)
    {
        // Rounding to 0 to 6 decimals can carry a value over an edge: 12.79 with one decimal is
        // written as 12.8. Text makes the draw for a missing setting.
        Text(section, key, QByteArray::number(value, 'f', Between(0, 6)));
    }

    // A duty cycle: within 0 to 100 %, at an edge, or beyond.
    double Duty()
    {
        if (Chance(0.9))
            return Chance(0.1) ? OneOf({0.0, 100.0}) : Real(0, 100);
        // The wide range includes 0 to 100, so some of these values are valid after all.
        return Chance(0.5) ? OneOf({-0.5, 100.5, 101.0, 150.0, -3.0}) : Real(-60, 220);
    }
    // A ramp time in seconds: above 0 and below 12.8, at an edge, or beyond.
    double Time()
    {
        if (Chance(0.9))
            return Chance(0.1) ? OneOf({0.05, 12.75, 12.79}) : Real(0.01, 12.7);
        return Chance(0.5) ? OneOf({0.0, -3.0, 12.8, 13.0, 100.0, 0.001}) : Real(-10, 40);
    }
    // A count of events: 0 to 255, or beyond.
    long long Events()
    {
        if (Chance(0.93))
            return Chance(0.1) ? OneOf({0, 255}) : Between(0, 60);
        return OneOf({256, 300, -1, 1000, 65536});
    }
    // 0 or 1, or now and then another number.
    long long Bit() { return Chance(0.97) ? Between(0, 1) : OneOf({2, -2, 256, 7}); }

    QByteArray m_text;

private:
    // The caller's own generator, not a copy, so that the next file differs from this one.
    std::mt19937& m_random;
};

} // namespace

QByteArray RandomParameterFile(std::mt19937& random)
{
    CFileWriter w(random);
    w.Text("", "Version", "0.9");
    w.Text("", "Hex Files Location", "C:\\BLDC\\T452\\");
    w.Int("Serial Link", "COM Port", w.Between(1, 4));

    // The state table: a few states with random bits (0 states now and then).
    const int states = w.Chance(0.97) ? w.Between(1, 8) : w.OneOf({0, 32});
    w.Int("System Properties", "Number of States", states);
    // All 32 bits are random whatever the number of states, so bits beyond the last state are set
    // as well.
    for (const char* key : {"Hall0", "Hall1", "Hall2"})
        w.Int("System Properties\\Hall States", key, std::uniform_int_distribution<unsigned>()(random));
    for (const char* key : {"CC60", "CC61", "CC62", "COUT60", "COUT61", "COUT62"})
        w.Int("System Properties\\PWM States", key, std::uniform_int_distribution<unsigned>()(random));

    w.Int("System Properties", "Bridge Modulation", w.Bit());
    w.Int("System Properties\\Inactive State", "High Side", w.Bit());
    w.Int("System Properties\\Inactive State", "Low Side", w.Bit());
    w.Int("System Properties", "BLDC Mode", w.Chance(0.98) ? w.Between(0, 1) : 2);
    w.Int("System Properties", "BLDC Record Mode", w.Between(0, 1));
    w.Int("System Properties", "BLDC Diagnosis Mode", w.Between(0, 1));
    w.Int("System Properties", "BLDC Comparators Mode", w.Between(0, 1));
    // Drawn once, so that the frequency limit below (37500 or 40000) and the clock written further
    // down agree.
    const bool tenMHz = w.Chance(0.5);
    long long pwm = 0;
    // Four in five of the ordinary values stay at 100 or less. The special values ignore the
    // clock: 40000 also turns up with 10 MHz, above its 37500.
    if (w.Chance(0.92))
        pwm = w.Chance(0.8) ? w.Between(1, 100) : w.Between(1, tenMHz ? 37500 : 40000);
    else
        pwm = w.OneOf<long long>({0, -5, 37500, 37501, 40000, 40001, 99999, 4294968});
    w.Int("System Properties", "PWM Frequency", pwm);
    w.Text("System Properties", "Clock Frequency",
           w.Chance(0.98) ? QByteArray(tenMHz ? "10MHz" : "10.667MHz") : QByteArray("10mhz"));
    w.Int("System Properties", "Bridge Configuration", w.Bit());
    w.Int("System Properties", "Bridge Driver", w.Bit());
    w.Int("Motor Properties", "Number of Pole-Pairs", w.Chance(0.98) ? w.Between(1, 8) : 0);

    w.Float("Motor Properties\\Positionning Ramp", "Settling Time", w.Time());
    w.Float("Motor Properties\\Positionning Ramp", "Maximum Duty Cycle", w.Duty());
    w.Int("Motor Properties\\Positionning Ramp", "Profile", w.Chance(0.97) ? w.Between(0, 1) : w.OneOf({-1, 2, 5}));

    // The accelerating table: small, empty now and then; its values as the file holds them.
    const int points = w.Chance(0.94) ? w.Between(1, 40) : 0;
    // Each entry may be dropped on its own, so the table can have gaps below the number of points
    // written after it.
    for (int i = 0; i < points; ++i)
        w.Int("Motor Properties\\Accelerating Ramp\\Table", QByteArray("Value" + QByteArray::number(i)).constData(),
              w.Between(0, 65535));
    w.Int("Motor Properties\\Accelerating Ramp", "Nb Points", points);

    // Start and end are drawn independently, so the ramp may also fall.
    w.Float("Motor Properties\\Ramp Up", "Duty Cycle Start", w.Duty());
    w.Float("Motor Properties\\Ramp Up", "Duty Cycle End", w.Duty());
    w.Float("Motor Properties\\Ramp Up", "End Time", w.Time());
    w.Int("Motor Properties", "Number of Locking Events", w.Events());
    w.Int("Motor Properties", "Number of Non Sampling Events", w.Events());
    w.Int("Main Properties", "Motor Direction", w.Between(0, 1));
    return w.m_text;
}
