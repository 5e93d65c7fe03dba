// Transducers build their array children from the transducer-type table; arrays describe their row.
#include "vehicle/NdXd.h"

#include "platform/sys/Archive.h"
#include "platform/sys/Locale.h"

// Keeps a transducer's array children in step with its entry in s_types, and turns both node kinds
// into text and archive form. SetXdType and the "Id" option go through SetupChildArrays, which
// rewrites, adds or destroys children until they match the entry. SetId renumbers without a
// rebuild, while SetCustomDef and Serialize store what they read and start no rebuild from the
// table. An array node refers to its row by index, and Details turns that index back into the row.
ORU_IMPLEMENT_DYNCREATE(CNdXd, CNode)
ORU_IMPLEMENT_DYNCREATE(CNdArr, CNode)

const CXdType CNdXd::s_types[CNdXd::kTypes] = {
    {"240kHz Mini", 4, {0, 1, 2, 3, -1}},        {"240kHz Std", 2, {4, 5, -1, -1, -1}},
    {"240kHz HR", 2, {6, 7, -1, -1, -1}},        {"80kHz Std", 2, {8, 9, -1, -1, -1}},
    {"27kHz Std", 2, {10, 11, -1, -1, -1}},      {"240kHz CNF", 5, {12, 13, 14, 15, 16}},
    {"240kHz Pinger", 1, {17, -1, -1, -1, -1}},  {"80kHz Pinger", 1, {18, -1, -1, -1, -1}},
    {"240kHz Non-Bfm", 2, {19, 20, -1, -1, -1}}, {"240kHz Horizon", 2, {21, 22, -1, -1, -1}},
    {"720kHz Lumaro", 2, {23, 24, -1, -1, -1}},  {"620kHz Lumaro", 2, {25, 26, -1, -1, -1}},
};

namespace {

// The custom text both classes share: id, spare, then the type or the array row.
std::string FormatIds(int32_t id, int32_t spare, int32_t third)
{
    return Sys::FormatC("%d,%d,%d", id, spare, third);
}

// Reads into locals first, so a refused text leaves the caller's three members as they were. With
// a limit of 12, "25,0,3" is taken and "25,0,12" is refused, which keeps the stored index inside
// its table.
bool ScanIds(const std::string& text, int32_t& id, int32_t& spare, int32_t& third, int32_t thirdLimit)
{
    int a, b, c;
    if (NodeDef::ScanC(text, "%d,%d,%d", &a, &b, &c) != 3 || c < 0 || c >= thirdLimit)
        return false;
    id = a;
    spare = b;
    third = c;
    return true;
}

} // namespace

CNdXd::CNdXd()
{
    SetType(ND_XD);
}

void CNdXd::SetXdType(const std::string& typeName)
{
    for (int i = 0; i < kTypes; ++i) {
        if (typeName == s_types[i].name) {
            xdType = i;
            SetupChildArrays();
            return;
        }
    }
}

// Offsets and angles changed on the arrays survive here, because nothing is copied from the table
// again as SetupChildArrays would do.
void CNdXd::SetId(int id)
{
    sonarId = id;
    name = Sys::FormatC("XD:%d [%s]", id, s_types[xdType].name);
    for (COruPtr* p = head; p; p = p->next)
        if (auto* arr = dynamic_cast<CNdArr*>(static_cast<CNode*>(p->data)))
            arr->sonarId = id;
}

// Children are reused in list order, so pointers to them stay valid across a type change. Going
// from type 0 with its four arrays to type 1 rewrites the first two with rows 4 and 5 and destroys
// the other two.
void CNdXd::SetupChildArrays()
{
    const CXdType& t = s_types[xdType];
    name = Sys::FormatC("XD:%d [%s]", sonarId, t.name);
    COruPtr* pos = head;
    for (int i = 0; i < t.nArrays; ++i) {
        auto* arr = pos ? dynamic_cast<CNdArr*>(static_cast<CNode*>(pos->data)) : nullptr;
        if (!arr) {
            arr = new CNdArr;
            if (pos) {
                // Never met through our own readers, which keep a transducer's children arrays.
                pos = InsertBefore(pos, arr);
                // InsertBefore is a plain list operation, so the two links that AddChild would set
                // are set by hand.
                arr->vehicle = vehicle;
                arr->parent = this;
            } else {
                AddChild(arr);
                // With pos on the new last entry, the step at the end of the loop yields null and
                // the next round appends again.
                pos = tail;
            }
        }
        const CArrType& row = CArrType::s_types[t.arrays[i]];
        arr->sonarId = sonarId;
        arr->arrayIndex = t.arrays[i];
        arr->name = row.Name;
        arr->offset = row.Pos;
        arr->dHead = row.RotX;
        arr->dPitch = row.RotY;
        arr->dRoll = row.RotZ;
        pos = pos->next;
    }
    while (pos) {
        // Read before the destroy, which takes the list entry away.
        COruPtr* next = pos->next;
        DestroyChild(static_cast<CNode*>(pos->data));
        pos = next;
    }
}

void CNdXd::SetOption(const std::string& key, const std::string& value)
{
    int32_t id;
    if (key == "Id" && Sys::ParseInt(value, id)) {
        sonarId = id;
        SetupChildArrays();
    }
}

std::string CNdXd::GetCustomDef()
{
    return FormatIds(sonarId, xdSpare, xdType);
}

int CNdXd::SetCustomDef(const std::string& text)
{
    return ScanIds(text, sonarId, xdSpare, xdType, kTypes) ? 1 : 0;
}

void CNdXd::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sonarId);
        ar.WriteI32(xdSpare);
        ar.WriteI32(xdType);
        return;
    }
    sonarId = ar.ReadI32();
    xdSpare = ar.ReadI32();
    const int32_t t = ar.ReadI32();
    // A bad index fails the archive and keeps the old xdType, so s_types[xdType] stays within the
    // table.
    if (t < 0 || t >= kTypes)
        ar.SetError();
    else
        xdType = t;
}

CNdArr::CNdArr()
{
    SetType(ND_ARR);
}

const CArrType* CNdArr::Details() const
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    return arrayIndex >= 0 && CArrType::ValidRow(unsigned(arrayIndex)) ? &CArrType::s_types[arrayIndex] : nullptr;
}

std::string CNdArr::GetDescription() const
{
    if (arrayIndex < 0)
        return "No Selected Array";
    const CArrType* row = Details();
    if (!row)
        return "Invalid array type";
    return Sys::FormatC("%d (%s): %dkHz-%d@%lgmm", sonarId, row->Name.c_str(), int(row->Freq / 1000),
                        int(row->Elements), double(row->Pitch) * 1000.0);
}

std::string CNdArr::GetCustomDef()
{
    return FormatIds(sonarId, xdSpare, arrayIndex);
}

int CNdArr::SetCustomDef(const std::string& text)
{
    return ScanIds(text, sonarId, xdSpare, arrayIndex, CArrType::kCount) ? 1 : 0;
}

void CNdArr::Serialize(CArchive& ar)
{
    CNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteI32(sonarId);
        ar.WriteI32(type);
        ar.WriteI32(xdSpare);
        ar.WriteI32(arrayIndex);
        return;
    }
    sonarId = ar.ReadI32();
    // Must be read even though it is dropped, or the two fields after it would shift by four
    // bytes.
    ar.ReadI32(); // the type again
    xdSpare = ar.ReadI32();
    const int32_t row = ar.ReadI32();
    if (row < 0 || row >= CArrType::kCount)
        ar.SetError();
    else
        arrayIndex = row;
}
