// CAvgBuffer (a moving average) and CXDCalibration: per-element averages of raw element samples at one range line, and the "cal.txt" record.
#pragma once

#include <memory>
#include <string>

class CTgtImg;
class CTm80;

// The mean of the last `size` values; with size 0 it only remembers the last value.
class CAvgBuffer {
public:
    explicit CAvgBuffer(unsigned size = 0) { SetSize(size); }
    CAvgBuffer(const CAvgBuffer&) = delete;
    CAvgBuffer& operator=(const CAvgBuffer&) = delete;
    virtual ~CAvgBuffer() = default;

    // Empties the buffer and gives it room for size values.
    void SetSize(unsigned size);
    void Add(double x);
    // sum / count, or sum while nothing is held.
    double Average() const { return m_count ? m_sum / m_count : m_sum; }
    unsigned Size() const { return m_size; }
    unsigned Count() const { return m_count; }

private:
    unsigned m_size = 0;
    unsigned m_next = 0;
    unsigned m_count = 0;
    std::unique_ptr<double[]> m_values;
    double m_sum = 0.0;
};

// The receive elements' response of one head from raw element data: the acquisition loop hands it
// every finished image while calibration is asked for. Not locked: Write on another thread may mix
// an element's old and new averages.
class CXDCalibration {
public:
    static constexpr int kMaxElements = 256;
    static constexpr unsigned kAverageOf = 10;
    static constexpr int kElements = 96;
    static constexpr int kSerialNumber = 513;
    static constexpr const char* kNoQiText = "No QI Data for Calibration";
    static constexpr const char* kRecordName = "cal.txt";

    CXDCalibration();
    virtual ~CXDCalibration() = default;

    // One calibration step: averages each element's two samples at the ping's calibration line.
    void Update(const CTgtImg* image);
    // Writes the record to m_fileName with the current time; an unwritable file is skipped silently.
    void Write();
    // The same with the given time (UTC).
    void Write(const CTm80& now);

    // "cal.txt" inside folder. A folder as the chooser gives it has no closing separator; one
    // kept in settings files written by our earlier Windows releases may close with a backslash.
    static std::string RecordPath(const std::string& folder);

    // The byte of element i within either half of a line: neighbouring elements swap places.
    static int ElementByte(int i) { return (i % 2 == 0) ? i + 1 : i - 1; }

    CAvgBuffer m_second[kMaxElements];
    CAvgBuffer m_first[kMaxElements];
    double m_phase[kMaxElements] = {}; // radians
    double m_magnitude[kMaxElements] = {};
    int m_elements = kElements;
    int m_serialNumber = kSerialNumber;
    std::string m_fileName;
};

// The library's one calibration.
extern CXDCalibration g_xdCalibration;
