// CPort: one input or output channel of a comms window: byte framing, its decoder and encoder, status lamp, rate and data age.
#pragma once

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/Decode.h"
#include "core/base/Spell.h"
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/Sync.h"
#include "statbuf/StatBuf.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CESetObj;
class CSnsrInf;

// Lamp values a port shows for itself; owners may set others for their own states.
enum {
    PORT_LAMP_REJECTED = 0,
    PORT_LAMP_INCOMPLETE = 1,
    PORT_LAMP_COMPLETE = 2,
    PORT_LAMP_IDLE = 3,
};

class CPort : public CObject, public CDecoderPort, private CommsBus::ISensorSource {
    ORU_DECLARE_DYNAMIC(CPort)

public:
    static constexpr int kDefaultRxSize = 1000;
    static constexpr int kMaxRxSize = 65536;

    CPort();
    ~CPort() override;
    CPort(const CPort&) = delete;
    // Assigning one port to another changes nothing.
    CPort& operator=(const CPort&) { return *this; }

    virtual void Settings(CESetObj& obj);
    virtual void SendData(char* text);
    void SendData(TX_MSG* msg) override;
    // Hands a decoder's whole ZDA second on to the owner.
    void ProcessZDA(CTm80& time, const CUtcTime& utc) override;
    // One received byte; 1 when it completed a message. Port kinds that frame otherwise override it.
    virtual int NewByte(double t, unsigned char b);
    // NewByte's framing without the virtual call, for the loops that feed a port byte by byte: nearly
    // every byte of a text port is one more of its line, kept in a few instructions inlined into the
    // caller's loop, and the line's end goes out of line. A line feed goes with the end: it may be the
    // one after a CR terminator. A binary port's bytes go straight to its decoder's framing. A port
    // kind with framing of its own hides this with its own TakeByte, so feed a port through its own type.
    int TakeByte(double t, unsigned char b)
    {
        if (!m_sync)
            return BinaryByte(t, b);
        if (b != m_syncChar && b != '\n') [[likely]] {
            Keep(t, b);
            return 0;
        }
        return LineByte(t, b);
    }
    // The bytes of one read, all arrived at t; the number of messages they completed. Line ends are
    // found a block at a time, so a line costs one copy, however long the junk around it.
    int NewBytes(double t, const uint8_t* bytes, size_t n);
    virtual void UpdateUIAgeLEDHz(double t);

    // One complete message (the received bytes): raw record, echo, decoder and lamp.
    void Decode(double t, const std::string& msg);
    void Encode(double t, const std::string& text);
    void Enable(int on);
    void SetDecode();
    void SetEncode();
    void SetBaud();
    // The data-age check, once per trigger; 1 when the lamp or the age state changed to be shown.
    int SetDataAge(double now);
    void CfgBufSize(int ignored, int size);
    void CfgPort() {}

    CDecode* GetDecoder() const { return m_decoder; }
    CEncode* GetEncoder() const { return m_encoder; }
    int GetByteCount() const { return int(m_at - m_buf.data()); }
    // Lines dropped whole because they were longer than the buffer holds (RxSize - 1 bytes).
    uint32_t GetOverflows() const { return m_overflows; }
    // Messages refused by the decoders chosen since the port was made (a checksum wrong or missing, a
    // value out of its range, a sentence or line the decoder does not read), and those of them whose
    // checksum was wrong or missing: the counts outlive a change of decoder.
    uint64_t GetRefused() const { return m_refused; }
    uint64_t BadChecksums() const { return m_badChecksums; }
    // RxSize as kept: 1 to kMaxRxSize, and kDefaultRxSize for 0 or less.
    static int ClampRxSize(int size);

    // ---- settings ----
    int m_echo = 0;
    uint8_t m_baud = 0;
    uint8_t m_dataBits = 0;
    uint8_t m_parity = 0;
    uint8_t m_stopBits = 0;
    uint8_t m_flowControl = 0;
    int m_sync = 1;
    uint8_t m_syncChar = '\n';
    int m_rx = 1;
    int m_rxSize = kDefaultRxSize;
    int m_bank = 0;
    double m_alarmAge = 2.0;
    int m_decode = 0;
    int m_format = 0;
    std::string m_comPort;
    int m_encode = 0;

    // ---- state set by the owner ----
    CPortOwner* m_owner = nullptr;
    int m_portNum = 0;
    double m_charTime = 0.0;
    int m_routing = 0;
    // The alarm line of the port's data age; the owner gives each of its ports a line of its own.
    uint32_t m_ageAlarm = CommsAlarm::kPortAge;
    // What the operator calls the port ("PC port 2", "hub port A"), for reports that name it.
    std::string m_name = "PC port 1";
    // The owner places the port: its alarm lines and its name follow the kind and place.
    void SetPlace(CommsAlarm::EPortKind kind, int place);

    // ---- state shown by the owner ----
    int m_lamp = PORT_LAMP_IDLE;
    // The rate shown before the first complete set, and while the sets come no time apart.
    static constexpr std::string_view kNoRate = "0.0";
    // Complete sets a second, or a word in their place; written through ShowRate.
    std::string m_rateText{kNoRate};
    // The row shows text in place of the rate until the next complete set.
    void ShowRate(std::string_view text);
    double m_lastSetTime = 0.0;
    double m_spareTime = 0.0;
    double m_dataAge = 0.0;
    std::string m_lastMsg; // received bytes (Latin-1); CommsText::ToUtf8 for display
    // What the row says beyond its lamp: what went wrong with the port and what to do about it, or
    // how many messages were refused; empty while there is nothing to say. Main thread.
    std::string m_status;

private:
    // A record the decoder gave out: the program's table of sources learns its type and bank came from here.
    void Gave(const CSnsrInf& rec) override;
    void ResizeBuffer();
    // The data-age alarm raised at the start of a stale spell and cleared at its end.
    void SayAge(bool stale);
    // One more byte of the text line being collected.
    void Keep(double t, unsigned char b)
    {
        // The place is read before the byte is stored: a char store may alias any member, so read
        // after it the place would be loaded again.
        char* const at = m_at;
        if (at == m_buf.data())
            m_msgStart = t - m_charTime;
        *at = char(b);
        m_at = at + 1;
        if (at + 1 == m_bufEnd) [[unlikely]]
            Wrapped();
    }
    // A byte of a binary port. Into a datagram window it is a store and two looks, inlined into the caller's
    // loop as a text byte is, for nearly every byte ends no datagram; the datagram's end and a decoder that
    // frames otherwise go out of line.
    int BinaryByte(double t, unsigned char b)
    {
        // A text line begun before the port went binary is not kept.
        m_at = m_buf.data();
        CDatagramWindow* const window = m_echo ? nullptr : m_datagrams;
        if (!window)
            return FramedByte(t, b);
        if (!window->Take(t - m_charTime, b)) [[likely]]
            return 0;
        return DatagramEnd(*window);
    }
    // TakeByte's cases out of line: a line's end or a line feed; and a line longer than the buffer.
    [[gnu::noinline]] int LineByte(double t, unsigned char b);
    [[gnu::noinline]] int LineEnd(double t);
    [[gnu::noinline]] void Wrapped();
    // A binary byte the port echoes, or whose decoder frames it other than in a datagram window: the
    // decoder's own Frame, which for a window is the same push.
    [[gnu::noinline]] int FramedByte(double t, unsigned char b);
    // The datagram that ended at the byte the window took last, decoded.
    [[gnu::noinline]] int DatagramEnd(CDatagramWindow& window);
    // Text framing of a run of bytes without a line end.
    void Append(double t, const uint8_t* bytes, size_t n);
    void CompleteSet(double t, int& rxMask, int expMask);
    // The decoder refused msg: counted, and the row says why; the console hears each new reason once.
    [[gnu::noinline]] void Refused(const std::string& msg);

    std::vector<char> m_buf;
    // Where the line's next byte goes and the end of the buffer, rather than a count and a size: a byte
    // kept takes fewer instructions. The buffer holds RxSize - 1 bytes of a line; a byte stored at its
    // last place makes the line too long.
    char* m_at = nullptr;
    char* m_bufEnd = nullptr;
    double m_msgStart = 0.0;
    std::string m_msg; // a binary decoder's message as it frames it; its capacity is kept
    CMutex m_mx;
    CDecode* m_decoder = nullptr;
    // The decoder's datagram window, when it frames in one (CDecode::m_datagrams): looked at every byte.
    CDatagramWindow* m_datagrams = nullptr;
    CEncode* m_encoder = nullptr;
    CStatBuf m_intervals;
    // The sum and count of intervals m_rateText was written from; a NaN sum while it shows a word.
    double m_rateSum = std::numeric_limits<double>::quiet_NaN();
    unsigned m_rateCount = 0;
    uint32_t m_overflows = 0;
    // The line being collected outgrew the buffer: its bytes are dropped up to its end.
    bool m_overlong = false;
    uint64_t m_refused = 0;
    uint64_t m_badChecksums = 0;
    std::string m_said;          // the reason said last on the console
    CSpell m_ageSpell;           // the data-age line is raised and not yet cleared
    uint32_t m_ageSaid = 0;      // the code it was raised under (the alarm code may change meanwhile)
    bool m_refusalShown = false; // m_status holds a refusal's reason
    std::unique_ptr<CSnsrInf> m_raw;
    // The types and banks of record the program's table of sources was told of last, and when
    // (CoarseSeconds): a port's decoder gives a few, each many times a second.
    struct Told {
        int type = -1;
        int bank = -1;
        double at = 0.0;
    };
    static constexpr double kRetell = 1.0;
    static constexpr size_t kToldKept = 4;
    Told m_told[kToldKept];
    // The coarse clock as read for the message being decoded, NaN until its first record: a message
    // gives up to a few records in the same microseconds, and the clock's step is milliseconds.
    double m_toldNow = std::numeric_limits<double>::quiet_NaN();
};
