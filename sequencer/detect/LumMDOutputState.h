// SLumMDOutputState: what the detect-and-track engine keeps for its outputs: the event log's roots and last line, the recordings handed to the logger, the day record and its daily reports, the data files, screenshots and JSON records.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "core/base/Spell.h"
#include "platform/sys/Sync.h"
#include "sequencer/detect/LumMDDimensions.h"
#include "sequencer/targets/LumMDDayRecord.h"
#include "sequencer/targets/LumMDLog.h"

class CLumStatus;

struct SLumMDOutputState {
    // ---- event log (LumMDEventLog.cpp) ----
    std::string m_sLogTo_loc0_MD; // primary data folder (info 217)
    std::string m_sLogTo_loc1_MD; // secondary data folder (info 221); empty for none
    CTidoraReportLogger m_reportLogger;
    // The last event's text and the two roots change on any thread that logs: under this lock.
    CMutex m_eventLock;
    std::string m_sLastEvent;
    CSpell m_lowDisk[2]; // per data folder: its low disk space is in the event log

    // ---- logger hand-over ----
    // Set before a file name goes to the logger (281), cleared by its answer (282): while it is set the
    // next name waits.
    std::atomic<bool> m_logFilePending{false};
    std::string m_sPrevLogFile;
    std::string m_sCurLogFile;
    uint8_t m_bKeepPrevFile = 0, m_bKeepCurFile = 0, m_bKeepNextFile = 0, m_bCurFileKept = 0;

    // ---- target sentences (LumMDSentences.cpp) ----
    uint8_t m_sentenceDropsReported = 0; // one bit per kind, set at its first drop

    // ---- daily reports and summaries (LumMDReports.cpp, the poll in LumMDBroadcasts.cpp) ----
    CLumMDDayRecord m_dayRecord;    // the reporting day's counters and lists, filled as it goes
    CLumMDDayRecord m_reportRecord; // the copy of the day record a report writes
    std::string m_sSummaryFile;     // the current summary, relative to the log roots
    uint8_t m_bStatusReport = 0;    // the area files are written only while set
    uint8_t m_bExclNotActiveNoted = 0, m_bRiskNotActiveNoted = 0, m_bAlertNotActiveNoted = 0;
    uint16_t m_pLinkSonar = 0; // the sonar whose link the summaries cover; 0 until a report finds its record
    // The sonar links as the polls found them since the daily link report last reset them; a minimum
    // means something only once its count is above 0.
    struct CLinkStats {
        const char* type = ""; // "Ethernet", "VDSL (Negotiating)" or "VDSL"; empty: none seen
        uint16_t qualityMin = 0, qualityMax = 0;
        double qualitySum = 0.0; // percent, summed over qualityCount polls
        int qualityCount = 0;
        double speedMin[2] = {}, speedMax[2] = {}, speedSum[2] = {}; // the two link speeds, Mbps
        int speedCount[2] = {};
        uint32_t packets = 0, dropped = 0, resent = 0; // the link's counters as last found
        // Adds what one poll found in a sonar's status record (read under the status list's lock).
        void Take(const CLumStatus& st);
    };
    CLinkStats m_linkStats;
    int64_t m_lastPollSecond = 0;   // Unix second of the previous poll; 0 before the first
    int64_t m_lastReportSecond = 0; // Unix second of the last report the poll asked for
    double m_dLastReportTime = 0.0; // sonar time of the last daily report; 0: none yet
    // Local time of day of the daily report.
    int m_iReportHour = 0, m_iReportMinute = 0, m_iReportSecond = 0;
    // The daily report time as its three fields show it, two digits each.
    std::string m_sReportHour = "00", m_sReportMinute = "00", m_sReportSecond = "00";

    // ---- target data and classifier files (LumMDTargetFiles.cpp) ----
    std::string m_sMoveAlarm;      // "ALM:MOVE ..." of the target last given to its data file
    uint32_t m_iLastLoggedTgt = 0; // and its id

    // ---- screenshot list (LumMDScreenshot.cpp) ----
    // The latest picture's file; the capture reads it during the broadcast.
    std::string m_sScreenshotFile;
    // Screenshot lines waiting to follow their records into the task's outbox; the screenshot step
    // appends, the hand-over empties.
    std::list<std::string> m_screenshotList;

    // ---- JSON records and heartbeat (LumMDJSON.cpp) ----
    struct CLumGeoPos {
        double lat = 0.0, lon = 0.0; // degrees; (0, 0): not known
    };
    // Entry 0 the buoy, 1 to 4 the sonars.
    CLumGeoPos m_geoPos[SLumMDDimensions::kSonars + 1];
    double m_dLastJSONTime = 0.0;             // sonar time of the last record or heartbeat; 0: none
    double m_dLastPayloadTime = 0.0;          // sonar time of the last hand-over to the task; 0: none
    std::list<std::string> m_pendingPayloads; // lines waiting for the next hand-over, in order
};
