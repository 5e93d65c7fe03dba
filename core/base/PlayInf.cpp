// The replay and recording status records: defaults, copying under the guarded values' locks, status names.
#include "core/base/PlayInf.h"

const std::string CLogInf::s_status[6] = {"Off", "On", "Failed", "Pending", "Opening", "Closing"};

namespace {

// Destination's lock first, then the source's; both are recursive, so self-assignment does not block.
template <class T> void CopyGuarded(T& dst, const T& src)
{
    CMutexLock d(dst);
    CMutexLock s(const_cast<T&>(src));
    dst.m_val = src.m_val;
}

} // namespace

CPlayInf::CPlayInf()
{
    m_snsrPos.Set(0);
    m_dataPos.Set(0);
    m_count.Set(0.0);
    m_speed.Set(100);
}

CPlayInf::CPlayInf(const CPlayInf& o)
{
    *this = o;
}

CPlayInf& CPlayInf::operator=(const CPlayInf& o)
{
    m_play = o.m_play;
    m_loaded = o.m_loaded;
    m_file = o.m_file;
    m_status = o.m_status;
    CopyGuarded(m_snsrPos, o.m_snsrPos);
    CopyGuarded(m_dataPos, o.m_dataPos);
    CopyGuarded(m_count, o.m_count);
    m_repeat = o.m_repeat;
    CopyGuarded(m_speed, o.m_speed);
    m_file2 = o.m_file2;
    m_val1 = o.m_val1;
    m_val2 = o.m_val2;
    m_val3 = o.m_val3;
    m_shown = o.m_shown;
    m_flag = o.m_flag;
    m_trace = o.m_trace;
    return *this;
}
