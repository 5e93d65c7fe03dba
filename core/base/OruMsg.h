// The identifiers of the base window's broadcasts (info, data) and of its window-to-window notifications.
#pragma once

// Payloads are small integers cast to pointers, pointers to the sender's data valid only during the
// call, or null. Receivers copy what they keep, never free a payload and ignore identifiers they do
// not know. Info and data identifiers are separate vocabularies: 12001 and 12003 mean different things
// on the two channels.

// ---- info messages (COruWnd::InfoMsg) ----
constexpr int ORUMSG_ONLINE = 100;             // int: 1 live sonar, 0 offline or replay
constexpr int ORUMSG_COMMS_ENABLE = 101;       // int: ports enabled
constexpr int ORUMSG_LOG = 102;                // int: 1 start, 0 stop recording
constexpr int ORUMSG_FREEZE = 103;             // int: 1 frozen, 0 running (space key)
constexpr int ORUMSG_CLOSING = 104;            // null
constexpr int ORUMSG_APP_STARTED = 105;        // 0
constexpr int ORUMSG_SETTINGS_LOADED = 106;    // 0
constexpr int ORUMSG_UNITS = 107;              // int: EUnits::system
constexpr int ORUMSG_SONARS_CHANGED = 108;     // 0
constexpr int ORUMSG_SONAR_HEAD_CHANGED = 109; // 0
constexpr int ORUMSG_RC_KEY1 = 200;            // null
constexpr int ORUMSG_RC_KEY7 = 201;            // null
constexpr int ORUMSG_LOG_REQUEST = 202;        // int: wanted recording state
constexpr int ORUMSG_RC_KEY8 = 203;            // null
constexpr int ORUMSG_REPLAY_STOP = 204;        // null
constexpr int ORUMSG_REPLAY_LOADED = 205;      // std::string*: file name
constexpr int ORUMSG_REPLAY_SEND = 208;        // int
constexpr int ORUMSG_RC_KEY9 = 210;            // null
constexpr int ORUMSG_VOL_EXPORT = 211;         // null
constexpr int ORUMSG_CAPTURE = 212;            // null
constexpr int ORUMSG_VOL_VIEW = 214;           // int 0, 1 or 2
constexpr int ORUMSG_VOL_TOGGLE = 215;         // null
constexpr int ORUMSG_HIGHLIGHT = 216;          // COruWnd*
constexpr int ORUMSG_DATA_DIR = 217;           // std::string*: Oru::dataDir
constexpr int ORUMSG_REPLAY_NEXT_FILE = 219;   // CPlayInf*: the replay tool's status, its next file
constexpr int ORUMSG_PLAYER_STATE = 220;       // int
constexpr int ORUMSG_DATA_DIR2 = 221;          // std::string*: Oru::dataDir2, empty for none
constexpr int ORUMSG_CAPTURE_SIZE = 222;       // CRect*: capture resolution
constexpr int ORUMSG_CAPTURE_NAME = 223;       // std::string*
constexpr int ORUMSG_VIDEO_FORMAT = 224;       // std::string*
constexpr int ORUMSG_VIDEO_CAPTURE = 225;      // int: 1 running, 0 stopped
constexpr int ORUMSG_PING_RATE = 230;          // int: Hz
constexpr int ORUMSG_ACQ_RATE = 231;           // int*: Hz x 10
constexpr int ORUMSG_ACQ_COUNT1 = 232;         // int
constexpr int ORUMSG_ACQ_COUNT2 = 233;         // int
constexpr int ORUMSG_ACQ_COUNT3 = 234;         // int
constexpr int ORUMSG_LINK_LOST = 241;          // 0; sent on the acquisition thread
constexpr int ORUMSG_CFG_REFRESH = 242;        // int
constexpr int ORUMSG_MARKERS = 243;            // null
constexpr int ORUMSG_EVENT_TEXT = 251;         // text for the event log
constexpr int ORUMSG_AUTO_LOG = 252;           // int 1
constexpr int ORUMSG_LOG_SETTING = 253;        // double*
constexpr int ORUMSG_BUOY_POS = 262;           // CV3*
constexpr int ORUMSG_SONARS_RESTORED = 270;    // null
constexpr int ORUMSG_SONAR_MODEL = 271;        // null
constexpr int ORUMSG_VIEW_CHANGED = 272;       // null
constexpr int ORUMSG_CAPTURE_TO_FILE = 280;    // std::string*: file name
constexpr int ORUMSG_LOG_ADD_FILE = 281;       // std::string*: file name
constexpr int ORUMSG_LOG_FILES = 282;          // null
constexpr int ORUMSG_LOG_STATUS = 3000;        // CLogInf*
constexpr int ORUMSG_PLAY_STATUS = 4000;       // CPlayInf*
constexpr int ORUMSG_ALARM = 6000;             // alarm console entry; sent on the raising thread
constexpr int ORUMSG_RC_SET = 9000;            // null
constexpr int ORUMSG_REPLAY_RESTART = 11000;   // CPlayInf*
constexpr int ORUMSG_REPLAY_PLAYING = 11001;   // CPlayInf*
constexpr int ORUMSG_REPLAY_REC = 11002;       // CPlayInf*: the replay tool's status
constexpr int ORUMSG_REPLAY_STOPPED = 11003;   // int 1
constexpr int ORUMSG_REPLAY_STEP = 11004;      // int
constexpr int ORUMSG_PIPE_STATUS = 11100;      // two CV3
constexpr int ORUMSG_PIPE_DATA = 11101;        // float*: image range
constexpr int ORUMSG_PIPE_GATE = 11102;        // CBoundingBox*
constexpr int ORUMSG_PIPE_SIZE = 11103;        // double*: millimetres
constexpr int ORUMSG_PIPE_IN_GATE = 11104;     // int*: 0 inside, 1 outside, 2 at the edge, 5 moved too far
constexpr int ORUMSG_PIPE_HIST_TIME = 11105;   // int*
constexpr int ORUMSG_PIPE_DRAWN = 11106;       // int*: 1
constexpr int ORUMSG_PIPE_SEEN = 11107;        // double*: image time, s since 1980
constexpr int ORUMSG_PIPE_TIME = 11108;        // double*: time
constexpr int ORUMSG_PIPE_LOST = 11109;        // null
constexpr int ORUMSG_PAGE_OPENED = 11110;      // page name
constexpr int ORUMSG_TSKWND_VEC1 = 11150;      // a vector
constexpr int ORUMSG_TSKWND_VEC2 = 11151;      // a vector
constexpr int ORUMSG_TARGET_DATA = 12001;      // decoded target data
constexpr int ORUMSG_STALL_PING = 12003;       // stall-ping command; may come from the network thread
constexpr int ORUMSG_STALL_PING_FLAG = 12004;  // stall flag record
constexpr int ORUMSG_PING_ON_DEMAND = 12005;   // int: 1 ping only on trigger
constexpr int ORUMSG_TRIGGER_PING = 12006;     // null; sent on the network receive thread
constexpr int ORUMSG_UDP_OUT = 12020;          // 8-bit text to send over UDP

// ---- data messages (COruWnd::DataMsg) ----
constexpr int ORUMSG_IMAGE = 1000;         // CTgtImg*
constexpr int ORUMSG_CORR_IMAGE = 7000;    // CDataImg*
constexpr int ORUMSG_CAPTURE_FRAME = 8000; // null
constexpr int ORUMSG_IMAGE_LATE = 10000;   // CTgtImg*
constexpr int ORUMSG_VOL_DEBUG = 123456;   // CTskVolBuf* (a completed volume)
// 12001 and 12003 are also sent on the data channel with a sensor stream record.

// ---- notifications (COruWnd::NotifyWnd) ----
constexpr int ORUNFY_SELECT = 0;          // null
constexpr int ORUNFY_NODE_RENAMED = 260;  // the node
constexpr int ORUNFY_NODE_INSERTED = 261; // the node
constexpr int ORUNFY_NODE_DELETING = 262; // the node
constexpr int ORUNFY_GOING = 290;         // the window: it is being destroyed (COruWnd::Leave)
constexpr int ORUNFY_NODE_DELETED = 263;  // null

// The window message a window posts to its parent after laying itself out (no parameters).
constexpr unsigned ORUWM_LAYOUT = 0x1469;
