// Every alarm and status code the application library raises, named once, by the part that raises it.
#pragma once

#include <cstdint>

// The unnumbered alarm: the code the whole program shares for one-off messages, which therefore all
// sit on one alarm-list entry (a missing sonar task at a capture, a settings path without a folder).
constexpr uint32_t ALM_GENERAL = 0;

// The main loop's timing line.
constexpr uint32_t ST_APP_LOOP = 20;

// The settings file: it cannot be read, or it or its dated backup cannot be written.
constexpr uint32_t ALM_SETTINGS_LOAD = 90;
constexpr uint32_t ALM_SETTINGS_SAVE = 91;

// Pictures: a picture of a display area or a capture that cannot be saved, a capture that cannot be
// rendered off-screen.
constexpr uint32_t ALM_PICTURE_SAVE = 120;
constexpr uint32_t ALM_CAPTURE_RENDER = 121;

// The recording status line of each destination (main, aux).
constexpr uint32_t ST_LOG_DISK_MAIN = 6010;
constexpr uint32_t ST_LOG_DISK_AUX = 6011;

// The replay loader: a file that cannot be opened for replay (also one that is being recorded).
constexpr uint32_t ALM_LDR_OPEN = 6040;

// The reader of log files, all raised with state 1 and the file's name.
constexpr uint32_t ALM_READ_VERSION = 6030;
constexpr uint32_t ALM_READ_END_TAG = 6060;
constexpr uint32_t ALM_READ_ARCHIVE = 6070;
constexpr uint32_t ALM_READ_TAG = 6100;

// The writer of log files: a file that cannot be made, and a failed write of each record kind.
constexpr uint32_t ALM_LOG_OPEN = 6120;
constexpr uint32_t ALM_LOG_SNSR = 6130;
constexpr uint32_t ALM_LOG_TGTREC = 6140;
constexpr uint32_t ALM_LOG_TGTIMG = 6150;
// Ping extensions and acoustic zoom records share one.
constexpr uint32_t ALM_LOG_PINGEX = 6170;

// Low disk space under each recording destination (main, aux), raised once per low spell.
constexpr uint32_t ALM_LOG_LOW_DISK_MAIN = 6160;
constexpr uint32_t ALM_LOG_LOW_DISK_AUX = 6161;
