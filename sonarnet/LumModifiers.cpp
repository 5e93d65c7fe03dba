// CLumaroModifiers: zones, calibration, coefficients, delay marks, packing and the modifiers file.
#include "sonarnet/LumModifiers.h"

#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumMessage.h"
#include "sonarnet/LumRecords.h"

#include "platform/sys/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>

namespace {
// Computes the coefficient tables with which a sonar head focuses and steers its beams, and moves
// them to and from a modifiers file. SetConstants supplies geometry, frequencies and flash layout
// and has to run before a calculation can succeed. Both calculations then take the same path:
// ComputeZones, PrepareCalibration, LoadCalibration, ZoneCoefficients for each zone, and Pack.
// CalculateTables does this for a series of sound speeds on a private object, while
// SingleSpeedImage does it in place for one speed and adds the offset tables. The mutex is not
// recursive, so a method holding it must not call another that takes it.
constexpr const char* kTitle = "Lumaro Production Tool";

// Opens a regular file only: a device or pipe named by mistake must not hang a reader.
FILE* OpenRegular(const std::string& path, const char* mode, bool mustExist)
{
    if (Sys::Exists(path)) {
        if (!Sys::IsRegularFile(path))
            return nullptr;
    } else if (mustExist) {
        // Only a reader insists on an existing file; a writer goes on to fopen, which creates it.
        return nullptr;
    }
    return std::fopen(path.c_str(), mode);
}

// A 15-bit coefficient; values a calibration file could make absurd are held to the int range first.
uint16_t Coeff15(double v)
{
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined, so
    // this test has to come first.
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    // Keeps the low 15 bits of the two's complement value: 16383 gives 0x3FFF, -1 gives 0x7FFF and
    // -16383 gives 0x4001. Bit 15 stays clear because ZoneCoefficients puts its delay marks there.
    return uint16_t(int32_t(std::trunc(v)) & 0x7FFF);
}
} // namespace

void CLumaroModifiers::SetConstants(const CLumAcoustics& ac)
{
    std::lock_guard<std::mutex> l(lock);
    beams = ac.beams;
    // The zone offset arrays have kMaxChannels columns, so a larger count would index past their
    // rows.
    channels = std::min(ac.rxChannels, kMaxChannels);
    frequency = ac.frequency;
    modulationFrequency = ac.modFrequency;
    elementSpacing = ac.elementSpacing;
    // As many zones as a quarter of the beamformer memory holds, and no more than the
    // on-the-fly image can carry below its offset tables.
    const int64_t frame = int64_t(beams) * channels * 4;
    // With 256 beams and 96 channels a frame is 98304 bytes and the header 384, so (0x1FE000 -
    // 384) / 98304 allows 21 zones, or fewer if framesPerQuarter is smaller. A zero frame gives no
    // zones instead of a division by zero.
    int64_t z = frame > 0 ? std::min<int64_t>(ac.framesPerQuarter, (kOffsetsAt - int64_t(channels) * 4) / frame) : 0;
    zonesRequested = int(std::clamp<int64_t>(z, 0, kMaxZones));
    // Sized for the zones requested, not for those ComputeZones later finds, so each speed table
    // has the same size and Pack fills the rest with zeros.
    blockSize = uint32_t(int64_t(channels) * 4 + zonesRequested * frame);
    speedCount = int(std::clamp<int64_t>(ac.steps, 0, kMaxTables));
    baseSpeed = ac.sosMin;
    baseAddress = uint32_t(ac.scaleE);
    addressStep = uint32_t(ac.scaleD);
}

// Walks outward in range and opens a new zone whenever the rounded mean phase error of an
// unfocused aperture reaches a new level. The design speed of sound is used throughout, so the
// zone limits are the same for every speed table.
void CLumaroModifiers::ComputeZones()
{
    const int wanted = std::clamp(zonesRequested, 0, kMaxZones);
    int found = 0;
    const double L = (channels - 1) * elementSpacing;
    const double f = L / 2.0;
    if (f > 0.0 && frequency > 0.0 && modulationFrequency > 0.0) {
        const double d = CLumAcoustics::kDesignSos / modulationFrequency / 2.0;
        const double n = 2.0 * std::floor((L * L / (CLumAcoustics::kDesignSos / frequency)) / d);
        // The cap bounds the loop and keeps the conversion to an integer in range when the
        // constants give a huge cell count.
        const int64_t cells = int64_t(std::min(n, 1e7));
        const double k = 2.0 * std::numbers::pi * frequency / CLumAcoustics::kDesignSos;
        int64_t prev = 0;
        for (int64_t j = 0; found < wanted && j < cells; ++j) {
            // The middle of range cell j. It is never zero, which the division inside the
            // logarithm below depends on.
            const double g = d / 2.0 + d * double(j);
            const double h = std::sqrt(f * f + g * g);
            // The bracket is the integral of sqrt(y * y + g * g) - g for y from 0 to f. Dividing
            // by f gives the mean extra path over half the aperture, and k turns that into
            // radians.
            const double e = k * (f * h / 2.0 + (g * g / 2.0) * std::log((f + h) / g) - f * g) / f;
            const int64_t r = int64_t(std::floor(e / 0.28 + 0.5));
            // Close in, the error exceeds the number of zones wanted, and far out it rounds to
            // zero; neither opens a zone. With 3 wanted, levels of 5, 4, 3, 3, 2, 1, 0 open zones
            // at the first 3, the 2 and the 1.
            if (r == 0 || r > wanted)
                continue;
            if (r != prev) {
                zoneStart[found] = uint32_t(j);
                zoneRange[found] = g;
                ++found;
            }
            prev = r;
        }
    }
    // The last zone reaches to the far field, so it is focused at a range that is practically
    // infinite.
    if (found > 0)
        zoneRange[found - 1] = 1e9;
    // Clears what an earlier run with more zones may have left behind.
    for (int i = found; i < kMaxZones; ++i) {
        zoneStart[i] = 0;
        zoneRange[i] = 0.0;
    }
    // Fewer zones than asked for (a geometry whose phase error skips steps) are the zones there are;
    // the header marks the last one found, not a zone that was never computed.
    zoneCount = found;
}

// Has to run after angles and sos are set in v, since the wavelength and the sines come from them,
// and before LoadCalibration, which writes into the arrays sized here. The unit entries mean no
// correction.
void CLumaroModifiers::PrepareCalibration(CLumaroModifierCalc& v) const
{
    v.calibration.assign(size_t(std::max(0, channels * beams)), CLumaroModifierCalc::Cal{});
    v.txGain.assign(size_t(std::max(0, beams)), 1.0);
    v.centre = (channels - 1) / 2.0;
    v.wavelength = frequency > 0.0 ? v.sos / frequency : 0.0;
    v.sinAngle.resize(v.angles.size());
    v.cosAngle.resize(v.angles.size());
    for (size_t b = 0; b < v.angles.size(); ++b) {
        v.sinAngle[b] = std::sin(v.angles[b]);
        v.cosAngle[b] = std::cos(v.angles[b]);
    }
}

bool CLumaroModifiers::LoadCalibration(CLumaroModifierCalc& v, const char** failure) const
{
    // Without calibration mode the unit values from PrepareCalibration stay in force and no file
    // is opened.
    if (!calibrationMode)
        return true;
    FILE* tx = OpenRegular(transmitterFile, "r", true);
    if (!tx) {
        *failure = "Error opening transmitter calibration file";
        return false;
    }
    for (int b = 0; b < beams; ++b) {
        float g = 1.0f;
        // A short file or an unreadable number ends the list, and the remaining beams keep a gain
        // of 1.
        if (std::fscanf(tx, "%f", &g) != 1)
            break;
        v.txGain[size_t(b)] = g;
    }
    std::fclose(tx);
    FILE* rx = OpenRegular(receiverFile, "r", true);
    if (!rx) {
        *failure = "Error opening receiver calibration file";
        return false;
    }
    for (int c = 0; c < channels; ++c) {
        float re = 1.0f, im = 0.0f;
        // One "re , im" pair per channel; channels after the last readable pair keep the unit
        // correction.
        if (std::fscanf(rx, " %f , %f", &re, &im) != 2)
            break;
        // Each channel's correction holds for every beam that channel contributes to.
        for (int b = 0; b < beams; ++b)
            v.calibration[size_t(c) * size_t(beams) + size_t(b)] = {re, im};
    }
    std::fclose(rx);
    return true;
}

// Takes the extra path from the focal point, at range x along beam b, to channel c, turns it into
// a phase and stores the sine part in first and the cosine part in second. At zero phase with unit
// calibration the pair is 0 and 16383.
void CLumaroModifiers::Coefficient(const CLumaroModifierCalc& v, int c, int b, double x, uint16_t& first,
                                   uint16_t& second, double* pathDiff) const
{
    const double y = (c - v.centre) * elementSpacing;
    const double st = v.sinAngle[size_t(b)], ct = v.cosAngle[size_t(b)];
    const double dx = x * st - y, dy = x * ct;
    const double dist = std::sqrt(dx * dx + dy * dy);
    // dist - x without the cancellation that ranges of 1e9 m would otherwise suffer.
    const double den = dist + x;
    // Since dist * dist - x * x equals y * y - 2 * x * y * st, dividing by dist + x gives the same
    // difference. At 1e9 m neighbouring doubles lie about 1e-7 m apart, too coarse for a direct
    // subtraction.
    const double pd = den > 0.0 ? (y * y - 2.0 * x * y * st) / den : 0.0;
    const double phi = v.wavelength > 0.0 ? pd * 2.0 * std::numbers::pi / v.wavelength : 0.0;
    const CLumaroModifierCalc::Cal& cal = v.calibration[size_t(c) * size_t(beams) + size_t(b)];
    const double g = v.txGain[size_t(b)];
    const double sp = std::sin(phi), cp = std::cos(phi);
    // The pair is the phase vector multiplied by the conjugate of the calibration value, so the
    // phase of that value is subtracted, and its magnitude and the beam gain scale the result.
    first = Coeff15(16383.0 * g * (cal.re * sp - cal.im * cp));
    second = Coeff15(16383.0 * g * (cal.re * cp + cal.im * sp));
    if (pathDiff)
        *pathDiff = pd;
}

// Treats the four combinations of channel half and beam half separately, each from the centre
// outward, because a mark records a change against the previous beam of the same run. Visiting the
// beams in another order would move the marks.
void CLumaroModifiers::ZoneCoefficients(const CLumaroModifierCalc& v, int zone, std::vector<uint16_t>& first,
                                        std::vector<uint16_t>& second, bool offsets)
{
    const size_t n = size_t(channels) * size_t(beams);
    first.assign(n, 0);
    second.assign(n, 0);
    const double x = zoneRange[zone];
    // Half a modulation period expressed in wavelengths, the unit in which the path difference is
    // counted below.
    const double step =
        (modulationFrequency > 0.0 && v.wavelength > 0.0) ? (v.sos / modulationFrequency / v.wavelength) / 2.0 : 0.0;
    const int ch2 = channels / 2, bm2 = beams / 2;
    for (int chHalf = 0; chHalf < 2; ++chHalf) {
        const bool upperCh = chHalf == 0;
        for (int i = 0; i < (upperCh ? channels - ch2 : ch2); ++i) {
            const int c = upperCh ? ch2 + i : ch2 - 1 - i;
            for (int bHalf = 0; bHalf < 2; ++bHalf) {
                const bool upperB = bHalf == 0;
                // Bit 15 of the first value gives the direction of a delay step: it is set where
                // the channel and the beam lie in opposite halves.
                const uint16_t mark = upperCh != upperB ? 0x8000 : 0;
                int64_t prevB = 0;
                for (int k = 0; k < (upperB ? beams - bm2 : bm2); ++k) {
                    const int b = upperB ? bm2 + k : bm2 - 1 - k;
                    const size_t at = size_t(c) * size_t(beams) + size_t(b);
                    double pd = 0.0;
                    Coefficient(v, c, b, x, first[at], second[at], &pd);
                    const double q = step > 0.0 ? std::fabs(pd / v.wavelength) / step : 0.0;
                    // Whole half-periods of delay. The cap comes before the conversion because a
                    // larger double may not fit the integer.
                    const int64_t B = std::isfinite(q) ? int64_t(std::min(q, 1e12)) : 0;
                    if (offsets && k == 0) {
                        // The first beam of a half is the reference the head's offsets start from.
                        const double o = std::trunc((double(B) / 2.0 + 0.5) * (mark ? -1.0 : 1.0));
                        const int8_t off = int8_t(std::clamp(o, -128.0, 127.0));
                        (upperB ? zoneOffsetsPos : zoneOffsetsNeg)[zone][c] = off;
                    } else if (B != prevB && (B & 1)) {
                        // Only a change to an odd count is marked, so a run of 0, 1, 1, 2, 3 marks
                        // its second and last beams. Bit 15 of the second value is set for every
                        // mark, whatever its direction.
                        first[at] |= mark;
                        second[at] |= 0x8000;
                    }
                    prevB = B;
                }
            }
        }
    }
}

// Lays out a header of one word per channel, then for each zone and beam all first values followed
// by all second values, high byte first. Needs first and second filled for zoneCount zones.
void CLumaroModifiers::Pack(const std::vector<std::vector<uint16_t>>& first,
                            const std::vector<std::vector<uint16_t>>& second, std::vector<uint8_t>& out,
                            size_t minSize) const
{
    const int ch2 = channels / 2, bm2 = beams / 2;
    const size_t need = size_t(channels) * 4 + size_t(zoneCount) * size_t(beams) * size_t(ch2) * 8;
    out.assign(std::max(need, minSize), 0);
    for (int i = 0; i < channels && i < zoneCount; ++i) {
        // Each header word holds the cell where the next zone starts, which is where this one
        // ends; 0xFFFF marks the last zone.
        const uint32_t v = i < zoneCount - 1 ? zoneStart[i + 1] : 0xFFFF;
        out[size_t(i) * 4 + 2] = uint8_t(v >> 8);
        out[size_t(i) * 4 + 3] = uint8_t(v);
    }
    size_t pos = size_t(channels) * 4;
    auto put = [&](uint16_t odd, uint16_t even) {
        out[pos] = uint8_t(odd >> 8);
        out[pos + 1] = uint8_t(odd);
        out[pos + 2] = uint8_t(even >> 8);
        out[pos + 3] = uint8_t(even);
        pos += 4;
    };
    for (int z = 0; z < zoneCount; ++z) {
        for (int k = 0; k < beams; ++k) {
            // Beams go out from the centre down to 0, then from the centre up: with 256 beams the
            // order is 127 to 0, then 128 to 255.
            const int b = k < bm2 ? bm2 - 1 - k : k;
            for (const auto* values : {&first[size_t(z)], &second[size_t(z)]})
                for (int e = 0; e < ch2; ++e)
                    put((*values)[size_t(2 * e + 1) * size_t(beams) + size_t(b)],
                        (*values)[size_t(2 * e) * size_t(beams) + size_t(b)]);
        }
    }
}

// A calculation takes seconds: the lock, which the sonar's worker needs for its beam tables and
// the client for the head type, is held only to copy the inputs and to store the tables. The
// work is done on a private copy of the constants.
bool CLumaroModifiers::CalculateTables(const std::vector<double>& angles)
{
    auto calc = std::make_unique<CLumaroModifiers>();
    {
        std::lock_guard<std::mutex> l(lock);
        // The mutex makes the object uncopyable, so the inputs are copied one by one. A new
        // constant that ComputeTables reads must be added here too, or the calculation would run
        // on its default.
        calc->beams = beams;
        calc->channels = channels;
        calc->frequency = frequency;
        calc->modulationFrequency = modulationFrequency;
        calc->elementSpacing = elementSpacing;
        calc->addressStep = addressStep;
        calc->baseAddress = baseAddress;
        calc->blockSize = blockSize;
        calc->zonesRequested = zonesRequested;
        calc->speedCount = speedCount;
        calc->baseSpeed = baseSpeed;
        calc->calibrationMode = calibrationMode;
        calc->transmitterFile = transmitterFile;
        calc->receiverFile = receiverFile;
    }
    // Runs without this object's lock. On failure the tables and zones stored here stay as they
    // were.
    if (!calc->ComputeTables(angles))
        return false;
    std::lock_guard<std::mutex> l(lock);
    for (int i = 0; i < kMaxTables; ++i)
        tables[i] = std::move(calc->tables[i]);
    // The zones belong with the tables they were packed into: callers and the file writer read them.
    zoneCount = calc->zoneCount;
    std::copy(std::begin(calc->zoneStart), std::end(calc->zoneStart), std::begin(zoneStart));
    std::copy(std::begin(calc->zoneRange), std::end(calc->zoneRange), std::begin(zoneRange));
    std::copy(&calc->zoneOffsetsNeg[0][0], &calc->zoneOffsetsNeg[0][0] + kMaxZones * kMaxChannels,
              &zoneOffsetsNeg[0][0]);
    std::copy(&calc->zoneOffsetsPos[0][0], &calc->zoneOffsetsPos[0][0] + kMaxZones * kMaxChannels,
              &zoneOffsetsPos[0][0]);
    return true;
}

bool CLumaroModifiers::ComputeTables(const std::vector<double>& angles)
{
    if (beams < 2 || channels < 2 || angles.size() < size_t(beams) || speedCount < 0 || speedCount > kMaxTables ||
        blockSize == 0 || frequency <= 0.0)
        return false;
    CLumaroModifierCalc v;
    v.angles.assign(angles.begin(), angles.begin() + beams);
    ComputeZones();
    if (zoneCount == 0)
        return false;
    PrepareCalibration(v);
    // The files are read once for all tables and zones: they do not change with speed or range.
    const char* failure = nullptr;
    if (!LoadCalibration(v, &failure)) {
        LumMessage::Alert(failure, kTitle);
        return false;
    }
    std::vector<CLumaroModifierTable> made(static_cast<size_t>(speedCount));
    std::vector<std::vector<uint16_t>> first(static_cast<size_t>(zoneCount)), second(static_cast<size_t>(zoneCount));
    std::vector<uint8_t> buf;
    for (int i = 0; i < speedCount; ++i) {
        // Added in 64 bits so that an address beyond the 32-bit range is noticed instead of
        // wrapping round.
        const uint64_t address = uint64_t(baseAddress) + uint64_t(i) * addressStep;
        if (address > UINT32_MAX)
            return false;
        v.sos = baseSpeed + kSpeedStep * i;
        v.sosU16 = uint16_t(std::lround(v.sos * 10.0));
        // PrepareCalibration worked out the wavelength for the default speed in v, so each table
        // has to set its own before the coefficients are computed.
        v.wavelength = v.sos / frequency;
        for (int z = 0; z < zoneCount; ++z)
            ZoneCoefficients(v, z, first[size_t(z)], second[size_t(z)], false);
        Pack(first, second, buf, blockSize);
        CLumaroModifierTable& t = made[size_t(i)];
        t.address = uint32_t(address);
        t.size = int32_t(blockSize);
        // Pack was given blockSize as its minimum, so buf holds at least that many bytes.
        t.data.assign(buf.begin(), buf.begin() + blockSize);
    }
    // Reached only once all speeds are done. Entries past speedCount are emptied, since TableCount
    // stops at the first empty one.
    for (int i = 0; i < kMaxTables; ++i)
        tables[i] = i < speedCount ? std::move(made[size_t(i)]) : CLumaroModifierTable{};
    return true;
}

bool CLumaroModifiers::SingleSpeedImage(const CLumaroModifierVars& table, std::vector<uint8_t>& out)
{
    std::unique_lock<std::mutex> l(lock);
    if (beams < 2 || channels < 2 || table.angles.size() < size_t(beams) || frequency <= 0.0)
        return false;
    CLumaroModifierCalc v;
    v.angles.assign(table.angles.begin(), table.angles.begin() + beams);
    // Must precede PrepareCalibration, which derives the wavelength from it.
    v.sos = table.sos;
    v.sosU16 = table.sosU16;
    ComputeZones();
    if (zoneCount == 0)
        return false;
    PrepareCalibration(v);
    const char* failure = nullptr;
    if (!LoadCalibration(v, &failure)) {
        // The message is raised with the lock released, so the sonar's worker and the client are
        // not held up by it.
        l.unlock();
        LumMessage::Alert(failure, kTitle);
        return false;
    }
    // ZoneCoefficients writes only the zones and channels in use, while the image below reads all
    // kMaxChannels columns, so the others must read as zero.
    std::memset(zoneOffsetsNeg, 0, sizeof zoneOffsetsNeg);
    std::memset(zoneOffsetsPos, 0, sizeof zoneOffsetsPos);
    std::vector<std::vector<uint16_t>> first(static_cast<size_t>(zoneCount)), second(static_cast<size_t>(zoneCount));
    for (int z = 0; z < zoneCount; ++z)
        ZoneCoefficients(v, z, first[size_t(z)], second[size_t(z)], true);
    std::vector<uint8_t> packed;
    Pack(first, second, packed, 0);
    // The coefficients must end before the offset tables begin, or the offsets would overwrite
    // them.
    if (packed.size() > kOffsetsAt)
        return false;
    std::vector<uint8_t>& image = transfer.data;
    image.assign(kImageSize, 0);
    std::memcpy(image.data(), packed.data(), packed.size());
    // Each zone's offsets: the negative, then the positive side, a word per group of three
    // channels a third of the channels apart, the highest in the word's second byte.
    constexpr int kGroups = kMaxChannels / 3, kWord = 4, kZoneBytes = 2 * kGroups * kWord;
    static_assert(kZoneBytes == 256, "a zone's offsets fill 256 bytes");
    for (int z = 0; z < zoneCount; ++z) {
        // With 32 zones of 256 bytes the offsets take 0x2000 bytes, exactly the space from
        // kOffsetsAt to the end of the image.
        uint8_t* p = image.data() + kOffsetsAt + size_t(z) * kZoneBytes;
        for (const auto* offs : {&zoneOffsetsNeg, &zoneOffsetsPos})
            for (int i = 0; i < kGroups; ++i, p += kWord) {
                p[0] = 0;
                // With 32 groups, word 0 carries channels 64, 32 and 0 in its bytes 1 to 3.
                p[1] = uint8_t((*offs)[z][2 * kGroups + i]);
                p[2] = uint8_t((*offs)[z][kGroups + i]);
                p[3] = uint8_t((*offs)[z][i]);
            }
    }
    transfer.length = kImageSize;
    out = image;
    return true;
}

// Counts up to the first gap, so a table after an empty entry is not included. It takes no lock
// itself.
int CLumaroModifiers::TableCount() const
{
    int n = 0;
    while (n < kMaxTables && !tables[n].data.empty())
        ++n;
    return n;
}

// Address and size lines, then one line per byte. The bytes go out unchanged: the file is written
// as bytes with CR LF line ends, as the files of earlier installations were.
int CLumaroModifiers::WriteFile(const char* fileName)
{
    std::lock_guard<std::mutex> l(lock);
    FILE* f = fileName ? OpenRegular(fileName, "wb", false) : nullptr;
    if (!f)
        return kFileCannotOpen;
    bool ok = true;
    std::vector<uint8_t> lines;
    for (const CLumaroModifierTable& t : tables) {
        if (t.data.empty())
            continue;
        ok = ok && std::fprintf(f, "%X\r\n%d\r\n", unsigned(t.address), int(t.data.size())) > 0;
        lines.resize(t.data.size() * 3);
        for (size_t i = 0; i < t.data.size(); ++i) {
            lines[i * 3] = t.data[i];
            lines[i * 3 + 1] = '\r';
            lines[i * 3 + 2] = '\n';
        }
        ok = ok && std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
    }
    // The close comes first in the expression so that it happens even after a failed write. Its
    // result counts because buffered bytes may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    return ok ? kFileOk : kFileWriteError;
}

// Reads the data by count and not by line, because a data byte may itself be CR or LF: the byte
// 0x0D is stored as 0D 0D 0A. On failure out may hold the tables read so far, so callers must
// check the result first.
int CLumaroModifiers::ParseFile(FILE* f, std::vector<CLumaroModifierTable>& out)
{
    out.clear();
    auto lineEnd = [f] {
        int c = getc_unlocked(f);
        if (c == '\r')
            c = getc_unlocked(f);
        return c == '\n';
    };
    auto hex = [](int c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    for (;;) {
        int c = getc_unlocked(f);
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            c = getc_unlocked(f);
        if (c == EOF)
            break;
        if (out.size() >= size_t(kMaxTables))
            return kFileFormat;
        uint64_t address = 0;
        int digits = 0;
        for (; hex(c) >= 0; c = getc_unlocked(f), ++digits) {
            address = address * 16 + uint64_t(hex(c));
            // Checked after every digit, so the 64-bit value cannot overflow however long the line
            // is.
            if (address > UINT32_MAX)
                return kFileFormat;
        }
        if (digits == 0 || (c == '\r' ? getc_unlocked(f) : c) != '\n')
            return kFileFormat;
        int64_t size = 0;
        digits = 0;
        for (c = getc_unlocked(f); c >= '0' && c <= '9'; c = getc_unlocked(f), ++digits) {
            size = size * 10 + (c - '0');
            if (size > kMaxFileTableSize)
                return kFileFormat;
        }
        // A size of zero is refused because empty data means no table elsewhere in the class.
        if (digits == 0 || size == 0 || (c == '\r' ? getc_unlocked(f) : c) != '\n')
            return kFileFormat;
        CLumaroModifierTable t;
        t.address = uint32_t(address);
        t.size = int32_t(size);
        t.data.resize(size_t(size));
        for (uint8_t& b : t.data) {
            const int v = getc_unlocked(f);
            if (v == EOF || !lineEnd())
                return kFileFormat;
            b = uint8_t(v);
        }
        out.push_back(std::move(t));
    }
    return out.empty() ? kFileFormat : kFileOk;
}

int CLumaroModifiers::ReadFile(const char* fileName)
{
    FILE* f = fileName ? OpenRegular(fileName, "rb", true) : nullptr;
    if (!f)
        return kFileCannotOpen;
    std::vector<CLumaroModifierTable> read;
    // Parsed into a local list without the lock, so a slow or malformed file neither blocks other
    // threads nor touches the current tables.
    const int rc = ParseFile(f, read);
    std::fclose(f);
    if (rc != kFileOk)
        return rc;
    std::lock_guard<std::mutex> l(lock);
    for (int i = 0; i < kMaxTables; ++i)
        tables[i] = size_t(i) < read.size() ? std::move(read[size_t(i)]) : CLumaroModifierTable{};
    return kFileOk;
}
