// Coefficient transfers: TransferCoefficients against answering and silent sub-units, and the modifier image's block transfer.
#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumCoeffTransfer.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"
#include "sonarnet/tests/LumTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
struct Sent {
    std::vector<uint8_t> bytes;
    int flag;
};

// Sub-units answering each piece from inside the send, as a head on the wire would shortly after.
struct Head {
    TransferCoefficients* t = nullptr;
    std::vector<Sent> sent;
    uint8_t answering = 0; // bits of the sub-units that answer
    int seqSkew = 0;       // answer with the sequence number shifted by this much

    TransferCoefficients::SendFn Fn()
    {
        return [this](uint8_t* p, int n, int flag) {
            sent.push_back({std::vector<uint8_t>(p, p + n), flag});
            for (uint8_t bit : {2, 4, 8, 16}) {
                if (!(flag & bit) || !(answering & bit))
                    continue;
                uint8_t ack[9] = {'W', 1, 0, 0, 0, 0, 2, bit, uint8_t(p[8] + seqSkew)};
                t->OnAck(ack, sizeof ack);
            }
        };
    }
};

std::vector<uint8_t> Table(int n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = uint8_t(i * 7);
    return v;
}
} // namespace

TEST(LumCoeffTransfer, AllSubUnitsAcknowledgeEveryPiece)
{
    Head head;
    head.answering = 2 | 4;
    TransferCoefficients t(head.Fn(), 0xC1, 0x1234, 2 | 4, 2000);
    head.t = &t;
    const std::vector<uint8_t> table = Table(4096 + 100);
    ASSERT_TRUE(t.Run(table.data(), int(table.size())));
    ASSERT_EQ(head.sent.size(), 5u);
    for (size_t i = 0; i < head.sent.size(); ++i) {
        const std::vector<uint8_t>& p = head.sent[i].bytes;
        EXPECT_EQ(p.size(), i < 4 ? 1033u : 109u);
        EXPECT_EQ(p[0], 0xC1);
        EXPECT_EQ(LumBytes::U16(p.data(), 2), 0x1234);
        EXPECT_EQ(p[6], 6);
        EXPECT_EQ(p[7], 1);
        EXPECT_EQ(p[8], i);
        EXPECT_EQ(head.sent[i].flag, 6);
        EXPECT_EQ(
            std::vector<uint8_t>(p.begin() + 9, p.end()),
            std::vector<uint8_t>(table.begin() + long(i) * 1024, table.begin() + long(i) * 1024 + long(p.size()) - 9));
    }
}

TEST(LumCoeffTransfer, SilentSubUnitIsDroppedAfterThreeWaits)
{
    Head head;
    head.answering = 2;
    TransferCoefficients t(head.Fn(), 0xC0, 7, 2 | 4, 30);
    head.t = &t;
    const std::vector<uint8_t> table = Table(2048);
    EXPECT_FALSE(t.Run(table.data(), int(table.size())));
    // Piece 0 goes to both, then twice more to the silent one; after its third miss piece 1
    // goes to the answering sub-unit alone.
    ASSERT_EQ(head.sent.size(), 4u);
    EXPECT_EQ(head.sent[0].flag, 6);
    EXPECT_EQ(head.sent[1].flag, 4);
    EXPECT_EQ(head.sent[2].flag, 4);
    EXPECT_EQ(head.sent[3].flag, 2);
    EXPECT_EQ(head.sent[3].bytes[8], 1);
}

TEST(LumCoeffTransfer, StaleAcknowledgementOrAbortFails)
{
    {
        Head head;
        head.answering = 2;
        head.seqSkew = -1; // answers name the previous piece
        TransferCoefficients t(head.Fn(), 0xC4, 7, 2, 20);
        head.t = &t;
        const std::vector<uint8_t> table = Table(100);
        EXPECT_FALSE(t.Run(table.data(), int(table.size())));
    }
    {
        Head head; // nobody answers; the abort ends the wait at once
        TransferCoefficients t(head.Fn(), 0xC4, 7, 2, 60000);
        head.t = &t;
        const std::vector<uint8_t> table = Table(100);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            t.Abort();
        });
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(t.Run(table.data(), int(table.size())));
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    }
}

TEST(LumCoeffTransfer, ModifierImageBlocks)
{
    COTFMutex m;
    std::vector<std::vector<uint8_t>> sent;
    auto send = [&](uint8_t* p, int n) { sent.emplace_back(p, p + n); };
    auto source = [](const CLumaroModifierVars&, std::vector<uint8_t>& out) {
        out.assign(2u << 20, 0x11);
        return true;
    };
    m.state = 1;
    ASSERT_TRUE(m.BlockTransferStep(send, source));
    for (int b = 0; b < 7; ++b) {
        m.OnBlockAck(uint16_t(b));
        ASSERT_TRUE(m.BlockTransferStep(send, source));
    }
    ASSERT_EQ(LumBytes::U16(sent.back().data(), 8), 7);
    // An acknowledgement of an older block resends the current one.
    m.OnBlockAck(5);
    ASSERT_TRUE(m.BlockTransferStep(send, source));
    EXPECT_EQ(LumBytes::U16(sent.back().data(), 8), 7);
    for (int b = 7; b < 2047; ++b) {
        m.OnBlockAck(uint16_t(b));
        ASSERT_TRUE(m.BlockTransferStep(send, source));
    }
    EXPECT_EQ(LumBytes::U16(sent.back().data(), 8), 0x87FF);
    EXPECT_EQ(sent.back().size(), 1034u);
    m.OnBlockAck(2047);
    EXPECT_FALSE(m.BlockTransferStep(send, source));
    EXPECT_EQ(m.state, 3);
    EXPECT_EQ(sent.size(), 2049u); // 2048 blocks and the one resend
}

// Second-generation gain: a switch is asked for only when nothing is still on its way, and a change
// made while curves are being sent goes after them instead of being lost.
TEST(LumGainModel, SwitchWaitsForBothTransfersAndAChangeDuringOneIsKept)
{
    CLumaroNetwork net; // never started: the steps below send through the test's own function
    CLumSonar* s = net.FindOrCreateSonar(5);
    s->SetHeadType(33);
    auto& m = dynamic_cast<CLumGainModel&>(*s->gain);
    std::vector<std::vector<uint8_t>> sent;
    auto send = [&](uint8_t* p, int n, int) { sent.emplace_back(p, p + n); };
    std::atomic<bool> stop{false};

    // The rescale curve goes and is acknowledged: loaded.
    ASSERT_TRUE(m.SetRescalePercent(40));
    ASSERT_TRUE(m.StartTransfers());
    m.WorkerStep(send, stop);
    ASSERT_EQ(sent.size(), 1u);
    uint8_t ack[9] = {0xD9};
    ack[8] = 40;
    ASSERT_TRUE(m.OnReply(ack, sizeof ack));
    m.WorkerStep(send, stop);
    ASSERT_EQ(m.RescaleState(), 3);
    EXPECT_TRUE(m.Mk2SwitchWanted());

    // Curves on their way: no switch yet, and a new percent gain waits for them.
    m.coeffs.MarkChanged();
    ASSERT_TRUE(m.StartTransfers());
    m.coeffs.SetState(2);
    EXPECT_FALSE(m.Mk2SwitchWanted());
    m.coeffs.SetPercentGain(51);
    EXPECT_FALSE(m.coeffs.StartTransferIfChanged());
    m.coeffs.SetState(3); // the transfer that was running ends
    EXPECT_TRUE(m.Mk2SwitchWanted());
    EXPECT_TRUE(m.coeffs.StartTransferIfChanged()) << "51 % goes next";
    EXPECT_EQ(m.coeffs.GetState(), 1);
    net.Stop();
}

// A profiler table's acknowledgement that arrives while another thread holds the beam-forming lock is
// kept: the next step sends the next block. (The receive thread cannot wait for the lock, and nothing
// else moves the transfer on.)
TEST(LumGainModel, AProfilerAcknowledgementWhileTheLockIsBusyMovesTheTransferOn)
{
    CLumaroNetwork net; // never started: the steps below send through the test's own function
    CLumSonar* s = net.FindOrCreateSonar(5);
    s->SetHeadType(3);
    auto& m = dynamic_cast<CLumGainModel&>(*s->gain);
    std::vector<std::vector<uint8_t>> sent;
    auto send = [&](uint8_t* p, int n, int) { sent.emplace_back(p, p + n); };
    std::atomic<bool> stop{false};
    m.requested.gainWord = 0x4ABC; // flat tables
    m.requested.changed = 1;
    ASSERT_TRUE(m.StartTransfers());
    m.WorkerStep(send, stop);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][LumRec::Transfer::kSelector], 0);

    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CMutexLock l(s->beamForming.mutex);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint8_t ack[CLumShortReply::kByteReplySize] = {uint8_t(LumRecordType::GainAckW)};
    ack[CLumShortReply::kValue] = 0;
    EXPECT_TRUE(m.OnReply(ack, sizeof ack));
    release = true;
    holder.join();

    m.WorkerStep(send, stop);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][LumRec::kType], sent[0][LumRec::kType]);
    EXPECT_EQ(sent[1][LumRec::Transfer::kSelector], 1) << "the next block, not the first again";
    net.Stop();
}

// A gain-table block or rescale curve that hears nothing (it or its acknowledgement lost on the way)
// goes again once its wait is out, a few times; then the transfer gives up, the head keeps its old
// gain and the operator is told once.
TEST(LumGainModel, UnansweredTransfersGoAgainAfterTheirWaitThenGiveUpAndSaySo)
{
    const struct Row {
        const char* what;
        int headType;
        uint32_t resends;
    } rows[] = {
        {"profiler gain tables", 3, uint32_t(CLumBlockTransfer::kMaxTimeouts)},
        {"rescale curve", 33, uint32_t(CLumGainModel::kMaxRescaleResends)},
    };
    for (const Row& r : rows) {
        CLumaroNetwork net; // never started: the steps below send through the test's own function
        CLumSonar* s = net.FindOrCreateSonar(5);
        s->SetHeadType(r.headType);
        auto& m = dynamic_cast<CLumGainModel&>(*s->gain);
        std::vector<std::vector<uint8_t>> sent;
        auto send = [&](uint8_t* p, int n, int) { sent.emplace_back(p, p + n); };
        std::atomic<bool> stop{false};
        if (r.headType == 3) {
            m.requested.gainWord = 0x4ABC; // flat tables
            m.requested.changed = 1;
        } else {
            ASSERT_TRUE(m.SetRescalePercent(40));
        }
        ASSERT_TRUE(m.StartTransfers()) << r.what;
        m.ackWaitMs = 60000;
        m.WorkerStep(send, stop); // the first block of table A, or the curve
        m.WorkerStep(send, stop); // the first block of table B
        const size_t first = sent.size();
        ASSERT_GE(first, 1u) << r.what;
        m.WorkerStep(send, stop);
        EXPECT_EQ(sent.size(), first) << r.what << ": nothing goes again while the wait runs";

        auto tap = std::make_unique<LumTest::CMessageTap>();
        m.ackWaitMs = 0;
        for (uint32_t i = 0; i < r.resends; ++i)
            m.WorkerStep(send, stop);
        ASSERT_EQ(sent.size(), first + r.resends) << r.what;
        EXPECT_EQ(sent.back(), sent[0]) << r.what << ": the first block or curve again";
        EXPECT_EQ(m.timedOutResends, r.resends) << r.what;
        EXPECT_TRUE(tap->Said().empty()) << r.what;

        m.WorkerStep(send, stop);
        m.WorkerStep(send, stop);
        const std::vector<std::string> said = tap->Said();
        tap.reset();
        EXPECT_EQ(sent.size(), first + r.resends) << r.what << ": given up, nothing more goes";
        EXPECT_EQ(m.unanswered, 1u) << r.what;
        ASSERT_EQ(said.size(), 1u) << r.what;
        EXPECT_EQ(said[0].rfind("Lumaro: Sonar 5 did not acknowledge its new gain tables", 0), 0u) << said[0];
        EXPECT_FALSE(m.Mk2SwitchWanted()) << r.what;
        EXPECT_FALSE(m.GainTablesLoaded()) << r.what;
        EXPECT_TRUE(m.GainTablesIdle()) << r.what;
        if (r.headType != 3) {
            EXPECT_EQ(m.RescaleState(), LumRec::kTransferIdle);
        }
        net.Stop();
    }
}
