// Test helpers of OruComms: a window that keeps copies of the sensor records and comms info messages it receives, and decoders made by registry name.
#pragma once

#include "comms/decoders/CommsRegistry.h"
#include "comms/ports/Port.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"

#include <memory>
#include <string>
#include <vector>

namespace CommsTest {

class Tap : public COruWnd {
public:
    Tap()
    {
        s_snsrRx.AddTail(this);
        s_infoRx.AddTail(this);
    }
    ~Tap() override { Unlink(); }

    void OnSnsrMsg(int type, void* p) override
    {
        auto* rec = static_cast<CSnsrInf*>(p);
        if (type == SNSR_RAW) {
            raw.push_back(*rec);
            return;
        }
        records.emplace_back(CSnsrInf::CreateCopy(rec));
    }
    void OnInfoMsg(int id, void* p) override
    {
        infos.push_back(id);
        if (id == ORUMSG_STALL_PING)
            stalls.push_back(*static_cast<CSnsStreamStallPing*>(p));
        if (id == ORUMSG_TARGET_DATA)
            targets.push_back(*static_cast<CSnsStreamSCADA*>(p));
    }
    template <class R> const R* Last() const
    {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (auto* r = dynamic_cast<const R*>(it->get()))
                return r;
        return nullptr;
    }
    void Clear()
    {
        raw.clear();
        records.clear();
        stalls.clear();
        targets.clear();
        infos.clear();
    }

    std::vector<CSnsrInf> raw;
    std::vector<std::unique_ptr<CSnsrInf>> records;
    std::vector<CSnsStreamStallPing> stalls;
    std::vector<CSnsStreamSCADA> targets;
    std::vector<int> infos; // every info message id, in order
};

// The registry index of a decoder's display name; 0 when unknown.
inline int DecoderIndex(const std::string& name)
{
    CCommsRegistry::InitEncode();
    return CCommsRegistry::DecodeIndexOf(name);
}

// A port running the named decoder.
inline std::unique_ptr<CPort> PortWith(const std::string& decoder, int sync = 1)
{
    auto port = std::make_unique<CPort>();
    port->m_sync = sync;
    port->m_decode = DecoderIndex(decoder);
    port->SetDecode();
    return port;
}

// Feeds text byte by byte, one millisecond apart from t0.
inline int Feed(CPort& port, const std::string& bytes, double t0 = 100.0)
{
    int messages = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        messages += port.NewByte(t0 + 0.001 * double(i), uint8_t(bytes[i]));
    return messages;
}

} // namespace CommsTest
