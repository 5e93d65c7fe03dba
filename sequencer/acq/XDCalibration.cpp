// Transducer calibration: moving averages of each receive element's raw samples, magnitude and phase, and the "cal.txt" record.
#include "sequencer/acq/XDCalibration.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/OruReport.h"
#include "core/time/Tm80.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/TextFile.h"

CXDCalibration g_xdCalibration;

void CAvgBuffer::SetSize(unsigned size)
{
    m_size = size;
    m_next = 0;
    m_count = 0;
    m_sum = 0.0;
    m_values = size ? std::make_unique<double[]>(size) : nullptr;
}

void CAvgBuffer::Add(double x)
{
    if (m_size == 0) {
        m_sum = x;
        return;
    }
    // Slots not yet written hold 0, so the first round subtracts nothing.
    m_sum -= m_values[m_next];
    m_values[m_next] = x;
    m_sum += x;
    if (m_count < m_size)
        ++m_count;
    m_next = (m_next + 1) % m_size;
}

CXDCalibration::CXDCalibration()
{
    for (int i = 0; i < kMaxElements; ++i) {
        m_second[i].SetSize(kAverageOf);
        m_first[i].SetSize(kAverageOf);
    }
}

void CXDCalibration::Update(const CTgtImg* image)
{
    if (!image || !image->m_pQI || image->m_nQISize == 0) {
        Oru::Console(0, "%s", kNoQiText);
        return;
    }
    const unsigned line = image->Ping()->SamChannel;
    if (line < image->m_nStartRng || line > image->m_nEndRng)
        return;
    const int n = m_elements;
    if (n <= 0 || n > kMaxElements)
        return;
    // A line of n first samples then n second samples; an image whose samples end before the
    // whole line is not averaged at all rather than read past its end.
    const uint64_t offset = 2ull * unsigned(n) * line;
    if (offset + 2ull * unsigned(n) > image->m_nQISize)
        return;
    const uint8_t* row = image->m_pQI + offset;
    double sumMag = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = ElementByte(i);
        // An odd count leaves the last element without a partner: it reads its own byte.
        const int k = j < n ? j : i;
        m_first[i].Add(row[k]);
        m_second[i].Add(row[n + k]);
        const double a = m_first[i].Average();
        const double b = m_second[i].Average();
        m_phase[i] = std::atan2(b, a);
        m_magnitude[i] = std::sqrt(a * a + b * b) / 127.0 / std::sqrt(2.0);
        sumMag += m_magnitude[i];
    }
    Oru::Console(0, "Mean Magnitude is %lf", sumMag / n);
}

void CXDCalibration::Write()
{
    int64_t seconds = 0;
    int ms = 0;
    Sys::UnixTime(seconds, ms);
    CTm80 now;
    now.SetTime(seconds, ms);
    Write(now);
}

void CXDCalibration::Write(const CTm80& now)
{
    const int n = (m_elements > 0 && m_elements <= kMaxElements) ? m_elements : 0;
    std::vector<std::string> lines;
    lines.reserve(4 + size_t(n));
    lines.emplace_back("Lumaro Transducer Calibration Record");
    lines.push_back(Oru::Format("Serial Number %d", m_serialNumber));
    lines.push_back(now.Format("%d/%b/%y %H:%M"));
    lines.emplace_back("Element,Magnitude,Phase");
    for (int i = 0; i < n; ++i)
        lines.push_back(Oru::Format("%2d,%0.3lf,%0.3lf", i, m_magnitude[i], m_phase[i]));
    // The record is ASCII; a failed write leaves any older record as it was.
    Sys::WriteLatin1Lines(m_fileName, lines, '?');
}

std::string CXDCalibration::RecordPath(const std::string& folder)
{
    std::string name = folder;
    if (!name.empty() && name.back() == '\\')
        name.back() = '/';
    if (!name.empty() && name.back() != '/')
        name += '/';
    return name + kRecordName;
}
