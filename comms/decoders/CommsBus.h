// The two broadcasts the ports and decoders make: sensor records and info messages.
#pragma once

class CSnsrInf;

// Decoders reach the windows only through here, so the decoders and the port can run where no
// window exists (fuzzing, benchmarks) with another definition of these two functions.
namespace CommsBus {

// Broadcasts the record under its type code; receivers copy what they keep.
void Sensor(CSnsrInf& rec);
// Whether a sensor broadcast has anyone to reach: a record made only to be broadcast need not be
// made without one.
bool SensorHeard();
// Broadcasts an info message with a payload owned by the caller.
void Info(int id, void* payload);

} // namespace CommsBus
