// The framer of the UDP controller on its own: packets built for texts, datagrams unframed, ping sentences checked and broadcast.
#include "comms/udp/FramedSerialPacket.h"

#include "comms/ports/tests/ReportTap.h"
#include "comms/udp/tests/UdpTap.h"
#include "sonarnet/LumBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UdpTest::Framed;

TEST(UdpFraming, TextOfNCharactersIsOnePacketOfNPlus17Bytes)
{
    CFramedSerialPacketManager framer;
    // A time 3 s and 250 ms after the framer's base second.
    const int64_t sent = framer.BaseSeconds() + 3;
    for (size_t n : {size_t(1), size_t(13), size_t(2000), size_t(CFramedSerialPacketManager::kMaxText)}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'x');
        framer.ArmTx();
        framer.SendFramedPacket(text.c_str(), int(n) + 1, sent, 250);
        const std::vector<uint8_t>& p = framer.TxPacket();
        ASSERT_EQ(p.size(), n + 17);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 1);
        EXPECT_EQ(LumBytes::U16(p.data(), 2), n + 13);
        EXPECT_EQ(LumBytes::U16(p.data(), 4), 0);
        EXPECT_EQ(p[6], 0x05);
        EXPECT_EQ(p[7], 0x01);
        EXPECT_EQ(LumBytes::U32(p.data(), 8), 3u);
        EXPECT_EQ(LumBytes::U32(p.data(), 12), 250000u);
        EXPECT_EQ(std::string(p.begin() + 16, p.end() - 1), text);
        EXPECT_EQ(p.back(), 0);
    }
}

TEST(UdpFraming, NothingIsBuiltUnlessArmedOrWhenTheTextIsTooLong)
{
    CFramedSerialPacketManager framer;
    const std::string tooLong(CFramedSerialPacketManager::kMaxText + 1, 'x');
    framer.ArmTx();
    EXPECT_FALSE(framer.SendFramedPacket(tooLong.c_str(), int(tooLong.size()) + 1, framer.BaseSeconds(), 0));
    EXPECT_TRUE(framer.TxPacket().empty());
    // A reset leaves the ready flag set: nothing goes until the sender arms it again.
    framer.ResetTx();
    framer.SendFramedPacket("abc", 4, framer.BaseSeconds(), 0);
    EXPECT_TRUE(framer.TxPacket().empty());
    EXPECT_FALSE(CFramedSerialPacketManager::FitsPacket(tooLong.size()));
    EXPECT_TRUE(CFramedSerialPacketManager::FitsPacket(tooLong.size() - 1));
}

// What each received sentence becomes, and what it broadcasts.
struct SentenceCase {
    const char* text;
    EFramedRx result;
    int broadcast;      // 0: none
    int value;          // trigger payload
    uint8_t stallFlags; // both stall flags
    uint32_t alarm;     // 0: none
};

TEST(UdpFraming, PingSentencesAreCheckedBeforeTheyAreBroadcast)
{
    const SentenceCase cases[] = {
        {"$PQVXTRP,1*44", EFramedRx::TriggerPing, ORUMSG_TRIGGER_PING, 1, 0, 0},
        {"$PQVXTRP,1*45", EFramedRx::BadChecksum, 0, 0, 0, 3111},
        {"$PQVXSTP,0*44", EFramedRx::StallPing, ORUMSG_STALL_PING, 0, 0, 0},
        {"$PQVXSTP,5*41", EFramedRx::StallPing, ORUMSG_STALL_PING, 0, 1, 0},
        {"$PQVXSTP,1*44", EFramedRx::BadChecksum, 0, 0, 0, 3110},
        // Blanks before the token (they count in the checksum), lower-case digits, a line end after it.
        {"$PQVXSTP,1 *65\r\n", EFramedRx::StallPing, ORUMSG_STALL_PING, 0, 1, 0},
        {"$PQVXTRP,6\t*4a", EFramedRx::TriggerPing, ORUMSG_TRIGGER_PING, 6, 0, 0},
        // A token of four characters or more, none, or not hex: no sentence of ours.
        {"$PQVXTRP,1*4444", EFramedRx::Ignored, 0, 0, 0, 0},
        {"$PQVXTRP,1*444", EFramedRx::Ignored, 0, 0, 0, 0},
        {"$PQVXTRP,1", EFramedRx::Ignored, 0, 0, 0, 0},
        {"$PQVXTRP,1*", EFramedRx::Ignored, 0, 0, 0, 0},
        {"$PQVXTRP,1*4G", EFramedRx::Ignored, 0, 0, 0, 0},
        {"$PQVXTRP,*44", EFramedRx::Ignored, 0, 0, 0, 0},
        {"$PQVXTRPX,1*0C", EFramedRx::Ignored, 0, 0, 0, 0},
        // A number beyond an int.
        {"$PQVXTRP,99999999999*44", EFramedRx::Ignored, 0, 0, 0, 0},
        {"Sonar is pinging", EFramedRx::Text, 0, 0, 0, 0},
    };
    UdpTest::PingTap tap;
    for (const SentenceCase& c : cases) {
        SCOPED_TRACE(c.text);
        tap.Clear();
        CommsTest::ReportTap reports;
        CFramedSerialPacketManager framer;
        const std::vector<uint8_t> packet = Framed(c.text);
        EXPECT_EQ(framer.ReceivePacket(packet.data(), int(packet.size())), c.result);
        EXPECT_EQ(framer.RxText(), c.text);
        const std::vector<UdpTest::Ping> stalls = tap.Of(ORUMSG_STALL_PING);
        const std::vector<UdpTest::Ping> triggers = tap.Of(ORUMSG_TRIGGER_PING);
        EXPECT_EQ(stalls.size(), c.broadcast == ORUMSG_STALL_PING ? 1u : 0u);
        EXPECT_EQ(triggers.size(), c.broadcast == ORUMSG_TRIGGER_PING ? 1u : 0u);
        if (!triggers.empty()) {
            EXPECT_EQ(triggers[0].value, c.value);
        }
        if (!stalls.empty()) {
            EXPECT_EQ(stalls[0].stallOn, c.stallFlags);
            EXPECT_EQ(stalls[0].stall, c.stallFlags);
        }
        for (uint32_t code : {3110u, 3111u}) {
            const auto alarms = reports.Alarms(code);
            EXPECT_EQ(alarms.size(), code == c.alarm ? 1u : 0u) << code;
            if (!alarms.empty()) {
                EXPECT_EQ(alarms[0].state, 1);
            }
        }
    }
}

TEST(UdpFraming, DatagramsAreReadOnlyAsFarAsTheyReach)
{
    UdpTest::PingTap tap;
    CFramedSerialPacketManager framer;
    const std::vector<uint8_t> trigger = Framed("$PQVXTRP,1*44");
    // 4 to 15 bytes: no whole header.
    for (int n = 4; n < SFramedHeader::kSize; ++n)
        EXPECT_EQ(framer.ReceivePacket(trigger.data(), n), EFramedRx::Dropped) << n;
    // A length field that promises more than came: the cut payload is dropped.
    EXPECT_EQ(framer.ReceivePacket(trigger.data(), int(trigger.size()) - 1), EFramedRx::Dropped);
    EXPECT_TRUE(tap.Of(ORUMSG_TRIGGER_PING).empty());

    // A 1000-character text (as a sending controller may put in) keeps its first 256 characters,
    // and a datagram beyond the packet buffer is read only as far as the buffer reaches.
    std::string longText;
    for (int i = 0; i < 1000; ++i)
        longText += char('a' + i % 26);
    std::vector<uint8_t> big = Framed(longText);
    big.resize(4000, 'z');
    EXPECT_EQ(framer.ReceivePacket(big.data(), int(big.size())), EFramedRx::Text);
    EXPECT_EQ(framer.RxLength(), CFramedSerialPacketManager::kRxCapacity);
    EXPECT_EQ(framer.RxText(), longText.substr(0, 256));

    // A length field below the header's own 12 bytes gives an empty text.
    std::vector<uint8_t> shortLength = Framed("abc");
    LumBytes::Put16(shortLength.data(), SFramedHeader::kLength, 3);
    EXPECT_EQ(framer.ReceivePacket(shortLength.data(), int(shortLength.size())), EFramedRx::Text);
    EXPECT_EQ(framer.RxText(), "");
}

} // namespace
