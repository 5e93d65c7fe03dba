// CPanAndTilt: one pan-and-tilt head of a chosen model on a COM port, with its "PT_" settings, controls, sweeps and reader.
#pragma once

#include "platform/sys/RuntimeClass.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/pantilt/PanTiltFrame.h"

#include <atomic>
#include <memory>
#include <vector>

class CCtrlCat;
class CECtrl;
class CEList;
class CELEnt;
class CESetObj;
class COruWnd;
class IPanTiltDevice;

// Owned by the online configuration page, which forwards its trigger and poll. Every handler runs on
// the main thread; the reader thread only hands received bytes to the selected device.
class CPanAndTilt : public CObject {
public:
    enum PortStatus { kPortFailed = 0, kPortOpen = 2, kPortOff = 3 };
    enum Axis { kAxisPan = 0, kAxisTilt = 1 };
    // A sweep turns this close to its end.
    static constexpr double kTurnMargin = 0.25;
    // Limits that would cross are pushed this far apart.
    static constexpr double kLimitGap = 1.0;
    static constexpr uint32_t kPortClosePauseMs = 50;
    static constexpr uint32_t kModelStopPauseMs = 200;
    static constexpr uint32_t kInitSettleMs = 250;
    static constexpr uint32_t kSweepSwitchMs = 10;
    static constexpr int kReadBlock = 100;

    CPanAndTilt();
    ~CPanAndTilt() override;
    CPanAndTilt(const CPanAndTilt&) = delete;
    CPanAndTilt& operator=(const CPanAndTilt&) = delete;

    void Settings(CESetObj& obj);
    // The "Pan and Tilt" panel of the window, built row by row from its table.
    void SetupCtrls(COruWnd& wnd);
    struct PanelRow; // one row of the panel (PanAndTilt.cpp)
    void OnPoll();
    void OnTrigger();
    CELEnt* PopulateCOMPortList(CEList& list, void*);
    void UpdateControls();

    void OnCommPortChanged();
    void OnModelChanged();
    void OnPanAutoSweep();
    void OnPanStop();
    void OnPanAngleChanged();
    void OnPanMinAngle();
    void OnPanMaxAngle();
    void OnPanSpeedChanged();
    void OnTiltAutoSweep();
    void OnTiltStop();
    void OnTiltAngleChanged();
    void OnTiltMinAngle();
    void OnTiltMaxAngle();
    void OnTiltSpeedChanged();
    void OnAllStop();
    void OnDriveCurrentChanged();
    void OnPanBrakeChanged();
    void OnTiltBrakeChanged();
    void OnPanBrakePowerChanged();
    void OnTiltBrakePowerChanged();
    // One read pass: blocks of up to 100 bytes to the device until a read brings fewer.

    IPanTiltDevice* Device() const { return m_device.load(); }
    IPanTiltDevice* DeviceOfModel(int model) const;
    bool IsPortOpen() const { return m_serial.IsOpen(); }
    bool ReaderRunning() const { return m_reader.IsRunning(); }
    bool NeedsInit() const { return m_needsInit; }
    CCtrlCat* Category() const { return m_cat; }
    // Pan minimum, pan maximum, tilt minimum, tilt maximum.
    CECtrl* LimitSlider(int i) const { return m_limitSliders[i]; }

    int m_portNum = 0;
    int m_portStatus = kPortOff;
    int m_model = 0;
    double m_panAngle = 0.0;
    double m_panDemand = 0.0;
    double m_panMin = 0.0;
    double m_panMax = 360.0;
    double m_tiltAngle = 0.0;
    double m_tiltDemand = 0.0;
    double m_tiltMin = -45.0;
    double m_tiltMax = 45.0;
    int m_panSpeed = 50;
    int m_panBrake = 0;
    int m_panBrakePower = 50;
    int m_tiltSpeed = 50;
    int m_tiltBrake = 0;
    int m_tiltBrakePower = 50;
    int m_panSweep = 0;
    bool m_panToMax = true;
    int m_tiltSweep = 0;
    bool m_tiltToMax = true;

private:
    void Reset();
    void InitDevice();
    void PanAutoSweep(bool resend);
    void TiltAutoSweep(bool resend);
    void UpdateModel();
    void UpdateCommPort();
    void UpdateSliders();
    void Refresh();
    // The port's lamp follows its line: red while the reader finds it lost or the head quiet.
    void ShowLine();
    void ClosePort();
    void ReaderLoop(int portNum);
    void AddRow(CCtrlCat& cat, const PanelRow& row);

    CSerial m_serial;
    // Held while the port opens or closes and while a device writes to it.
    CMutex m_portMx;
    // Frames the driver wrote and bytes the reader heard: whether the head went quiet.
    PanTilt::LineWatch m_watch;
    std::vector<std::unique_ptr<IPanTiltDevice>> m_devices;
    // The reader thread reads it; only the main thread changes it.
    std::atomic<IPanTiltDevice*> m_device{nullptr};
    bool m_needsInit = true;
    std::atomic<bool> m_readerRun{false};
    CThread m_reader;
    CCtrlCat* m_cat = nullptr;
    CECtrl* m_limitSliders[4] = {};
};
