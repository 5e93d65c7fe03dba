// CLumHubPort: one of a hub's eight serial ports: a decoding port whose bytes the hub time-stamps, or an echo of another hub port.
#pragma once

#include "comms/ports/Port.h"

#include <cstdint>

class CESetObj;
class CLumHubPort;

// What a hub port asks of the hub window that owns it, beyond CPortOwner.
class CLumHubPortHost {
public:
    virtual ~CLumHubPortHost() = default;
    // The pulse-per-second edge selection (CPulsePerSecond::EdgeSelect): echoing ports carry it to the hub.
    virtual int PpsEdgeSelection() const = 0;
};

// What a hub port tells the window that shows its row. The port stands below the window and never names it:
// the window attaches itself as it builds the row (m_view), and the row's controls stay the window's. With
// none attached a mode change only reaches the hub.
class ILumHubPortView {
public:
    virtual ~ILumHubPortView() = default;
    // The port's mode changed or was loaded: the row shows the controls that serve a decoding port only
    // while the port decodes.
    virtual void ShowDecodingCtrls(const CLumHubPort& port) = 0;
};

class CLumHubPort : public CPort {
public:
    // Modes of a hub port; kModeEcho + q repeats hub port q.
    enum Mode { kModeAscii = 0, kModeBinary = 1, kModeEcho = 2 };
    static constexpr int kPorts = 8;
    static constexpr int kLastMode = kModeEcho + kPorts - 1;
    // The hub's mode code of a decoding port; an echo code is the echoed port + 1 in the high nibble
    // and the edge code in the low one.
    static constexpr uint8_t kDecodeCode = 1;
    static constexpr uint8_t kEchoShift = 4;
    static constexpr uint8_t kEdgeCodeNone = 1;
    static constexpr uint8_t kEdgeCodePositive = 3;
    static constexpr uint8_t kEdgeCodeNegative = 4;
    // Line codes as the port starts: 9600 baud, the hub's 8-bit code, its parity code, one stop bit.
    static constexpr uint8_t kBaud9600 = 5;
    static constexpr uint8_t kDefaultDataBits = 4;
    static constexpr uint8_t kDefaultParity = 1;
    static constexpr uint8_t kOneStopBit = 1;
    static constexpr int kBaudCodes = 10;
    static constexpr unsigned kBaudRates[kBaudCodes] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

    CLumHubPort();
    CLumHubPort& operator=(const CLumHubPort& o);

    // "Mode" first (kept within the modes), then the port's own items.
    void Settings(CESetObj& obj) override;
    // Decoding modes frame and decode; an echoing port only repeats on the hub, so it takes nothing.
    int NewByte(double t, unsigned char b) override;
    // The same for the hub link's loop, inlined there; it hides CPort's, which would frame an echo's bytes.
    int TakeByte(double t, unsigned char b) { return IsDecoding() ? CPort::TakeByte(t, b) : 0; }
    // Handler of the mode combo: a new mode code goes to the hub at once; echo hides the decoding controls.
    void OnModeChange();
    // ASCII and binary ports frame and decode; an echoing port does neither.
    bool IsDecoding() const { return m_mode == kModeAscii || m_mode == kModeBinary; }
    // Recomputes the mode code and framing from the mode; true when the code changed.
    bool UpdateModeCode();
    // The port this one echoes, or -1.
    int EchoOf() const;
    // The character time of a baud, data-bits and stop-bits code; false (nothing set) for an unknown baud code.
    static bool CharTime(uint8_t baud, uint8_t dataBits, uint8_t stopBits, double& seconds);
    // The mode code of a mode with an owner's edge selection (host null: no edge bits), and the
    // framing it asks for (unchanged for a mode outside the modes).
    static uint8_t ModeCode(int mode, const CLumHubPortHost* host, int& sync);
    // Tells the window showing the row, if any, which controls the mode leaves in it.
    void ShowDecodingCtrls();

    int m_mode = kModeAscii;
    CLumHubPortHost* m_hub = nullptr;
    // The window showing the port's row (not owned); null without one.
    ILumHubPortView* m_view = nullptr;
};
