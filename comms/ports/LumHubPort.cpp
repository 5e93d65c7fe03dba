// CLumHubPort: mode codes, framing by mode, character times from the hub's line codes.
#include "comms/ports/LumHubPort.h"

#include "comms/ports/PulsePerSecond.h"
#include "core/settings/ESet.h"

#include <algorithm>

namespace {
// Bits of a character by data-bits code 1..4, and stop bits by stop-bits code 1..3; other codes
// count one data bit and no stop bit. The parity bit is not counted.
constexpr double kDataBits[] = {6.0, 7.0, 8.0, 9.0};
constexpr double kStopBits[] = {1.0, 1.5, 2.0};
} // namespace

CLumHubPort::CLumHubPort()
{
    m_baud = kBaud9600;
    m_dataBits = kDefaultDataBits;
    m_parity = kDefaultParity;
    m_stopBits = kOneStopBit;
    // The inherited flow-control field holds the hub's mode code. Starting it at the decode code
    // matches the default ASCII mode, so the first UpdateModeCode reports a change only for an
    // echo mode.
    m_flowControl = kDecodeCode;
}

// Only the mode is copied: line codes, decoder, host and view stay the target's own, and
// m_flowControl keeps its old code until UpdateModeCode runs.
CLumHubPort& CLumHubPort::operator=(const CLumHubPort& o)
{
    if (this != &o) {
        m_mode = o.m_mode;
    }
    return *this;
}

void CLumHubPort::Settings(CESetObj& obj)
{
    obj.Item("Mode", m_mode);
    if (obj.IsLoading())
        m_mode = std::clamp(m_mode, int(kModeAscii), int(kLastMode));
    CPort::Settings(obj);
}

int CLumHubPort::NewByte(double t, unsigned char b)
{
    return TakeByte(t, b);
}

void CLumHubPort::OnModeChange()
{
    if (UpdateModeCode() && m_owner)
        m_owner->SendBaud(unsigned(m_portNum));
    ShowDecodingCtrls();
}

void CLumHubPort::ShowDecodingCtrls()
{
    if (m_view)
        m_view->ShowDecodingCtrls(*this);
}

int CLumHubPort::EchoOf() const
{
    return m_mode >= kModeEcho && m_mode <= kLastMode ? m_mode - kModeEcho : -1;
}

uint8_t CLumHubPort::ModeCode(int mode, const CLumHubPortHost* host, int& sync)
{
    if (mode == kModeAscii || mode == kModeBinary) {
        sync = mode == kModeAscii ? 1 : 0;
        return kDecodeCode;
    }
    if (mode < kModeEcho || mode > kLastMode)
        return kDecodeCode;
    sync = 1;
    // Mode 4 echoes port 2: (4 - 1) << 4 is 0x30, and a positive edge makes it 0x33. The last
    // mode, 9, gives 0x80, so the code fits in a byte.
    uint8_t code = uint8_t((mode - 1) << kEchoShift);
    if (host) {
        switch (host->PpsEdgeSelection()) {
        case CPulsePerSecond::kEdgePositive: code |= kEdgeCodePositive; break;
        case CPulsePerSecond::kEdgeNegative: code |= kEdgeCodeNegative; break;
        default: code |= kEdgeCodeNone; break;
        }
    }
    return code;
}

bool CLumHubPort::UpdateModeCode()
{
    // ModeCode writes m_sync even when the code stays the same: switching between ASCII and binary
    // changes the framing here yet returns false, so OnModeChange sends the hub nothing.
    const uint8_t code = ModeCode(m_mode, m_hub, m_sync);
    if (code == m_flowControl)
        return false;
    m_flowControl = code;
    return true;
}

bool CLumHubPort::CharTime(uint8_t baud, uint8_t dataBits, uint8_t stopBits, double& seconds)
{
    if (baud >= kBaudCodes)
        return false;
    // The table values already include the start bit: code 4 with one stop bit gives 9 + 1 = 10
    // bits, about 1.04 ms at 9600 baud.
    double bits = dataBits >= 1 && dataBits <= 4 ? kDataBits[dataBits - 1] : 1.0;
    if (stopBits >= 1 && stopBits <= 3)
        bits += kStopBits[stopBits - 1];
    seconds = bits / kBaudRates[baud];
    return true;
}
