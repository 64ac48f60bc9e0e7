// Every parameter file either generates sources whose every value fits its declared C type and
// compiles, or Generate refuses it naming the setting: checked over thousands of random files,
// with the generated text read back as the firmware's compiler would read it.
#include "codegen/GenerateCode.h"
#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"

#include "support/RandomParameters.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr unsigned kSeed = 19; // a fixed seed: a failure names its file number, and repeats

// A definition of BLDC_Params.c: "<type> code <name>[<size>] = <values>;".
struct Definition {
    QByteArray type;
    QByteArray name;
    QByteArray size; // empty for a scalar
    std::vector<QByteArray> values;
};

QByteArray WithoutComments(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype comment = line.indexOf("//");
        out += (comment < 0 ? line : line.left(comment)).trimmed() + '\n';
    }
    return out;
}

// The "#define NAME value" lines of the header.
QHash<QByteArray, QByteArray> Defines(const QByteArray& header)
{
    QHash<QByteArray, QByteArray> defines;
    for (const QByteArray& line : header.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3 && words[0] == "#define")
            defines.insert(words[1], words[2]);
    }
    return defines;
}

// Every definition with an initializer; the one-entry table of the link build has none.
std::vector<Definition> Definitions(const QByteArray& source)
{
    std::vector<Definition> definitions;
    const QByteArray text = WithoutComments(source);
    for (qsizetype at = text.indexOf(" code "); at >= 0; at = text.indexOf(" code ", at + 1)) {
        const qsizetype lineStart = text.lastIndexOf('\n', at) + 1;
        const qsizetype end = text.indexOf(';', at);
        const qsizetype equals = text.indexOf('=', at);
        if (end < 0 || equals < 0 || equals > end)
            continue;
        Definition d;
        d.type = text.mid(lineStart, at - lineStart).trimmed();
        if (d.type.startsWith("extern"))
            continue;
        QByteArray declarator = text.mid(at + 6, equals - at - 6).trimmed();
        if (const qsizetype bracket = declarator.indexOf('['); bracket >= 0) {
            d.size = declarator.mid(bracket + 1, declarator.indexOf(']') - bracket - 1);
            declarator.truncate(bracket);
        }
        d.name = declarator.trimmed();
        QByteArray init = text.mid(equals + 1, end - equals - 1).trimmed();
        if (init.startsWith('{'))
            init = init.mid(1, init.lastIndexOf('}') - 1);
        for (const QByteArray& value : init.split(','))
            if (!value.trimmed().isEmpty())
                d.values.push_back(value.trimmed());
        definitions.push_back(d);
    }
    return definitions;
}

// A C integer constant: decimal or 0x hexadecimal, with a sign; a macro of the header first.
std::optional<long long> Number(QByteArray text, const QHash<QByteArray, QByteArray>& defines)
{
    text = defines.value(text, text);
    bool ok = false;
    const long long value = text.toLongLong(&ok, 0);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

// What is wrong with the generated pair, as the firmware's compiler would find it: a value its
// type cannot hold, a value cut to its low byte that is not the setting's, a table of no entry
// or of another number of entries than it declares. Empty when nothing is.
std::string Faults(const QByteArray& header, const QByteArray& source, const CBLDCParameters& set)
{
    const QHash<QByteArray, QByteArray> defines = Defines(header);
    std::string faults;
    const auto fault = [&faults](const QByteArray& name, const std::string& what) {
        faults += name.toStdString() + ": " + what + "\n";
    };
    // The values the file carries as a low byte must be the settings themselves; the Timer13
    // period the one of the frequency (in 64 bits), none without one.
    const auto steps = [](float time) -> std::optional<long long> {
        const long double value = std::trunc(static_cast<long double>(time) * 20);
        return std::isfinite(value) ? std::optional<long long>(static_cast<long long>(value)) : std::nullopt;
    };
    const long long hertz = static_cast<long long>(set.m_nPwmFrequency) * 1000;
    const QHash<QByteArray, std::optional<long long>> exact = {
        {"PositioningTableCountLimit", steps(set.m_positioningRamp.m_fSettlingTime)},
        {"RampUpCountLimit", steps(set.m_rampUp.m_fEndTime)},
        {"BLDC_Nb_Locking_Events", set.m_nLockingEvents},
        {"BLDC_NonSamplingPeriod", set.m_nNonSamplingEvents},
        {"Timer13_PeriodValue",
         hertz > 0 ? std::optional<long long>(set.GetTimerClock() / hertz - 1) : std::nullopt},
    };
    // Tables the firmware compiles whatever its mode, and those only the sensorless build does.
    const bool sensorless = set.m_nBldcMode != 0;

    for (const Definition& d : Definitions(source)) {
        const long long maximum = d.type == "ubyte" ? 255 : d.type == "unsigned short" ? 65535 : -1;
        if (maximum < 0) {
            fault(d.name, "a type of no known size: " + d.type.toStdString());
            continue;
        }
        const bool compiled = d.name != "AcceleratingTable" || sensorless;
        if (!d.size.isEmpty()) {
            const std::optional<long long> size = Number(d.size, defines);
            if (!size || (compiled && *size < 1))
                fault(d.name, "declared with " + std::to_string(size.value_or(-1)) + " entries");
            else if (compiled && size_t(*size) != d.values.size())
                fault(d.name, std::to_string(d.values.size()) + " entries for " + std::to_string(*size));
        } else if (d.values.size() != 1) {
            fault(d.name, "a scalar of " + std::to_string(d.values.size()) + " values");
        }
        for (size_t i = 0; i < d.values.size(); ++i) {
            const std::optional<long long> value = Number(d.values[i], defines);
            if (!value || *value < 0 || *value > maximum)
                fault(d.name, "entry " + std::to_string(i) + " is " + d.values[i].toStdString() + ", beyond "
                                  + d.type.toStdString());
        }
        if (exact.contains(d.name) && d.values.size() == 1) {
            const std::optional<long long> wanted = exact.value(d.name);
            if (!wanted || Number(d.values[0], defines) != *wanted || *wanted < 0 || *wanted > maximum)
                fault(d.name, d.values[0].toStdString() + " stands for " + (wanted ? std::to_string(*wanted) : "nothing"));
        }
    }
    if (!defines.contains("ACCELERATING_RAMP_NB_POINTS"))
        fault("ACCELERATING_RAMP_NB_POINTS", "not defined");
    return faults;
}

// Whether a refusal names a setting the way the pages label it.
bool NamesASetting(const QString& text)
{
    for (int s = int(Ranges::Setting::SettlingTime); s <= int(Ranges::Setting::InactiveLowSide); ++s)
        if (text.contains(Ranges::Name(Ranges::Setting(s)) + QStringLiteral(" is ")))
            return true;
    return false;
}

QByteArray Generated(CBLDCParameters& set, bool header)
{
    CTextFile file;
    file.OpenInMemory();
    if (header)
        CodeGen::WriteHeader(set, file);
    else
        CodeGen::WriteSource(set, file);
    return file.Content();
}

} // namespace

TEST(GeneratedTypes, EveryRandomFileFitsItsTypesOrIsRefusedNamingTheSetting)
{
    std::mt19937 random(kSeed);
    int refused = 0;
    int emptySensorless = 0;
    int emptyHall = 0;
    for (int n = 0; n < kFiles; ++n) {
        const QByteArray content = RandomParameterFile(random);
        CBLDCParameters set;
        set.LoadContent(content);
        CodeGen::Derive(set); // what Generate does first
        const Checks::Findings errors = Checks::Errors(Checks::ForGenerate(set));
        // What the generator writes for the set, refused or not, read back.
        const std::string faults = Faults(Generated(set, true), Generated(set, false), set);
        const std::string file = "file " + std::to_string(n) + ":\n" + content.toStdString();

        if (errors.empty()) {
            ASSERT_EQ(faults, "") << "generated although its values do not fit, " << file;
        } else {
            ++refused;
            const QString refusal = Checks::Refusal(errors);
            ASSERT_NE(faults, "") << "refused although every value fits:\n" << refusal.toStdString() << "\n" << file;
            for (const Checks::Finding& error : errors)
                ASSERT_TRUE(NamesASetting(error.text)) << error.text.toStdString() << "\n" << file;
        }
        if (set.m_acceleratingRamp.m_nNbPoints == 0) {
            const bool hall = set.m_nBldcMode == 0;
            (hall ? emptyHall : emptySensorless) += 1;
            const auto names = [](const Checks::Finding& f) { return f.setting == Ranges::Name(Ranges::Setting::NbPoints); };
            const Checks::Findings all = Checks::ForGenerate(set);
            const auto finding = std::find_if(all.begin(), all.end(), names);
            ASSERT_NE(finding, all.end()) << file;
            EXPECT_EQ(finding->severity, hall ? Checks::Severity::Warning : Checks::Severity::Error) << file;
        }
    }
    // The files try both sides, and the empty table in both modes.
    EXPECT_GT(refused, kFiles / 5);
    EXPECT_LT(refused, kFiles * 4 / 5);
    EXPECT_GT(emptySensorless, 50);
    EXPECT_GT(emptyHall, 50);
}
