#include "cli/Output.h"

#include <gtest/gtest.h>

namespace {

// The two tables the commands print: `ports` (indented, "-" for what a device does not tell)
// and the summary after several ports (numbers set to the right). Columns line up on the
// widest cell, a header included; a last column of words is never padded.
TEST(TableLines, ColumnsLineUpInBothStyles)
{
    const QList<QStringList> devices{{QStringLiteral("DEVICE"), QStringLiteral("SERIAL"), QStringLiteral("STABLE NAME")},
                                     {QStringLiteral("/dev/ttyUSB10"), QString(), QStringLiteral("usb-a")},
                                     {QStringLiteral("/dev/ttyS0"), QStringLiteral("A1"), QString()}};
    EXPECT_EQ(Cli::TableLines(devices, {QStringLiteral("  "), QStringLiteral("-")}),
              (QStringList{QStringLiteral("  DEVICE         SERIAL  STABLE NAME"),
                           QStringLiteral("  /dev/ttyUSB10  -       usb-a"),
                           QStringLiteral("  /dev/ttyS0     A1      -")}));

    const QList<QStringList> summary{{QStringLiteral("Port"), QStringLiteral("Result"), QStringLiteral("Bytes"), QStringLiteral("Time")},
                                     {QStringLiteral("COM1"), QStringLiteral("complete"), QStringLiteral("7650"), QStringLiteral("12.5 s")},
                                     {QStringLiteral("/dev/ttyUSB3"), QString(), QStringLiteral("-"), QStringLiteral("0.1 s")}};
    EXPECT_EQ(Cli::TableLines(summary, {QString(), QString(), 2}),
              (QStringList{QStringLiteral("Port          Result    Bytes    Time"),
                           QStringLiteral("COM1          complete   7650  12.5 s"),
                           QStringLiteral("/dev/ttyUSB3                -   0.1 s")}));
}

} // namespace
