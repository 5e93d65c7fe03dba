// CLumHubNet::Library: the hub calls of the sonar network library itself, kept apart so the hub link also runs without the library (fuzzing).
#include "comms/hub/HubLink.h"

#include "sonarnet/LumaroComms.h"

namespace {
// Passes the hub calls straight on to the sonar network library, adding only the conversions its
// signatures need. It keeps no state and checks nothing, so ids, ports and lengths must be right
// when CLumHubLink makes the call. The one object is reached through Library().
class CLumHubLibrary : public CLumHubNet {
public:
    void SetHandlerFunction(HandlerFn fn) override { LUMHUB_SetHandlerFunction(fn); }
    void SetTimeSyncFunction(TimeSyncFn fn) override { LUM_SetTimeSyncFunction(fn); }
    void SendHubStayAlive(uint16_t hubId) override { LUMHUB_SendHubStayAlive(hubId); }
    void ConfigPort(uint16_t hubId, int port, int baud, int dataBits, int parity, int stopBits, int mode) override
    {
        LUMHUB_ConfigPort(hubId, port, baud, dataBits, parity, stopBits, mode);
    }
    void SendSerialCommand(uint16_t hubId, int port, uint16_t length, const char* data) override
    {
        LUMHUB_SendSerialCommand(hubId, port, length, data);
    }
    void RequestRetry(uint16_t hubId, int kind, uint16_t sequence) override
    {
        // The library takes the kind as 16 bits; the link's kRetryKind, 8, fits.
        LUMHUB_RequestRetry(hubId, uint16_t(kind), sequence);
    }
    void SetSurveyNetworkEnable(uint16_t hubId, uint16_t mode) override { LUMHUB_SetSurveyNetworkEnable(hubId, mode); }
    void UseAltDeviceIPAddress(uint16_t hubId, const uint8_t a[4], const uint8_t m[4]) override
    {
        // The octets go over one by one, most significant first, in the order the link's Octets
        // lays them out.
        LUMHUB_UseAltDeviceIPAddress(hubId, a[0], a[1], a[2], a[3], m[0], m[1], m[2], m[3]);
    }
    void TxToAltIPAddress(uint16_t hubId, int use) override { LUMHUB_TxToAltIPAddress(hubId, use); }
    void DeleteDeviceID(uint16_t hubId) override { LUMHUB_DeleteDeviceID(hubId); }
};
} // namespace

CLumHubNet& CLumHubNet::Library()
{
    // Built at the first call and kept until the program exits, so a link can hold the reference
    // for its whole life.
    static CLumHubLibrary library;
    return library;
}
