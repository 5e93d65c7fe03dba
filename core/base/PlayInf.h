// CPlayInf and CLogInf: the replay and recording status records broadcast to every window.
#pragma once

#include <string>

#include "core/base/SafeVal.h"

class CPlayInf {
public:
    CPlayInf();
    CPlayInf(const CPlayInf& o);
    CPlayInf& operator=(const CPlayInf& o);
    ~CPlayInf() = default;

    // What m_flag tells the windows of the file in play; the replay tool sets it.
    static constexpr unsigned char kFileReady = 0;   // playing or paused, or nothing loaded
    static constexpr unsigned char kFileWaiting = 1; // being loaded, no image in yet: nothing plays
    static constexpr unsigned char kFileFault = 2;   // m_status says why it cannot play, or why it ended early

    int m_play = 0;
    int m_loaded = 0;
    std::string m_file = "No File";
    std::string m_status;
    CSafeInt m_snsrPos;
    CSafeInt m_dataPos;
    CSafeDbl m_count;
    int m_repeat = 0;
    CSafeInt m_speed;
    std::string m_file2 = "No File";
    double m_val1 = 0.0, m_val2 = 0.0, m_val3 = 0.0;
    int m_shown = 0;
    unsigned char m_flag = 0;
    std::string m_trace;
};

class CLogInf {
public:
    CLogInf() = default;
    CLogInf(const CLogInf&) = default;
    CLogInf& operator=(const CLogInf&) = default;
    ~CLogInf() = default;

    std::string m_file = "No Record";
    int m_dataRecs = 0;
    int m_snsrRecs = 0;
    int m_logging = 0;
    int m_mainStatus = 0;
    int m_auxStatus = 0;
    int m_closeCount = 0;
    int m_closePending = 0;
    int m_auxEnabled = 0;
    std::string m_folderA = "C:\\DataA";
    std::string m_folderB;
    // Why the last start was refused ("Disk space low (27MB free) on /data/DataA"); empty once a recording starts.
    std::string m_refusal;
    int m_spare = 0;

    // The states of the main and aux destinations (m_mainStatus, m_auxStatus), indices into s_status.
    enum EDest { DEST_OFF = 0, DEST_ON = 1, DEST_FAILED = 2, DEST_OPENING = 4, DEST_CLOSING = 5 };
    // Names of the main and aux status values: "Off", "On", "Failed", "Pending", "Opening", "Closing".
    static const std::string s_status[6];
};
