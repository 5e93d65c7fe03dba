// CLumFirmware: flash regions, reading firmware images and the programming job that writes them to a device.
#include "sonarnet/LumFirmware.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumDevice.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Clock.h"
#include "platform/sys/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

using namespace LumBytes;

// Writes a firmware image into a device's flash block by block and checks each block against what
// the device reads back. Start claims the device through its programming flag, picks the region,
// loads and converts the file into flashBlocks[0] and launches Run on a detached thread. Run waits
// for the link where asked and hands the image to WriteBlocks, which sleeps on the events that the
// device's reply handlers set. Once the device is claimed, results reach the client through
// Progress. The programming flag is released last, because the device may be destroyed as soon as
// it is false.
uint32_t CLumFirmware::ackWaitMs = 10000;
// This wait starts only after the acknowledgement has come. With one retry, a block that gets no
// acknowledgement at all fails after 2 x 10000 ms.
uint32_t CLumFirmware::readWaitMs = 5000;
uint32_t CLumFirmware::readyPollMs = 1000;

namespace {
void Progress(CLumDevice& d, int code, int v1 = 0, int v2 = 0, int v3 = 0, int v4 = 0, int v5 = 0)
{
    d.network->CallProgress(code, v1, v2, v3, v4, v5);
}

using LumRec::HeadFamily::Classic;
using LumRec::HeadFamily::FirstGen;
using LumRec::HeadFamily::Mk2;
bool Mk2Prog(int p)
{
    // Any other type leaves a second-generation head without a region, which Start reports as
    // kNoRegion.
    return p == 2 || p == 4 || p == 8 || p == 16;
}

// A bitstream file's header run before its data: 13 bytes, four records (a key byte and a
// big-endian length, then that many bytes) and the 5-byte length field, after the 9-byte file
// header.
constexpr int kBitFileHeader = 9;
constexpr int kBitPreamble = 13;
constexpr int kBitRecords = 4;
constexpr int kBitRecordHead = 3;
constexpr int kBitRecordLength = 1; // u16 big-endian, in the record head
constexpr int kBitLengthField = 5;
// The most that can precede the data, with all four records at the u16 limit: 9 + 13 + 4 * 65538 +
// 5 = 262179 bytes.
constexpr uint64_t kMaxHeaders =
    kBitFileHeader + kBitPreamble + kBitRecords * (kBitRecordHead + 65535) + kBitLengthField;

// The configuration sync word, and the two register writes put right after it: the first
// region's address, then a fixed one.
constexpr uint8_t kSync[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66, 0x20, 0x00, 0x00, 0x00};
constexpr int kPatchSize = 16;

uint8_t Reverse(uint8_t b)
{
    // Swaps nibbles, then bit pairs, then single bits: 0x13 becomes 0x31, then 0xC4, then 0xC8.
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}
} // namespace

LumFlashRegion CLumFirmware::ChooseRegion(const char* name, int headType, int programmingType, bool allowRaw)
{
    // Returned as it is when nothing below matches; Start rejects a region of size 0.
    LumFlashRegion r;
    if (!name)
        return r;
    auto set = [&r](uint32_t start, uint32_t size, bool records = true) {
        r.start = start;
        r.size = size;
        r.headerRecords = records;
    };
    const int t = headType, p = programmingType;
    if (std::strcmp(name, "MAIN") == 0) {
        if (FirstGen(t))
            set(0x400000, 0x400000);
        else if (Classic(t))
            set(0x800000, 0x800000);
        else if (Mk2(t) && Mk2Prog(p))
            set(0xC00000, 0xC00000);
    } else if (std::strcmp(name, "BOOT") == 0) {
        if (FirstGen(t))
            set(0, 0x400000);
        else if (Classic(t))
            set(0, 0x800000);
        else if (Mk2(t) && p == 2) {
            set(0, 0xBC0000);
            r.patch = true;
            r.firstRegionWord = 0x5F0000;
        } else if (Mk2(t) && Mk2Prog(p))
            set(0x20000, 0xBE0000);
    } else if (std::strcmp(name, "BOOTHEADER") == 0) {
        // Type 2 keeps this header above BOOT, at 0xBE0000 to 0xC00000; the other types keep it
        // below, at 0 to 0x20000. Either way it ends where MAIN begins or earlier. The file is
        // taken whole, with no bitstream records to skip.
        if (Mk2(t) && p == 2)
            set(0xBE0000, 0x20000, false);
        else if (Mk2(t) && Mk2Prog(p))
            set(0, 0x20000, false);
    } else if (allowRaw) {
        unsigned a = 0, b = 0;
        // Both numbers are hexadecimal: "20000,40000" means start 0x20000 and size 0x40000. With
        // only one number the region stays empty. Such a file is still expected to have bitstream
        // records.
        if (std::sscanf(name, "%X,%X", &a, &b) == 2)
            set(a, b);
    }
    return r;
}

int CLumFirmware::ReadImage(const std::string& fileName, const LumFlashRegion& region, const Key* key,
                            std::vector<uint8_t>& out, uint32_t& blockCount)
{
    blockCount = 0;
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        return kNoFile;
    // Read one byte more than any usable file can hold, so that an oversize file is seen
    // without reading it all.
    const uint64_t limit = uint64_t(region.size) + kMaxHeaders + 1;
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    size_t n;
    // The last piece is trimmed, so the size can reach limit but not pass it, and reaching it
    // means the file is too big.
    while (file.size() < limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        file.insert(file.end(), buf, buf + std::min<uint64_t>(n, limit - file.size()));
    // A return of 0 from fread does not tell the end of the file from an error, and the stream can
    // no longer be asked once it is closed.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || file.size() >= limit)
        return kNoFile;
    return ParseImage(file, ScrambledName(fileName), region, key, out, blockCount);
}

int CLumFirmware::ParseImage(std::vector<uint8_t>& file, bool scrambled, const LumFlashRegion& region, const Key* key,
                             std::vector<uint8_t>& out, uint32_t& blockCount)
{
    blockCount = 0;
    out.clear();
    if (scrambled) {
        if (!key)
            return kNoFile;
        // The key repeats every kKeySize bytes and covers the file from its first byte, headers
        // included. The caller's buffer is changed in place.
        for (size_t i = 0; i < file.size(); ++i)
            file[i] ^= (*key)[i % kKeySize];
    }
    size_t pos = scrambled ? 9 : 0;
    auto skip = [&](size_t k) {
        // pos is capped at the file size, so the unsigned subtraction cannot wrap.
        if (file.size() - std::min(pos, file.size()) < k)
            return false;
        pos += k;
        return true;
    };
    // A scrambled file shorter than its 9-byte header ends here; the subtractions below rely on
    // pos not being past the end.
    if (pos > file.size())
        return kNoFile;
    if (region.headerRecords) {
        if (!skip(kBitPreamble))
            return kNoFile;
        for (int i = 0; i < kBitRecords; ++i) {
            if (file.size() - pos < kBitRecordHead)
                return kNoFile;
            // The key byte is ignored and only the length counts: a head whose length bytes are 01
            // 02 gives 258, so 261 bytes are skipped.
            const size_t len = U16BE(file.data(), int(pos) + kBitRecordLength);
            if (!skip(kBitRecordHead + len))
                return kNoFile;
        }
        if (!skip(kBitLengthField))
            return kNoFile;
    }
    // A file with no data after its headers passes, and Run later ends the job because the length
    // is 0.
    if (file.size() - pos > region.size)
        return kNoFile;
    out.assign(file.begin() + long(pos), file.end());
    blockCount = uint32_t((out.size() + kBlock - 1) / kBlock);

    if (region.patch) {
        // The sync word is looked for in the first block only, although the patch after it may
        // reach into the second.
        const size_t piece = std::min<size_t>(out.size(), kBlock);
        size_t at = SIZE_MAX;
        for (size_t p = 0; p + sizeof kSync <= piece; ++p)
            if (std::memcmp(out.data() + p, kSync, sizeof kSync) == 0) {
                at = p;
                break;
            }
        // The patched words must lie within the data read, or they would go nowhere.
        if (at == SIZE_MAX || at + sizeof kSync + kPatchSize > out.size())
            return kNoSync;
        // Stored big-endian: 0x5F0000 becomes the bytes 00 5F 00 00.
        const uint32_t w = region.firstRegionWord;
        const uint8_t patch[kPatchSize] = {0x30,
                                           0x02,
                                           0x00,
                                           0x01,
                                           uint8_t(w >> 24),
                                           uint8_t(w >> 16),
                                           uint8_t(w >> 8),
                                           uint8_t(w),
                                           0x30,
                                           0x00,
                                           0x80,
                                           0x01,
                                           0x00,
                                           0x00,
                                           0x00,
                                           0x0F};
        std::memcpy(out.data() + at + sizeof kSync, patch, sizeof patch);
    }
    // Done last, because kSync and the patch are in the file's own bit order; after reversal the
    // search would not find the sync word.
    for (uint8_t& b : out)
        b = Reverse(b);
    return 0;
}

bool CLumFirmware::ScrambledName(const std::string& fileName)
{
    constexpr std::string_view ext = ".gbf";
    if (fileName.size() < ext.size())
        return false;
    // Case is ignored, so "HEAD.GBF" counts as scrambled. The cast is needed because tolower is
    // undefined for negative char values.
    return std::equal(ext.begin(), ext.end(), fileName.end() - long(ext.size()),
                      [](char e, char c) { return e == std::tolower(static_cast<unsigned char>(c)); });
}

int CLumFirmware::Start(CLumDevice& d, const char* fileName, const char* regionName, int programmingType, bool isHub,
                        bool allowRaw)
{
    // One job per device: the 'D' and 'E' replies cannot tell two jobs apart.
    bool idle = false;
    // Test and claim are one atomic step, so two callers cannot both start. The loser gets -1
    // without a progress message, and the running job's fields stay untouched.
    if (!d.programming.compare_exchange_strong(idle, true))
        return -1;
    auto fail = [&](int code) {
        Progress(d, code);
        d.programming = false;
        return code;
    };
    d.programmingType = uint32_t(programmingType);
    d.firstRegionWord = d.regionStart = d.regionSize = 0;
    const LumFlashRegion r = ChooseRegion(regionName, d.headType, programmingType, allowRaw);
    if (r.size == 0)
        return fail(kNoRegion);
    d.regionStart = r.start;
    d.regionSize = r.size;
    d.firstRegionWord = r.firstRegionWord;

    Key key{};
    const std::string name = fileName ? fileName : "";
    // The key is loaded only for a scrambled file. If that fails, the null key makes ParseImage
    // return kNoFile.
    const bool haveKey = ScrambledName(name) && LoadKey(KeyPath(), key);
    std::vector<uint8_t> image;
    uint32_t blocks = 0;
    const int rc = name.empty() ? int(kNoFile) : ReadImage(name, r, haveKey ? &key : nullptr, image, blocks);
    if (rc != 0)
        return fail(rc);
    d.blockCount = blocks;

    CLumaroFlashBlock& fb = d.flashBlocks[0];
    // Taken before the move below, which empties image.
    fb.length = uint32_t(image.size());
    fb.data = std::move(image);
    fb.programmingType = uint32_t(programmingType);
    fb.startAddress = r.start;
    d.flashBlocks[1].Free();

    Progress(d, kImageRead, 0, 0, 0, int(blocks));
    d.abortProgramming = false;
    try {
        // Hubs do not wait for the link. If the thread cannot be created, the claim is given back
        // below, since no job would ever do it.
        std::thread(Run, &d, !isHub).detach();
    } catch (...) {
        return fail(kFailed);
    }
    return 0;
}

void CLumFirmware::Run(CLumDevice* dp, bool waitReady)
{
    CLumDevice& d = *dp;
    auto end = [&](int code, int v2 = 0, int v4 = 0, int v5 = 0) {
        Progress(d, code, 0, v2, 0, v4, v5);
        // The last touch of the device: its destructor waits for this flag and then frees it.
        d.programming = false;
    };
    Progress(d, kStarted);
    if (waitReady) {
        // At most 29 polls, about 29 seconds at the default interval.
        for (int i = 0; i < 29 && d.operatingState != LumRec::kLinkUp && !d.abortProgramming; ++i) {
            Progress(d, kWaitReady);
            Sys::SleepMs(readyPollMs);
        }
        // Only the link state decides here. If the link is up and an abort was also requested,
        // WriteBlocks sees it before the first block.
        if (d.operatingState != LumRec::kLinkUp)
            return end(d.abortProgramming ? kAborted : kFailed);
    }
    const CLumaroFlashBlock& fb = d.flashBlocks[0];
    // Flash must be started on a multiple of 0x20000: a raw region at 0x20000 passes, one at
    // 0x10000 does not.
    if (fb.startAddress % 0x20000 != 0)
        return end(kMisaligned, 0, 1, int(fb.startAddress));
    if (fb.length == 0)
        return end(kFailed, 0, 1);

    const uint32_t blocks = (fb.length + kBlock - 1) / kBlock;
    auto report = [&](BlockEvent ev, int attempt, uint32_t b, int value) {
        // Indexed by BlockEvent, so the order must follow that enum.
        static const int codes[] = {kBlockOk, kAckError, kDiffers, kTimeout};
        Progress(d, codes[ev], attempt, int(b), 0, 1, value);
    };
    uint32_t failed = 0;
    switch (WriteBlocks(
        d, fb.data.data(), fb.length, fb.startAddress, int(fb.programmingType),
        [&d] { return d.abortProgramming.load(); }, report, &failed)) {
    case kWriteAborted: return end(kAborted);
    case kWriteFailed: return end(kFailed, int(failed), 1);
    case kWriteDone: break;
    }
    end(kDone, int(blocks), 1);
}

// The job takes a read-back for a block's when it names the block's address; a head whose every
// read-back names none of them would otherwise show only time-outs.
void CLumFirmware::SayIfReadBacksUnaddressed(CLumDevice& d)
{
    // Speaks up only if read-backs came and none matched: counts of 0 and 12 show the message; 0
    // and 0, or 3 and 2, do not.
    if (d.readBacksAwaited != 0 || d.readBacksOther == 0)
        return;
    LumMessage::ShowFormatted("Lumaro",
                              "Device %u's flash read-backs carry no block address (%u came, none naming a block "
                              "written), so no block could be checked and programming failed. Program this device "
                              "with its maker's own tool.",
                              unsigned(d.id.load()), unsigned(d.readBacksOther.load()));
}

CLumFirmware::WriteResult CLumFirmware::WriteBlocks(CLumDevice& d, const uint8_t* data, uint32_t length, uint32_t start,
                                                    int flag, const std::function<bool()>& aborted,
                                                    const BlockReport& report, uint32_t* failedBlock)
{
    // Waits in short slices so that an abort (or the device being deleted) is not held up.
    auto wait = [&](CEvent& e, uint32_t ms) {
        // The last slice is cut to fit: 120 ms is waited as 50, 50 and 20. False can mean a
        // time-out or an abort, so callers ask aborted() again.
        for (uint32_t waited = 0; waited < ms && !aborted(); waited += 50)
            if (e.Wait(std::min<uint32_t>(50, ms - waited)))
                return true;
        return false;
    };
    namespace FW = LumRec::FlashWrite;
    static_assert(FW::kDataSize == kBlock, "a flash write carries one block");
    uint8_t packet[FW::kSize];
    const uint32_t blocks = (length + kBlock - 1) / kBlock;
    d.readBacksAwaited = 0;
    d.readBacksOther = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        if (aborted())
            return kWriteAborted;
        const uint32_t address = start + uint32_t(kBlock) * b;
        // The last block may be short. For 2 * kBlock + 10 bytes there are three blocks, the third
        // with 10 bytes of data and the rest filled with kErased.
        const uint32_t n = std::min<uint32_t>(kBlock, length - b * kBlock);
        // Clearing stops at the data, which the two fills below cover completely. Send adds
        // version, id and flag.
        std::memset(packet, 0, FW::kData);
        packet[LumRec::kType] = LumRec::kFlashWrite;
        packet[LumRec::kOutOne] = 1;
        Put32(packet, FW::kAddress, address);
        Put16(packet, FW::kMarker, 1);
        std::memcpy(packet + FW::kData, data + size_t(b) * kBlock, n);
        std::memset(packet + FW::kData + n, FW::kErased, kBlock - n);
        bool ok = false;
        // retriesPerBlock counts extra tries, so 1 allows two attempts.
        for (int attempt = 1; attempt <= d.retriesPerBlock + 1 && !ok; ++attempt) {
            // Must come before Send, or a quick reply could be wiped by the reset.
            d.AwaitFlashReplies(address);
            d.Send(packet, int(sizeof packet), flag);
            if (!wait(d.dEvent, ackWaitMs)) {
                if (aborted())
                    return kWriteAborted;
                report(kEventTimeout, attempt, b, 0);
                continue;
            }
            // The receive thread writes the replies under their guards; a late reply must not
            // change them while they are read.
            uint16_t status = 0;
            {
                CMutexLock l(d.guardD.mutex);
                status = U16(d.lastD, CLumFlashReply::kStatus);
            }
            // An error status is only reported. The read-back decides, so a block that compares
            // equal still counts as written.
            if (status & CLumFlashReply::kErrorBits)
                report(kEventAckError, attempt, b, status);
            if (!wait(d.eEvent, readWaitMs)) {
                if (aborted())
                    return kWriteAborted;
                report(kEventTimeout, attempt, b, 0);
                continue;
            }
            int differing = 0;
            {
                CMutexLock l(d.guardE.mutex);
                // Compares the full block, including the erased filling of a short last one.
                // Stamping touched only the header, so packet still holds the data as sent.
                for (int i = 0; i < kBlock; ++i)
                    differing += d.lastE[CLumFlashReply::kDataHeader + i] != packet[FW::kData + i];
            }
            if (differing == 0) {
                report(kEventVerified, attempt, b, 0);
                ok = true;
            } else {
                report(kEventDiffers, attempt, b, differing);
            }
        }
        // One block that fails all its attempts ends the job. Blocks before it stay written, and
        // failedBlock counts from 0.
        if (!ok) {
            if (failedBlock)
                *failedBlock = b;
            SayIfReadBacksUnaddressed(d);
            return kWriteFailed;
        }
    }
    return kWriteDone;
}
