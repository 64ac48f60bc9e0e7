#include "protocol/LinkFramer.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

// Every message the framer completes, as "type:data" in hex.
QStringList frame(const QByteArray& input, CLinkFramer& framer)
{
    QStringList messages;
    for (const char byte : input) {
        if (!framer.Push(uint8_t(byte)))
            continue;
        const QByteArray data(reinterpret_cast<const char*>(framer.Payload()), framer.Payload() ? framer.Length() : 0);
        messages << QStringLiteral("%1:%2").arg(framer.Type(), 2, 16, QLatin1Char('0')).arg(QString::fromLatin1(data.toHex()));
    }
    return messages;
}

} // namespace

TEST(LinkFramer, BytesInMessagesOut)
{
    QByteArray extended = bytes({0xFF, 0x0F, 0x01, 0x00});
    extended += QByteArray(256, char(0xFF)); // start bytes inside a frame are data
    const struct {
        const char* name;
        QByteArray input;
        QStringList messages;
        int endState;
    } rows[] = {
        {"status", bytes({0xFF, 0x02, 0x01, 0x03}), {"00:0103"}, CLinkFramer::WaitStart},
        {"noise before a frame", bytes({0x12, 0x34, 0xFF, 0x02, 0x01, 0x03}), {"00:0103"}, CLinkFramer::WaitStart},
        {"empty messages", bytes({0xFF, 0xE0, 0xFF, 0x60}), {"e0:", "60:"}, CLinkFramer::WaitStart},
        {"FF inside the data", bytes({0xFF, 0x12, 0xFF, 0x01}), {"10:ff01"}, CLinkFramer::WaitStart},
        {"a cut frame takes the next frame's bytes", bytes({0xFF, 0x03, 0x01, 0xFF, 0x02, 0xFF, 0x02, 0x00, 0x00}),
         {"00:01ff02", "00:0000"}, CLinkFramer::WaitStart},
        {"empty extended message", bytes({0xFF, 0x0F, 0x00, 0x00, 0x02, 0x01}), {"00:"}, CLinkFramer::WaitStart},
        {"extended length", extended, {QStringLiteral("00:") + QString(512, QLatin1Char('f'))}, CLinkFramer::WaitStart},
        {"waiting for the low length byte", bytes({0xFF, 0xFF, 0x01}), {}, CLinkFramer::LengthLow},
        {"waiting for data", bytes({0xFF, 0x22, 0x03}), {}, CLinkFramer::Data},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CLinkFramer framer;
        EXPECT_EQ(frame(row.input, framer), row.messages);
        EXPECT_EQ(framer.m_rxState, row.endState);
    }
}

TEST(LinkFramer, AMessageStaysReadableUntilTheNextByte)
{
    CLinkFramer framer;
    for (const char byte : bytes({0xFF, 0x13, 0x03, 0xE8}))
        EXPECT_FALSE(framer.Push(uint8_t(byte)));
    ASSERT_TRUE(framer.Push(0x07));
    EXPECT_EQ(framer.Type(), 0x10);
    EXPECT_EQ(framer.Length(), 3u);
    EXPECT_EQ(framer.At(0), 0x03);
    EXPECT_EQ(framer.At(2), 0x07);
    EXPECT_EQ(framer.At(3), 0x00); // beyond the message
    ASSERT_NE(framer.Payload(), nullptr);
    // The next byte lets it go, whatever it is.
    EXPECT_FALSE(framer.Push(0x00));
    EXPECT_EQ(framer.Payload(), nullptr);
    EXPECT_EQ(framer.At(0), 0x00);
}
