// ILumMDPanelView: what the detect-and-track engine tells the panels built on it.
#pragma once

// The engine stands below its panels and never names them: whoever builds them hands the engine this view
// (CLumMD::SetPanelView) and takes it back before they go. With none attached the engine runs as it does
// headless: its state changes and nothing is shown.
class ILumMDPanelView {
public:
    virtual ~ILumMDPanelView() = default;

    // MD_TrackingMode changed or was loaded: only the rows of the mode in force show.
    virtual void OnModeChanged() = 0;
    // The unit system changed: the target quick-set entries are written again in the new unit.
    virtual void OnQuickSetChanged() = 0;
    // The task's tidal flow changed: the rows that read it show the new one.
    virtual void OnTidalFlowChanged() = 0;
    // The pipe gate's vertices in use changed: the gate rows show them.
    virtual void OnGateVerticesChanged() = 0;
    // The tracker's lamp (m_iSBStatusLed) and the detection lamp (m_iStatusLed) changed.
    virtual void OnTrackerLampsChanged() = 0;
    virtual void OnStatusLampsChanged() = 0;
    // Values the panels show changed: labels only, or every bound control.
    virtual void RefreshLabels() = 0;
    virtual void RefreshControls() = 0;
    // The engine is being destroyed: the panels let go of it and show it no more.
    virtual void OnEngineGoing() = 0;
};
