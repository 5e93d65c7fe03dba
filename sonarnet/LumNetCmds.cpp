// CLumNetCmds: network and serial configuration records and the configuration-area jobs.
#include "sonarnet/LumNetCmds.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumDevice.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"

#include <algorithm>
#include <cstring>

using namespace LumBytes;
namespace NC = LumRec::NetCfg;
namespace SC = LumRec::SerialCfg;

// Edits a device's stored network and serial configuration records, and copies data to and from
// the configuration area of its flash. The record setters change memory only; SendSerialConfig is
// what sends a serial record. WriteConfiguration and ReadConfiguration both begin with
// StartConfigJob, which checks the arguments, waits for the link and picks the flash area by head
// type. They then go block by block, calling AwaitFlashReplies before each request and reading the
// reply under its guard mutex.
CLumNetCmds::BaudWords CLumNetCmds::Baud(uint32_t baud)
{
    switch (baud) {
    case 2400: return {5208, 50000};
    case 4800: return {2604, 50000};
    case 19200: return {651, 50000};
    case 38400: return {325, 25000};
    case 57600: return {217, 12500};
    case 115200: return {108, 6250};
    // A rate that is not listed is not refused: it gets the same pair that SetDefaults stores.
    default: return {1302, 50000};
    }
}

void CLumNetCmds::SetIFGs(CLumDevice& d, uint8_t gap1, uint8_t gap2)
{
    d.networkConfig[NC::kGap1] = gap1;
    d.networkConfig[NC::kGap2] = gap2;
}

void CLumNetCmds::GetIFGs(CLumDevice& d, uint8_t* gap1, uint8_t* gap2)
{
    if (gap1)
        *gap1 = d.networkConfig[NC::kGap1];
    if (gap2)
        *gap2 = d.networkConfig[NC::kGap2];
}

void CLumNetCmds::SetAdvertiseGigaBit(CLumDevice& d, int on)
{
    if (on & 0xFFFF)
        d.networkConfig[NC::kAdvertiseGigabit] = uint8_t(on);
}

void CLumNetCmds::SetOption(CLumDevice& d, int option, int on)
{
    // Options outside 0 to 3 are ignored. Only the low 16 bits of the switch count, so 0x10000 is
    // off.
    if (option >= 0 && option < 4)
        d.networkOptions[option] = (on & 0xFFFF) ? 1 : 0;
}

void CLumNetCmds::SetRS232BaudRate(CLumDevice& d, uint32_t baud)
{
    const BaudWords w = Baud(baud);
    Put16(d.networkConfig, NC::kBaudDivisor, w.divisor);
    Put16(d.networkConfig, NC::kBaudWord2, w.word2);
}

void CLumNetCmds::SetInterPacketGap(CLumDevice& d, uint16_t gap)
{
    Put16(d.networkConfig, NC::kInterPacketGap, gap);
}

uint16_t CLumNetCmds::GetInterPacketGap(CLumDevice& d)
{
    return U16(d.networkConfig, NC::kInterPacketGap);
}

void CLumNetCmds::SetRS232Routing(CLumDevice& d, uint32_t port, int routed)
{
    // First-generation links always route to the network.
    const bool toNetwork = (routed & 0xFFFF) || d.linkVersion == 1;
    // Only the low three bits of the port are kept, so port 9 is stored as 1.
    Put16(d.networkConfig, NC::kRouting, uint16_t((port & 7) + (toNetwork ? NC::kRoutedToNetwork : 0)));
}

void CLumNetCmds::SetDefaults(CLumDevice& d)
{
    for (auto& o : d.networkOptions)
        o = 0;
    d.networkConfig[NC::kAdvertiseGigabit] = 0;
    d.networkConfig[NC::kRateAdaption] = 0;
    Put16(d.networkConfig, NC::kBaudDivisor, 1302);
    Put16(d.networkConfig, NC::kBaudWord2, 50000);
    Put16(d.networkConfig, NC::kInterPacketGap, 0);
    Put16(d.networkConfig, NC::kRouting, NC::kRoutedToNetwork);
    Put16(d.networkConfig, NC::kTrailer, NC::kTrailerValue);
    d.serialConfig.Defaults();
}

void CLumNetCmds::SetSerialBaudRate(CLumDevice& d, int index, uint32_t baud)
{
    if (index != 0 && index != 1)
        return;
    const BaudWords w = Baud(baud);
    Put16(d.serialConfig.packet[index], SC::kBaudDivisor, w.divisor);
    Put16(d.serialConfig.packet[index], SC::kBaudWord2, w.word2);
}

void CLumNetCmds::SetSerialTimeStamps(CLumDevice& d, int index, int flags)
{
    if (index != 0 && index != 1)
        return;
    uint8_t b = uint8_t(flags);
    // Bit 0 is set along with any other flag, so flags of 4 are stored as 5. First-generation
    // links have it set even when flags is 0.
    if (flags || d.linkVersion == 1)
        b |= 1;
    d.serialConfig.packet[index][SC::kTimeStamps] = b;
}

void CLumNetCmds::SendSerialConfig(CLumDevice& d, int index)
{
    if (index != 0 && index != 1)
        return;
    uint8_t p[CLumSerialConfig::kSize];
    std::memcpy(p, d.serialConfig.packet[index], sizeof p);
    d.Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void CLumNetCmds::UseAltAddress(CLumDevice& d, uint32_t address, uint32_t mask)
{
    // The two refused values leave the earlier address in place, but the mask is still replaced.
    if (address != 0xFFFFFFFFu && address != kRefusedAltAddress)
        d.altAddress = address;
    d.altMask = mask;
}

void CLumNetCmds::MDIOAddVDSLReg(CLumDevice& d, uint16_t reg, uint8_t value)
{
    // The value goes in the high byte and 1 in the low byte: 0x12 becomes 0x1201.
    d.MDIOAddReg(reg, uint16_t(value * 256 + 1));
}

uint32_t CLumNetCmds::ConfigArea(int headType)
{
    namespace HF = LumRec::HeadFamily;
    if (HF::FirstGen(headType))
        return 0x760000;
    if (HF::Classic(headType))
        return 0xF60000;
    if (HF::Mk2(headType))
        return 0x18A0000;
    // Zero stands for no known area; StartConfigJob turns it into kNoArea.
    return 0;
}

bool CLumNetCmds::WaitReady(CLumDevice& d, const JobTiming& t)
{
    // Waits at most readyTries times readyWaitMs, reporting progress before each sleep. The state
    // is tested once more after the loop, so a link that comes up during the last sleep still
    // counts.
    for (int i = 0; i < t.readyTries && d.operatingState != LumRec::kLinkUp; ++i) {
        d.network->CallProgress(LumCodes::Firmware::kWaitReady);
        Sys::SleepMs(t.readyWaitMs);
    }
    return d.operatingState == LumRec::kLinkUp;
}

// Returns 0 when the job may go on, and otherwise the code that the caller returns unchanged. The
// count is cleared only once its pointer has been checked.
int CLumNetCmds::StartConfigJob(CLumDevice& d, const void* data, int length, int* count, const JobTiming& t,
                                uint32_t& area)
{
    if (!data || !count || length < 0 || length > kMaxConfigLength)
        return kBadArguments;
    *count = 0;
    if (!WaitReady(d, t))
        return kNotReady;
    area = ConfigArea(d.headType);
    return area ? 0 : kNoArea;
}

int CLumNetCmds::WriteConfiguration(CLumDevice& d, const void* data, int length, int* written, const JobTiming& t)
{
    uint32_t area = 0;
    if (const int refusal = StartConfigJob(d, data, length, written, t, area))
        return refusal;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    int result = kWriteDone;
    for (int done = 0; done < length; done += kBlock) {
        uint8_t block[kBlock];
        const int n = std::min(kBlock, length - done);
        // A last block that is only partly filled is padded with 0xFF, and the comparison below
        // covers the padding too.
        std::memset(block, 0xFF, sizeof block);
        std::memcpy(block, src + done, size_t(n));
        // Replies to an earlier job or block must not pass for this block's.
        d.AwaitFlashReplies(area + uint32_t(done));
        d.SendWriteFlash(area + uint32_t(done), block, true);
        if (!d.dEvent.Wait(t.dWaitMs))
            return kWriteTimeout;
        {
            CMutexLock l(d.guardD.mutex);
            // An error status does not stop the job: the remaining blocks are still written, and
            // kWriteError is returned at the end unless a time-out or a difference ends it sooner.
            if (U16(d.lastD, CLumFlashReply::kStatus) & CLumFlashReply::kErrorBits)
                result = kWriteError;
        }
        if (!d.eEvent.Wait(t.eWaitMs))
            return kWriteTimeout;
        bool same;
        {
            CMutexLock l(d.guardE.mutex);
            same = std::memcmp(d.lastE + CLumFlashReply::kDataHeader, block, kBlock) == 0;
        }
        // Returns before the count is updated, so *written covers only blocks whose read-back
        // matched.
        if (!same)
            return kWriteDiffers;
        *written = done + n;
    }
    return result;
}

int CLumNetCmds::ReadConfiguration(CLumDevice& d, void* buffer, int length, int* read, const JobTiming& t)
{
    uint32_t area = 0;
    if (const int refusal = StartConfigJob(d, buffer, length, read, t, area))
        return refusal;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    int result = kReadDone;
    // Every byte is read, the last one of an odd length too, and never more than the caller asked for.
    for (int done = 0; done < length; done += kBlock) {
        bool got = false;
        // Each attempt sets up the wait and sends the request again; when all have failed, *read
        // still tells how many bytes came from earlier blocks.
        for (int attempt = 0; attempt < t.readAttempts && !got; ++attempt) {
            d.AwaitFlashReplies(area + uint32_t(done));
            d.SendReadFlash(area + uint32_t(done));
            got = d.eEvent.Wait(t.eWaitMs);
            if (!got)
                result = kReadTimeout;
        }
        if (!got)
            return kReadTimeout;
        // The reply carries a whole block, but the last copy is cut to the bytes left so that it
        // cannot run past the caller's buffer.
        const int n = std::min(kBlock, length - done);
        {
            CMutexLock l(d.guardE.mutex);
            std::memcpy(dst + done, d.lastE + CLumFlashReply::kDataHeader, size_t(n));
        }
        *read = done + n;
    }
    return result;
}
