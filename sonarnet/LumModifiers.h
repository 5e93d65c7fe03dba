// CLumaroModifiers: a sonar's beamformer modifier tables (speed tables, single-speed image, calibration, file) and their flash jobs.
#pragma once

#include "sonarnet/LumAcoustics.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct CLumaroModifierVars;

// The on-the-fly image that second-generation heads and profilers take over the network.
class CModifierTransferBlock {
public:
    virtual ~CModifierTransferBlock() = default;
    uint32_t length = 0;
    std::vector<uint8_t> data;
};

// One speed-of-sound table as it goes to flash.
struct CLumaroModifierTable {
    uint32_t address = 0;
    int32_t size = 0;
    std::vector<uint8_t> data; // empty: no table
};

// What one computation works with: zones, geometry, calibration and speed of sound.
struct CLumaroModifierCalc {
    struct Cal {
        double re = 1.0, im = 0.0;
    };
    int zoneCount = 0;
    double centre = 0.0;
    double wavelength = 0.0;
    std::vector<double> angles;             // radians, one per beam
    std::vector<double> sinAngle, cosAngle; // of each beam angle, computed once per calculation
    std::vector<Cal> calibration;           // channels x beams, channel-major
    std::vector<double> txGain;             // one per beam
    double sos = 1500.0;
    uint16_t sosU16 = 15000;
};

class CLumaroModifiers {
public:
    static constexpr int kMaxTables = 100;
    static constexpr int kMaxZones = 32;
    static constexpr int kMaxChannels = 96;
    static constexpr uint32_t kImageSize = 0x200000;
    static constexpr uint32_t kOffsetsAt = 0x1FE000;
    // A table larger than this in a modifiers file is not one of ours.
    static constexpr int32_t kMaxFileTableSize = 4 << 20;
    static constexpr double kSpeedStep = 3.2;

    // File results.
    enum FileResult {
        kFileNoDevice = 0,
        kFileOk = 1,
        kFileCannotOpen = 2,
        kFileWriteError = 3,
        kFileFormat = 4,
        kFileCalcFailed = 5
    };

    // The acoustic constants of a head type: dimensions, frequencies, flash layout and speeds.
    void SetConstants(const CLumAcoustics& ac);

    // The speed tables for beam angles (radians); false when a calibration file cannot be read (the
    // message goes to the hook) or the constants do not allow a table. Takes the lock only to copy
    // the constants and to store the tables.
    bool CalculateTables(const std::vector<double>& angles);
    // The same on this object's own constants, without the lock: for a private copy.
    bool ComputeTables(const std::vector<double>& angles);
    // The single-speed image for a beam table (its angles and speed of sound) into out (2 MiB);
    // also kept in transfer. Takes the lock.
    bool SingleSpeedImage(const CLumaroModifierVars& table, std::vector<uint8_t>& out);

    // Range zones into zoneCount, zoneStart and zoneRange.
    void ComputeZones();
    // Sizes the calibration table to unit entries and sets centre, wavelength and the angles' sines.
    void PrepareCalibration(CLumaroModifierCalc& v) const;
    // Reads the calibration files when calibrationMode is set; false, with the operator's message
    // in failure, when one cannot be opened. The receiver pair of channel c goes to every beam of
    // that channel.
    bool LoadCalibration(CLumaroModifierCalc& v, const char** failure) const;
    // The 15-bit coefficient pair of channel c and beam b at range x, with the path difference
    // dist - x (m) it was computed from.
    void Coefficient(const CLumaroModifierCalc& v, int c, int b, double x, uint16_t& first, uint16_t& second,
                     double* pathDiff = nullptr) const;
    // One zone's coefficients (channels x beams, channel-major, first and second) with delay
    // marks; offsets fills that zone's offset tables (the single-speed variant).
    void ZoneCoefficients(const CLumaroModifierCalc& v, int zone, std::vector<uint16_t>& first,
                          std::vector<uint16_t>& second, bool offsets);
    // The packed table of zoneCount zones (header and coefficients) into out, at least minSize bytes.
    void Pack(const std::vector<std::vector<uint16_t>>& first, const std::vector<std::vector<uint16_t>>& second,
              std::vector<uint8_t>& out, size_t minSize) const;

    // Leading tables with data, at most kMaxTables.
    int TableCount() const;
    // Modifiers file: the tables as address, size and one line per byte. Write takes the lock.
    int WriteFile(const char* fileName);
    // Reads tables from a file; 1 with tables replaced, else kFileCannotOpen or kFileFormat and
    // the tables unchanged. Takes the lock.
    int ReadFile(const char* fileName);
    // The same on an open stream (the fuzz target's way in).
    static int ParseFile(FILE* f, std::vector<CLumaroModifierTable>& out);

    // Guards everything below against the client, the jobs and the sonar's worker at once.
    mutable std::mutex lock;

    CLumaroModifierTable tables[kMaxTables];
    CModifierTransferBlock transfer;
    int zoneCount = 0;
    uint32_t zoneStart[kMaxZones] = {};
    double zoneRange[kMaxZones] = {};
    int8_t zoneOffsetsNeg[kMaxZones][kMaxChannels] = {};
    int8_t zoneOffsetsPos[kMaxZones][kMaxChannels] = {};
    int beams = 256, channels = 96;
    double frequency = 0.0;
    double modulationFrequency = 0.0;
    double elementSpacing = 0.0011;
    uint32_t addressStep = 0, baseAddress = 0;
    uint32_t blockSize = 0;
    int zonesRequested = 0;
    int speedCount = 0;
    double baseSpeed = 1400.0;
    uint8_t calibrationMode = 0;
    std::string transmitterFile, receiverFile;
};
