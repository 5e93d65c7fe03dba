// The line settings that the PC ports' decoders need, applied after any decoder change of the serial comms window.
#pragma once

#include <vector>

class CPort;
class CSPort;

// A "PPS" port gets DTR raised (the pulse's supply) and, when it is the one that changed, sync
// character 0 (the pulse arrives as a NUL byte); a "Vosk Pressure" port that changed gets ';' as
// its terminator; every other decoding port loses DTR. Ports without a decoder are left alone.
// True when any port decodes PPS.
bool UpdatePcPortLines(const std::vector<CSPort*>& ports, const CPort* changed);
