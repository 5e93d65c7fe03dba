// Shared driver of the sentence decoder fuzz targets: a port running one decoder of a family, fed arbitrary bytes in both framings.
#pragma once

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/ports/Port.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// No windows here: the broadcasts only touch the record, as a receiver would.
namespace CommsBus {
void Sensor(CSnsrInf& rec)
{
    (void)rec.GetString();
}
bool SensorHeard()
{
    return true;
}
void Info(int, void*) {}
} // namespace CommsBus

namespace CommsFuzz {

// Byte 0 picks the decoder, byte 1 the framing buffer's size (1 to 64 bytes, or the default);
// the rest goes through the port twice, as text lines and as a binary stream.
inline void Run(const std::vector<std::string>& family, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    // Alarms and console lines are formatted but not printed: printing would drown the run.
    static const bool quiet = (Oru::SetReportHook([](const Oru::Report&) {}), true);
    (void)quiet;
    const std::string& name = family[(data[0] & 0x7F) % family.size()];
    const int rxSize = data[1] == 0xFF ? CPort::kDefaultRxSize : 1 + data[1] % 64;
    for (int sync : {1, 0}) {
        CPort port;
        port.m_sync = sync;
        port.m_syncChar = (data[0] & 0x80) ? '\r' : '\n';
        port.m_bank = data[1];
        port.CfgBufSize(0, rxSize);
        port.m_decode = CCommsRegistry::DecodeIndexOf(name);
        port.SetDecode();
        double t = 1.0;
        for (size_t i = 2; i < size; ++i) {
            port.TakeByte(t, data[i]);
            t += 0.001;
            if ((i & 0x3F) == 0) {
                port.GetDecoder()->OnTrigger(t, 0.05);
                port.SetDataAge(t);
            }
        }
        // Again in reads of a few bytes each, as the PC port's intake hands them over.
        for (size_t i = 2; i < size;) {
            const size_t n = std::min<size_t>(1 + data[i] % 16, size - i);
            port.NewBytes(t, data + i, n);
            i += n;
        }
        // Whole input as one message too: decoders see bytes a framing would have split.
        port.Decode(t, std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    }
}

} // namespace CommsFuzz
