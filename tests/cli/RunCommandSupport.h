#pragma once

// Shared by the run command's tests: a checker for the report's schema, the parameter file the
// command loads, and helpers that open and inspect several simulated boards at once.

#include "support/LinkTestSupport.h"

#include "support/CliRun.h"
#include "support/TextCapture.h"

#include "cli/Commands.h"
#include "cli/Interrupts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

inline QString schemaErrors(const QJsonValue& value, const QJsonObject& schema, const QJsonObject& root, const QString& where);

// What is wrong with the properties of an object or the items of an array, with where.
inline QString memberErrors(const QJsonValue& value, const QJsonObject& schema, const QJsonObject& root, const QString& where)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        for (const QJsonValue& name : schema.value(QStringLiteral("required")).toArray()) {
            if (!object.contains(name.toString()))
                return where + QStringLiteral(": lacks ") + name.toString();
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!properties.contains(it.key())) {
                if (schema.value(QStringLiteral("additionalProperties")) == QJsonValue(false))
                    return where + QStringLiteral(": unexpected ") + it.key();
                continue;
            }
            const QString wrong = schemaErrors(it.value(), properties.value(it.key()).toObject(), root, where + QLatin1Char('.') + it.key());
            if (!wrong.isEmpty())
                return wrong;
        }
    }
    if (value.isArray() && schema.contains(QStringLiteral("items"))) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString wrong = schemaErrors(array[i], schema.value(QStringLiteral("items")).toObject(), root,
                                               QStringLiteral("%1[%2]").arg(where).arg(i));
            if (!wrong.isEmpty())
                return wrong;
        }
    }
    return QString();
}

// The parts of JSON Schema the report's schema uses: type, const, enum, required, properties,
// additionalProperties false, items, minItems, minimum, maximum, pattern, if/then/else and $ref
// into $defs. Returns
// what is wrong, with where; empty when the value holds to the schema.
inline QString schemaErrors(const QJsonValue& value, const QJsonObject& schema, const QJsonObject& root, const QString& where)
{
    if (schema.contains(QStringLiteral("$ref"))) {
        const QString ref = schema.value(QStringLiteral("$ref")).toString();
        const QJsonObject target = root.value(QStringLiteral("$defs")).toObject().value(ref.section(QLatin1Char('/'), -1)).toObject();
        if (target.isEmpty())
            return where + QStringLiteral(": unknown $ref ") + ref;
        return schemaErrors(value, target, root, where);
    }
    const auto typeIs = [&value](const QString& type) {
        if (type == QLatin1String("integer"))
            return value.isDouble() && value.toDouble() == std::floor(value.toDouble());
        return (type == QLatin1String("object") && value.isObject()) || (type == QLatin1String("array") && value.isArray())
               || (type == QLatin1String("string") && value.isString()) || (type == QLatin1String("number") && value.isDouble())
               || (type == QLatin1String("boolean") && value.isBool()) || (type == QLatin1String("null") && value.isNull());
    };
    if (schema.contains(QStringLiteral("type"))) {
        const QJsonValue type = schema.value(QStringLiteral("type"));
        QStringList types;
        if (type.isArray()) {
            for (const QJsonValue& one : type.toArray())
                types << one.toString();
        } else {
            types << type.toString();
        }
        if (std::none_of(types.cbegin(), types.cend(), typeIs))
            return where + QStringLiteral(": not of type ") + types.join(QLatin1Char('|'));
    }
    if (schema.contains(QStringLiteral("const")) && value != schema.value(QStringLiteral("const")))
        return where + QStringLiteral(": not the constant");
    if (schema.contains(QStringLiteral("enum")) && !schema.value(QStringLiteral("enum")).toArray().contains(value))
        return where + QStringLiteral(": not one of the enum");
    if (schema.contains(QStringLiteral("if"))) {
        const bool holds = schemaErrors(value, schema.value(QStringLiteral("if")).toObject(), root, where).isEmpty();
        const QString branch = holds ? QStringLiteral("then") : QStringLiteral("else");
        if (schema.contains(branch)) {
            const QString wrong = schemaErrors(value, schema.value(branch).toObject(), root, where);
            if (!wrong.isEmpty())
                return wrong + QStringLiteral(" (the ") + branch + QStringLiteral(" of an if)");
        }
    }
    if (value.isArray() && schema.contains(QStringLiteral("minItems"))
        && value.toArray().size() < schema.value(QStringLiteral("minItems")).toInt())
        return where + QStringLiteral(": fewer items than the minimum");
    if (value.isDouble()) {
        if (schema.contains(QStringLiteral("minimum")) && value.toDouble() < schema.value(QStringLiteral("minimum")).toDouble())
            return where + QStringLiteral(": below the minimum");
        if (schema.contains(QStringLiteral("maximum")) && value.toDouble() > schema.value(QStringLiteral("maximum")).toDouble())
            return where + QStringLiteral(": above the maximum");
    }
    if (value.isString() && schema.contains(QStringLiteral("pattern"))
        && !QRegularExpression(schema.value(QStringLiteral("pattern")).toString()).match(value.toString()).hasMatch())
        return where + QStringLiteral(": does not match the pattern");
    return memberErrors(value, schema, root, where);
}

inline QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline ::testing::AssertionResult holdsToSchema(const QJsonObject& report)
{
    const QJsonObject schema = readJson(QStringLiteral(TORQUELL_SOURCE_DIR "/docs/run-report.schema.json"));
    if (schema.isEmpty())
        return ::testing::AssertionFailure() << "the schema cannot be read";
    const QString wrong = schemaErrors(report, schema, schema, QStringLiteral("report"));
    if (!wrong.isEmpty())
        return ::testing::AssertionFailure() << wrong.toStdString();
    return ::testing::AssertionSuccess();
}

// Defaults with changes, saved where the command line will load it.
inline QString parameterFile(const std::function<void(CBLDCParameters&)>& change = [](CBLDCParameters&) {})
{
    CBLDCParameters set;
    LoadDefaults(set);
    change(set);
    const QString path = TestEnv::WorkDir() + QStringLiteral("/bench.parameters");
    set.Save(path);
    return path;
}

inline QString reportOf(const QString& device)
{
    return TestEnv::WorkDir() + QStringLiteral("/run-%1.json").arg(QFileInfo(device).fileName());
}

inline bool locked(const CSimBoard& board)
{
    return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.GetPhase() == CLinkFirmware::Locked; });
}

inline int status(const CSimBoard& board)
{
    return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); });
}

inline CMotorConfig stalling()
{
    CMotorConfig motor;
    motor.neverLocks = true;
    return motor;
}

// Opens every board; their devices, fewer when one would not open.
template <size_t N>
inline QStringList openAll(std::array<CSimBoard, N>& boards)
{
    QStringList devices;
    for (CSimBoard& board : boards) {
        QString error;
        if (!board.Open(&error)) {
            ADD_FAILURE() << error.toStdString();
            break;
        }
        devices << board.DevicePath();
    }
    return devices;
}

// After a Ctrl+C: every motor stopped, and each report says it was interrupted and the stop confirmed.
template <size_t N>
inline void expectInterruptedAndStopped(const std::array<CSimBoard, N>& boards, const QStringList& devices)
{
    for (size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(devices[qsizetype(i)].toStdString());
        EXPECT_EQ(status(boards[i]), 0);
        const QJsonObject report = readJson(reportOf(devices[qsizetype(i)]));
        EXPECT_TRUE(holdsToSchema(report));
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toObject().value(QStringLiteral("result")).toString(), QStringLiteral("interrupted"));
        EXPECT_TRUE(report.value(QStringLiteral("stop_confirmed")).toBool());
    }
}
