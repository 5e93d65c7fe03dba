// Targets, target records and boundaries: copying and archive layouts.
#include "data/Tgt.h"

#include <cstring>

#include "core/base/EUtil.h"
#include "platform/sys/Archive.h"

void CTgt::SerializeRngBrg(CArchive& ar)
{
    // The layout carries no tags, so the two branches must name the same fields in the same order
    // and widths; a change to one alone shifts all that is read after it.
    if (ar.IsStoring()) {
        ar.WriteI32(m_nRng);
        ar.WriteI32(m_nBrg);
        ar.WriteDouble(m_range);
        ar.WriteU16(m_level);
        ar.WriteU8(m_state);
        ar.WriteU8(m_flag);
    } else {
        m_nRng = ar.ReadI32();
        m_nBrg = ar.ReadI32();
        m_range = ar.ReadDouble();
        m_level = ar.ReadU16();
        m_state = ar.ReadU8();
        m_flag = ar.ReadU8();
    }
}

void CTgt::SerializeTgt(CArchive& ar)
{
    // The position comes ahead of the range and bearing part. Nothing in the bytes tells this form
    // from the shorter one, so the reader must know which was written.
    m_pos.Serialize(ar);
    SerializeRngBrg(ar);
}

// The base list starts empty, so the assignment finds nothing to reuse and appends a new copy of
// each target.
CTgtRec::CTgtRec(const CTgtRec& o) : CList_Ptr<CTgt>()
{
    *this = o;
}

CTgtRec& CTgtRec::operator=(const CTgtRec& o)
{
    if (this == &o)
        return *this;
    m_ping = o.m_ping;
    m_taskId = o.m_taskId;
    m_slot = o.m_slot;
    m_tm = o.m_tm;
    m_tmPlace = o.m_tmPlace;
    m_txAngle = o.m_txAngle;
    m_sos = o.m_sos;
    m_pose = o.m_pose;
    m_gateDecimation = o.m_gateDecimation;
    // The record owns its targets, so they are copied by value, reusing those already here.
    // Copying 3 targets into a list of 5 overwrites three and deletes two.
    COruPtr* dst = head;
    for (COruPtr* src = o.head; src; src = src->next) {
        const CTgt* s = static_cast<const CTgt*>(src->data);
        if (dst) {
            *static_cast<CTgt*>(dst->data) = *s;
            dst = dst->next;
        } else {
            AddTail(new CTgt(*s));
        }
    }
    while (dst) {
        // The successor is taken first, because RemoveAt gives up the node.
        COruPtr* next = dst->next;
        delete static_cast<CTgt*>(dst->data);
        RemoveAt(dst);
        dst = next;
    }
    return *this;
}

CTgtRec::~CTgtRec()
{
    ClearTgts();
}

void CTgtRec::ClearTgts()
{
    // The list holds untyped pointers, so each target is deleted through its own type before
    // RemoveAll drops the nodes.
    for (COruPtr* n = head; n; n = n->next)
        delete static_cast<CTgt*>(n->data);
    RemoveAll();
}

void CTgtRec::Serialize(CArchive& ar)
{
    m_ping.Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI16(m_taskId);
        ar.WriteI16(m_slot);
        ar.WriteDouble(m_tm);
        ar.WriteDouble(m_tmPlace);
        ar.WriteDouble(m_txAngle);
        ar.WriteDouble(m_sos);
    } else {
        // If the ping could not be read, the record's own fields keep their old values.
        if (ar.Failed())
            return;
        m_taskId = ar.ReadI16();
        m_slot = ar.ReadI16();
        m_tm = ar.ReadDouble();
        m_tmPlace = ar.ReadDouble();
        m_txAngle = ar.ReadDouble();
        m_sos = ar.ReadDouble();
    }
}

void CTgtRec::SerializeList(CArchive& ar, bool withPos)
{
    if (ar.IsStoring()) {
        // The count goes ahead of the targets, as the reader has no other sign of where the list
        // ends.
        ar.WriteU32(uint32_t(GetCount()));
        for (COruPtr* n = head; n; n = n->next) {
            CTgt* t = static_cast<CTgt*>(n->data);
            if (withPos)
                t->SerializeTgt(ar);
            else
                t->SerializeRngBrg(ar);
        }
        return;
    }
    const int32_t count = ar.ReadI32();
    // With an unreadable count the old targets stay as they were.
    if (ar.Failed())
        return;
    // Too large a count fails the archive and empties the list. A negative one passes here, reads
    // nothing and leads to all old targets being removed below.
    if (count > kMaxTgts) {
        ar.SetError();
        ClearTgts();
        return;
    }
    // Targets are made only as their bytes arrive, so a huge count in a short record costs nothing.
    COruPtr* pos = head;
    // Declared outside the loop because the clean-up after a failure needs its last value.
    int32_t i = 0;
    for (; i < count && !ar.Failed(); ++i) {
        CTgt* t;
        if (pos) {
            t = static_cast<CTgt*>(pos->data);
            pos = pos->next;
        } else {
            t = new CTgt;
            AddTail(t);
        }
        if (withPos)
            t->SerializeTgt(ar);
        else
            t->SerializeRngBrg(ar);
    }
    // A short record keeps none of the half-read target it ended in.
    if (ar.Failed() && i > 0) {
        // The counter has already moved past the failed target. If the third of five fails, i is
        // 3, index 2 is the third target, and removal from there leaves two.
        pos = FindIndex(i - 1);
    }
    // After a full read pos stands at the first old target beyond the count, or is null when none
    // is left over.
    while (pos) {
        COruPtr* next = pos->next;
        delete static_cast<CTgt*>(pos->data);
        RemoveAt(pos);
        pos = next;
    }
}

void CTgtRec::SerializeRB(CArchive& ar)
{
    SerializeList(ar, false);
}

void CTgtRec::SerializeTgt(CArchive& ar)
{
    SerializeList(ar, true);
}

bool CTgtRec::SerializeAcousticZoom(CArchive& ar)
{
    return m_ping.SerializeAcousticZoom(ar);
}

void CSbRng::Serialize(CArchive& ar)
{
    // This layout has four fields. CBnd::Serialize writes its ranges itself, with m_i3 and a
    // further word, so the two forms cannot be exchanged.
    if (ar.IsStoring()) {
        ar.WriteDouble(m_near);
        ar.WriteDouble(m_far);
        ar.WriteI32(m_i1);
        ar.WriteI32(m_i2);
    } else {
        m_near = ar.ReadDouble();
        m_far = ar.ReadDouble();
        m_i1 = ar.ReadI32();
        m_i2 = ar.ReadI32();
    }
}

CBnd::CBnd(const CBnd& o)
{
    *this = o;
}

CBnd& CBnd::operator=(const CBnd& o)
{
    if (this == &o)
        return *this;
    m_name = o.m_name;
    m_startBeam = o.m_startBeam;
    m_type = o.m_type;
    SetNRngs(o.m_nRngs);
    // The ranges are copied as raw bytes, so CSbRng must not come to own anything. The test keeps
    // null pointers away from memcpy.
    if (m_nRngs)
        std::memcpy(static_cast<void*>(m_pRngs), o.m_pRngs, m_nRngs * sizeof(CSbRng));
    return *this;
}

CBnd::~CBnd()
{
    EUtil::FreeIt(m_pRngs);
}

void CBnd::SetNRngs(unsigned n)
{
    if (n == m_nRngs)
        return;
    if (n == 0) {
        EUtil::FreeIt(m_pRngs);
        m_pRngs = nullptr;
    } else {
        // Relies on Realloc keeping the ranges that fit. Only added ones are constructed: growing
        // from 2 to 5 builds 2, 3 and 4, and shrinking builds none.
        m_pRngs = static_cast<CSbRng*>(EUtil::Realloc(m_pRngs, size_t(n) * sizeof(CSbRng)));
        for (unsigned i = m_nRngs; i < n; ++i)
            new (&m_pRngs[i]) CSbRng();
    }
    // Set last, because the loop above starts from the old count.
    m_nRngs = n;
}

void CBnd::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_name);
        ar.WriteU32(uint32_t(m_type));
        ar.WriteU32(uint32_t(m_startBeam));
        ar.WriteU32(m_nRngs);
        for (uint32_t i = 0; i < m_nRngs; ++i) {
            const CSbRng& r = m_pRngs[i];
            ar.WriteDouble(r.m_near);
            ar.WriteDouble(r.m_far);
            ar.WriteI32(r.m_i1);
            ar.WriteI32(r.m_i2);
            ar.WriteI32(r.m_i3);
            ar.WriteU32(0);
        }
        return;
    }
    ar.ReadString(m_name);
    m_type = ar.ReadI32();
    m_startBeam = ar.ReadI32();
    const uint32_t n = ar.ReadU32();
    if (ar.Failed())
        return;
    // Checked before SetNRngs, so a damaged count cannot ask for a huge block. The old ranges
    // stay, though name, type and start beam are already replaced.
    if (n > kMaxRngs) {
        ar.SetError();
        return;
    }
    SetNRngs(n);
    for (uint32_t i = 0; i < n && !ar.Failed(); ++i) {
        CSbRng& r = m_pRngs[i];
        r.m_near = ar.ReadDouble();
        r.m_far = ar.ReadDouble();
        r.m_i1 = ar.ReadI32();
        r.m_i2 = ar.ReadI32();
        r.m_i3 = ar.ReadI32();
        // Skips the zero word written after each range; without this the next range would start
        // four bytes early.
        ar.ReadU32();
    }
}
