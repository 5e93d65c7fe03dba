// Status texts shared with other processes on the machine: the program writes its shared text and its status
// line, and any process of the program's user or group reads them from one POSIX shared-memory segment.
//
// The segment (mode 0640) holds one record, native byte order:
//   magic    u32  kMagic ("LSD1")
//   sequence u32  even when the record is whole; a writer makes it odd while it changes the texts
//   textLen  u32  bytes of text in use (at most kTextMax)
//   statLen  u32  bytes of status in use (at most kStatusMax)
//   text     kTextMax bytes
//   status   kStatusMax bytes
// A reader copies the texts and keeps the copy only when the sequence was even and unchanged around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ShareData {
constexpr uint32_t kMagic = 0x3144534C;
constexpr size_t kTextMax = 4096;
constexpr size_t kStatusMax = 4096;
// The segment of this machine's program.
constexpr const char* kDefaultSegment = "/lumaro_sharedata";
} // namespace ShareData

// The segment later calls use (tests give their own); the open segment, if any, is let go.
void ShareData_SetSegment(const std::string& name);
// Replace the shared text, or the status line; longer texts are cut at the record's room. The results are
// of no use to the writer: a reader missing a text is not the program's fault.
void ShareData_WriteString(std::string text);
void ShareData_WriteStatus(std::string status);
// What another process wrote; false when there is no segment or it is not ours.
bool ShareData_Read(std::string& text, std::string& status);
// Removes the segment's name (tests, and a clean end).
void ShareData_Remove();
