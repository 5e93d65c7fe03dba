// Modem lines and terminators of the PC ports by their decoders.
#include "comms/windows/SCommLines.h"

#include "comms/decoders/CommsRegistry.h"
#include "comms/ports/SPort.h"

namespace {
constexpr unsigned char kPpsSync = 0;
constexpr unsigned char kVoskSync = ';';
} // namespace

// Goes through all ports at each call because DTR follows the decoder a port has now. Sync
// characters are touched on the changed port alone, so one the user has edited elsewhere survives.
bool UpdatePcPortLines(const std::vector<CSPort*>& ports, const CPort* changed)
{
    bool pps = false;
    for (CSPort* sp : ports) {
        CPort& port = sp->m_port;
        if (port.m_decode == 0 || !port.GetDecoder())
            continue;
        const std::string& name = CCommsRegistry::DecodeName(port.m_decode);
        if (name.find("PPS") != std::string::npos) {
            pps = true;
            sp->SetDTR();
            if (&port == changed)
                port.m_syncChar = kPpsSync;
        } else if (name.find("Vosk Pressure") != std::string::npos) {
            // DTR is neither raised nor cleared in this branch.
            if (&port == changed)
                port.m_syncChar = kVoskSync;
        } else {
            sp->ClearDTR();
        }
    }
    return pps;
}
