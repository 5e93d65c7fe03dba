// CLumFirmware: flash regions, reading firmware images and the programming job that writes them to a device.
#pragma once

#include "platform/sys/SettingsStore.h"
#include "sonarnet/LumCodes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class CLumDevice;

// Where in a device's flash an image goes and how its file is laid out.
struct LumFlashRegion {
    uint32_t start = 0;
    uint32_t size = 0;            // 0: no region
    bool headerRecords = true;    // the bitstream header and its records precede the data
    bool patch = false;           // the warm-boot start address is patched into the bitstream
    uint32_t firstRegionWord = 0; // the address the patched bitstream starts from
};

class CLumFirmware {
public:
    static constexpr int kKeySize = 80;
    static constexpr int kBlock = 1024;
    using Key = std::array<uint8_t, kKeySize>;

    // Progress codes of the job, from the library's table of codes.
    using enum LumCodes::Firmware::Code;

    // The region for a name, head type and programming type; size 0 when there is none. Raw
    // "%X,%X" regions are given only when allowRaw is set.
    static LumFlashRegion ChooseRegion(const char* name, int headType, int programmingType, bool allowRaw);

    // The key file in the machine settings folder. Defined here, so the program reads the same key
    // the library does without the library exporting more than its C interface.
    static std::string KeyPath();
    // The first line of path: exactly 80 printable ASCII characters. False otherwise.
    static bool LoadKey(const std::string& path, Key& key);

    // Reads, descrambles (".gbf" names, with key), skips the headers, patches and bit-reverses an
    // image into out. 0 on success, kNoFile for a file that cannot be opened or used (no key for a
    // scrambled file, truncated headers, data larger than the region), kNoSync when the patch
    // finds no sync sequence. Nothing is read beyond what the region can hold.
    static int ReadImage(const std::string& fileName, const LumFlashRegion& region, const Key* key,
                         std::vector<uint8_t>& out, uint32_t& blockCount);
    // The same on bytes already read, for a file named fileName.
    static int ParseImage(std::vector<uint8_t>& file, bool scrambled, const LumFlashRegion& region, const Key* key,
                          std::vector<uint8_t>& out, uint32_t& blockCount);
    // Whether fileName is a scrambled image: its extension is ".gbf" in any case, as the update
    // lists them, so a name the list offers is never programmed still scrambled.
    static bool ScrambledName(const std::string& fileName);

    // Prepares and starts a job on d. Returns 0 when the job started, the progress code of the
    // failure otherwise (also reported), or -1 when a job already runs on d. Hubs are not waited
    // for: nothing in this library marks a hub ready.
    static int Start(CLumDevice& d, const char* fileName, const char* regionName, int programmingType, bool isHub,
                     bool allowRaw = true);

    // What happened to one attempt at one block of a write.
    enum BlockEvent { kEventVerified, kEventAckError, kEventDiffers, kEventTimeout };
    enum WriteResult { kWriteDone, kWriteAborted, kWriteFailed };
    // (event, attempt, block index, value: the acknowledgement status or the differing bytes).
    using BlockReport = std::function<void(BlockEvent, int, uint32_t, int)>;

    // Writes length bytes from start in 1024-byte flash writes (0xFF padding) with flag, each
    // read back and compared, retriesPerBlock + 1 attempts a block. aborted is asked before each
    // block and while waiting. The firmware and modifier jobs share it; the caller must hold the
    // device's programming flag, since the replies cannot tell two writers apart.
    static WriteResult WriteBlocks(CLumDevice& d, const uint8_t* data, uint32_t length, uint32_t start, int flag,
                                   const std::function<bool()>& aborted, const BlockReport& report,
                                   uint32_t* failedBlock);

    // Time-outs of one attempt, shortened by tests.
    static uint32_t ackWaitMs, readWaitMs, readyPollMs;

private:
    static void Run(CLumDevice* d, bool waitReady);
    static void SayIfReadBacksUnaddressed(CLumDevice& d);
};

inline std::string CLumFirmware::KeyPath()
{
    return CSettingsStore::MachineFolder() + "firmware.key";
}

inline bool CLumFirmware::LoadKey(const std::string& path, Key& key)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char line[kKeySize + 3] = {};
    size_t n = std::fread(line, 1, sizeof line, f);
    std::fclose(f);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    if (n != size_t(kKeySize))
        return false;
    for (int i = 0; i < kKeySize; ++i) {
        if (line[i] < 0x20 || line[i] > 0x7E)
            return false;
        key[size_t(i)] = uint8_t(line[i]);
    }
    return true;
}
