// The two broadcasts the ports and decoders make, sensor records and info messages, and the scope that names the port a sensor record came from.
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

// Told of each sensor record broadcast on its thread while a SourceScope names it: a port learns which
// record types and banks its message gave, which the record itself does not carry.
class ISensorSource {
public:
    virtual void Gave(const CSnsrInf& rec) = 0;

protected:
    ~ISensorSource() = default;
};

// Names the source of the records broadcast on this thread while it lives (a port around its decoder).
class SourceScope {
public:
    explicit SourceScope(ISensorSource& source) : m_outer(t_source) { t_source = &source; }
    ~SourceScope() { t_source = m_outer; }
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;
    // The source named on this thread; null outside every scope.
    static ISensorSource* Current() { return t_source; }

private:
    static inline thread_local ISensorSource* t_source = nullptr;
    ISensorSource* m_outer;
};

} // namespace CommsBus
