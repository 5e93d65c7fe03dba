// CVANT: transfer start and items, requests for missing items, the silence tick, and the device name.
#include "sonarnet/LumVant.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/UdpSocket.h"

#include <cstring>

namespace {
using VR = CLumVantRecord;
// The head type of a VANT, which the name answers for.
constexpr int kVantType = 8;
// Devices ask for resends by the last octet of their address.
constexpr uint8_t kFirstDeviceOctet = 202, kSecondDeviceOctet = 203;
constexpr uint16_t kFirstDeviceRetry = 16, kSecondDeviceRetry = 17;
} // namespace

void CVANT::GetDeviceName(char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    std::memset(buffer, 0, size_t(length));
    std::strncpy(buffer, headType == kVantType ? "VANT" : "Unknown", size_t(length - 1));
}

uint16_t CVANT::RetryKind() const
{
    switch (Sys::IPv4Octet(address, 3)) {
    case kFirstDeviceOctet: return kFirstDeviceRetry;
    case kSecondDeviceOctet: return kSecondDeviceRetry;
    default: return 0;
    }
}

void CVANT::RequestRetry(uint16_t item, uint16_t count)
{
    // The header is the first hub's (made with id 0 when there is none); the request goes to the
    // device's own address, the one the missing data came from. Before any datagram there is none.
    // Held, not looked up bare: the client may delete the hub while this tick sends through it.
    std::shared_ptr<CLumHub> hub = network->FirstHubRef();
    const uint32_t dest = address;
    if (!hub || dest == 0)
        return;
    uint8_t p[LumRec::Retry::kSize] = {};
    p[LumRec::kType] = LumRec::kRetry;
    p[LumRec::kLinkVersion] = hub->linkVersion;
    LumBytes::Put16(p, LumRec::kId, hub->id);
    p[LumRec::kOutFlag] = LumRec::kFlagOrdinary;
    p[LumRec::kOutOne] = 1;
    LumBytes::Put16(p, LumRec::Retry::kKind, RetryKind());
    LumBytes::Put16(p, LumRec::Retry::kIndex, item);
    LumBytes::Put16(p, LumRec::Retry::kCount, count);
    network->SendToHub(p, sizeof p, dest);
}

void CVANT::TakeTransfer(const uint8_t* buf, int len)
{
    if (!buf || len <= VR::kKind)
        return;
    if (buf[VR::kKind] == kTransferStart)
        OnStart(buf, len);
    else if (buf[VR::kKind] == kTransferItem)
        OnItem(buf, len);
}

void CVANT::OnStart(const uint8_t* buf, int len)
{
    if (len < VR::kItemCount + int(sizeof(uint32_t))) {
        ++refused;
        return;
    }
    const uint32_t raw = LumBytes::U32(buf, VR::kItemCount);
    if (raw < VR::kCountBias || raw - VR::kCountBias > CVANTRetry::kMaxItems) {
        ++refused;
        return;
    }
    CVANTRetry& r = retry;
    r.active = true;
    r.complete = false;
    r.last = -1;
    r.ticks = 0;
    r.itemCount = raw - VR::kCountBias;
    r.items.assign(r.itemCount, CVANTRetry::kRequests);
    network->WakeServices();
    network->CallHandler(VANT_PING_HEAD, len, const_cast<uint8_t*>(buf));
}

void CVANT::OnItem(const uint8_t* buf, int len)
{
    CVANTRetry& r = retry;
    // A transfer that completed has freed its items: nothing to keep books on.
    if (len <= VR::kResent || !r.active || (r.items.empty() && r.itemCount != 0) || r.complete)
        return;
    r.ticks = 0;
    const uint32_t n = LumBytes::U32BE(buf, VR::kItem);
    const bool resent = buf[VR::kResent] & VR::kResentBit;
    if (n < r.itemCount) {
        if (resent) {
            if (r.items[n] == CVANTRetry::kReceived)
                return;
        } else {
            for (int64_t i = int64_t(r.last) + 1; i < int64_t(n); ++i) {
                if (r.items[size_t(i)] > 0) {
                    --r.items[size_t(i)];
                    RequestRetry(uint16_t(i), 1);
                }
            }
            r.last = int32_t(n);
        }
        r.items[n] = CVANTRetry::kReceived;
    } else if (n == r.itemCount) {
        bool missing = false;
        for (uint32_t i = 0; i < n; ++i) {
            if (r.items[i] > 0) {
                --r.items[i];
                RequestRetry(uint16_t(i), 1);
                missing = true;
            }
        }
        if (missing) {
            RequestRetry(uint16_t(n), 1);
            return;
        }
        r.items.clear();
        r.items.shrink_to_fit();
        r.complete = true;
    } else {
        return;
    }
    network->CallHandler(VANT_PING_LINE, len, const_cast<uint8_t*>(buf));
}

void CVANT::Tick5ms()
{
    CVANTRetry& r = retry;
    if (!r.active || r.complete)
        return;
    if (++r.ticks >= CVANTRetry::kAbandonTicks) {
        r.active = false;
        r.complete = false;
        return;
    }
    if (r.ticks >= 2)
        RequestRetry(uint16_t(r.itemCount), 1);
}
