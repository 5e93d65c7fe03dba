// CLumDevice: what every sonar head and hub shares (header, send gates, destination, replies, short commands); CLumaroFlashBlock.
#pragma once

#include "sonarnet/LumNetHost.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSerialConfig.h"

#include "platform/sys/Sync.h"
#include "platform/sys/UdpSocket.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One image region of a firmware programming job.
class CLumaroFlashBlock {
public:
    void Free();

    uint32_t programmingType = 0;
    uint32_t startAddress = 0x800000;
    uint32_t length = 0; // of data, which a job reads on its own thread while the device lives
    std::vector<uint8_t> data;
};

// A mutex with a busy flag: one handler of a record kind at a time, later arrivals dropped.
struct CLumGuard {
    CMutex mutex;
    std::atomic<uint32_t> busy{0};

    // Runs work unless the kind is busy or its mutex is not had within waitMs; false when dropped.
    template <class F> bool Run(F&& work, uint32_t waitMs = 1000)
    {
        if (busy.load())
            return false;
        if (!mutex.Lock(waitMs))
            return false;
        busy = 1;
        work();
        mutex.Unlock();
        busy = 0;
        return true;
    }
};

class CLumDevice {
public:
    static constexpr uint32_t kDefaultAlt = Sys::MakeIPv4(192, 168, 2, 201);
    static constexpr uint32_t kDefaultMask = Sys::MakeIPv4(255, 255, 255, 0);

    explicit CLumDevice(ILumNetHost* net, uint16_t id);
    virtual ~CLumDevice();
    CLumDevice(const CLumDevice&) = delete;
    CLumDevice& operator=(const CLumDevice&) = delete;

    // Copies the model name: "Unknown Lumaro Device" for buffers over 9 bytes, else "Unknown".
    virtual void GetDeviceName(char* buffer, int length);
    // Writes link version, id and flag into the packet and sends it, unless a gate refuses.
    virtual void Send(uint8_t* packet, int length, int flag);
    // Hands a notification to the client handler in the modes that receive them.
    virtual void Notify(int code, int length, void* packet);
    // Where packets go: the alternative address once the client switched to it, else the default.
    uint32_t Destination() const;

    // The reply handlers shared by sonars and hubs; buf holds len bytes.
    void OnReplyD(const uint8_t* buf, int len);
    void OnReplyE(const uint8_t* buf, int len);
    void OnReplyNotify(char type, const uint8_t* buf, int len);
    void OnReplyM(const uint8_t* buf, int len);
    // Sends the offline configuration when the last info reply asks for it.
    void OfflineConfigCheck();

    // Short commands.
    void SendStayAlive();
    void SendCommand32(uint8_t type, uint32_t value, bool mk2Flag = false);
    void SendCommand16(uint8_t type, uint16_t value);
    void SendReboot(uint32_t how) { SendCommand32(LumRec::kReboot, how); }
    void SendDiagRequest() { SendCommand32(LumRec::kDiagRequest, 0, true); }
    void SendRetry(uint16_t kind, uint16_t index, uint16_t count);
    void SendResetMaxTemps();
    void SendProductionTest(int run, uint32_t first, uint32_t second);
    void SendFlashLed();
    void SendReadFlash(uint32_t address) { SendCommand32(LumRec::kFlashRead, address); }
    void SendWriteFlash(uint32_t address, const uint8_t* data, bool last);
    void SendInfoBlock(uint16_t block) { SendCommand32(LumRec::kInfoBlock, block); }
    void SendNetworkConfig();
    // The configuration writes 0x24: a new alternative address (packed, first octet in the top
    // byte; the mask's last octet is sent as 0) and a new id.
    void SendAltAddress(uint32_t packedAddress, uint32_t packedMask, uint32_t flagWord);
    void SendProgramId(uint16_t newId, bool notKept);
    void SendLEDTest(bool on);

    // MDIO register-write messages: entries of 16-bit words after a byte count that counts itself.
    void MDIOInit();
    void MDIOAddWord(uint16_t w);
    void MDIOAddReg(uint16_t reg, uint16_t valueWord);
    void MDIOSend();
    uint16_t MDIOCount() const;
    // Sends an MDIO message of its own, a lead word and count register writes {register, value
    // word}, leaving the message the client may be building in mdio as it is.
    void SendMDIOWrites(uint16_t lead, const uint16_t (*writes)[2], int count);
    // The flag byte of commands that second-generation heads take with flag 30.
    uint8_t Mk2Flag() const;
    static bool IsMk2Type(int type) { return LumRec::HeadFamily::Mk2(type); }

    ILumNetHost* network;
    std::atomic<uint8_t> linkVersion{1};
    uint32_t networkOptions[4] = {0, 0, 0, 0};
    // The link state that the receive thread and the client's calls share, under linkStateMutex:
    // the MDIO message being built, the VDSL setting, the diagnostic words and the link rates.
    mutable CMutex linkStateMutex;
    double linkRates[2] = {0.0, 0.0};
    uint8_t networkConfig[LumRec::kNetworkConfigSize];
    uint8_t offlineConfig[LumRec::kOfflineConfigSize];
    uint8_t mdio[LumRec::MDIO::kSize];
    uint16_t vdslSetting = 0;
    CLumSerialConfig serialConfig;
    CMutex linkMutex;
    std::atomic<uint32_t> linkSilence{0};
    CLumGuard guardD, guardE, guardI, guardJ, guardK, guardM;
    std::atomic<uint16_t> id;
    std::atomic<int> headType{0};
    std::atomic<bool> txToAlt{false};
    std::atomic<bool> infoSeen{false};
    // Where this device's datagrams other than statuses are taken from, kept here so that the
    // receive path finds it without a look-up. The network alone reads and writes it, under its
    // list lock.
    CLumRxSender rxSender;
    // Deleted while a dispatch was serving it: every list walk passes it by until it is destroyed.
    std::atomic<bool> deleted{false};
    // Set by the client, read by the receive thread for every ping.
    std::atomic<uint16_t> surveyEnable{0};
    std::atomic<uint32_t> altAddress{kDefaultAlt};
    std::atomic<uint32_t> altMask{kDefaultMask};
    uint16_t info[6] = {0, 0, 0, 0, 0, 0};
    // Copies of the shared link state, taken under its lock.
    uint16_t VDSLSetting() const;
    void InfoWords(uint16_t out[6]) const;
    void LinkRates(double out[2]) const;
    uint8_t lastD[CLumFlashReply::kAckSize];
    uint8_t lastE[CLumFlashReply::kDataRecordSize];
    CEvent dEvent{false, false};
    CEvent eEvent{false, false};
    // The flash block whose 'D' and 'E' replies the last flash job waited for (both carry the block's
    // address); kAnyFlashBlock before the first. Replies for another block still reach the client,
    // but never lastD, lastE or their events: a late or repeated reply must not pass for the
    // awaited block's, or a block the head never wrote would count as verified.
    static constexpr uint32_t kAnyFlashBlock = 0xFFFFFFFF;
    std::atomic<uint32_t> awaitedFlashBlock{kAnyFlashBlock};
    // Before each flash write or read of a job: from now on only that block's replies count, and
    // any that came before are forgotten.
    void AwaitFlashReplies(uint32_t address);
    // The 'E' replies that came while a job waited, since it began: those that named the block it
    // waited for, and those that named another or none. A job whose every read-back named none of
    // its blocks talks to a head whose read-backs carry no block address: it says so as it fails,
    // where it would otherwise show only time-outs.
    std::atomic<uint32_t> readBacksAwaited{0}, readBacksOther{0};
    // 4: the link is up; ping and zoom configurations leave only then.
    std::atomic<int> operatingState{0};

    // Programming job state (firmware and modifiers).
    uint32_t programmingType = 0, firstRegionWord = 0, regionStart = 0, regionSize = 0, blockCount = 0;
    uint8_t retriesPerBlock = 1;
    std::atomic<bool> abortProgramming{false};
    std::atomic<bool> programming{false};
    CLumaroFlashBlock flashBlocks[2];

protected:
    // Aborts a running programming job and waits for its end. A derived device calls it first in
    // its own destructor: the job calls this device's virtual Send, which must still be its own.
    void EndProgramming();
    // Starts an outgoing packet: type at 0, zero at 4-5, one at 7.
    static void InitHeader(uint8_t* p, uint8_t type);
    // Finishes an outgoing packet with the link version, this device's id and flag; false, leaving
    // it as it is, when it is shorter than a header or the device may not send (ids 0 and 1 send
    // only in production mode).
    bool StampHeader(uint8_t* packet, int length, int flag);
    void InitNetworkConfig();
};
