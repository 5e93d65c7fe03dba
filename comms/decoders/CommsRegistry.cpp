// CCommsRegistry: the decoder and encoder tables, appended to the registries on first use.
#include "comms/decoders/CommsRegistry.h"

#include "comms/decoders/DepthDecoders.h"
#include "comms/decoders/HdgDecoders.h"
#include "comms/decoders/PosDecoders.h"
#include "comms/decoders/TargetDecoders.h"

CDSArray<CDecodeType> CCommsRegistry::s_decodes;
std::list<std::string> CCommsRegistry::s_decodes_names;
CDSArray<CEncodeType> CCommsRegistry::s_encodes;
std::list<std::string> CCommsRegistry::s_encodes_names;

namespace {

struct SEntry {
    const char* name;
    const CRuntimeClass* cls;
};

const SEntry kDecoders[] = {
    // A settings file stores the position in this table: append only, never reorder.
    {"GPGGA", ORU_RUNTIME_CLASS(CSD_GPGGA)},
    {"GPGGA + ZDA", ORU_RUNTIME_CLASS(CSD_GPGGA_ZDA)},
    {"Digi", ORU_RUNTIME_CLASS(CSD_Digi)},
    {"HEHDT", ORU_RUNTIME_CLASS(CSD_HEHDT)},
    {"OctansAll", ORU_RUNTIME_CLASS(CSD_OctansAll)},
    {"OctansGHPR", ORU_RUNTIME_CLASS(CSD_OctansGHPR)},
    {"OctansHead", ORU_RUNTIME_CLASS(CSD_OctansHead)},
    {"OctansHPR", ORU_RUNTIME_CLASS(CSD_OctansHPR)},
    {"OctansLinear", ORU_RUNTIME_CLASS(CSD_OctansLinear)},
    {"OctansPR", ORU_RUNTIME_CLASS(CSD_OctansPR)},
    {"SonDepth", ORU_RUNTIME_CLASS(CSD_Sondepth)},
    {"TSS Std 1", ORU_RUNTIME_CLASS(CSD_TSS1)},
    {"TSS 1 (No Heave)", ORU_RUNTIME_CLASS(CSD_TSS1NOH)},
    {"Octans Std 2", ORU_RUNTIME_CLASS(CSD_TSS2)},
    {"AML Smart SVP", ORU_RUNTIME_CLASS(CSD_AML_SVP)},
    {"Speed of Sound", ORU_RUNTIME_CLASS(CSD_SOS)},
    {"Navi-Pack", ORU_RUNTIME_CLASS(CSD_NaviPack)},
    {"Simrad EM3000", ORU_RUNTIME_CLASS(CSD_S3000)},
    {"CDL Mini Tilt", ORU_RUNTIME_CLASS(CSD_MiniTilt)},
    {"CDL 1", ORU_RUNTIME_CLASS(CSD_CDL1)},
    {"QVX DTS", ORU_RUNTIME_CLASS(CDecodeTELDataToTidora)},
    {"SP HW", ORU_RUNTIME_CLASS(CDecodeStallPingHardWare)},
    {"SP SW", ORU_RUNTIME_CLASS(CDecodeStallPingSoftWare)},
    {"SP String", ORU_RUNTIME_CLASS(CDecodeStallPingString)},
    {"Annotate", ORU_RUNTIME_CLASS(CSD_ANNOTATE)},
    {"TSS Altimeter 1", ORU_RUNTIME_CLASS(CSD_TSSAltimeter1)},
    {"Ulvertech Bathy", ORU_RUNTIME_CLASS(CSD_UlvertechBathy)},
    {"ZDA", ORU_RUNTIME_CLASS(CSD_GPZDA)},
    {"TSS Std 1 + HEHDT", ORU_RUNTIME_CLASS(CSD_TSS1_HEHDT)},
    {"TSS 1(No Heave) + HEHDT", ORU_RUNTIME_CLASS(CSD_TSS1NOH_HEHDT)},
    {"PPS", ORU_RUNTIME_CLASS(CSD_PPS)},
    {"Vosk Sensors", ORU_RUNTIME_CLASS(CSD_Vosk)},
    {"Vosk Pressure", ORU_RUNTIME_CLASS(CSD_VoskPressure)},
};

const SEntry kEncoders[] = {
    // Stored by position like the decoders: append only.
    {"PQVXTAR", ORU_RUNTIME_CLASS(CEncodeTargetDataFromTidora)},
    {"PQVXTR1", ORU_RUNTIME_CLASS(CEncodeTargetData1)},
    {CEncodeJSONPayloads::kName, ORU_RUNTIME_CLASS(CEncodeJSONPayloads)},
    {"PQVXSTA", ORU_RUNTIME_CLASS(CEncodeStatusSentence)},
};

const char* const kNone = "<none>";

// Appends an entry unless its name is taken; the first registration of a name stays.
template <class Type>
void AddEntry(CDSArray<Type>& entries, std::list<std::string>& names, const std::string& name, const CRuntimeClass* cls)
{
    // A repeated name takes no index, so a duplicate row in a table would move every later row one
    // index down and break stored settings.
    for (uint32_t i = 0; i < entries.GetSize(); ++i)
        if (entries[i]->name == name)
            return;
    auto* type = new Type;
    type->name = name;
    type->cls = cls;
    // Must be read before the append: with two entries present the new one gets index 3 and goes
    // to entries[2].
    type->index = int(entries.GetSize()) + 1;
    entries.Append(type);
    names.push_back(name);
}

} // namespace

void CCommsRegistry::AddDecode(const std::string& name, const CRuntimeClass* cls)
{
    AddEntry(s_decodes, s_decodes_names, name, cls);
}

void CCommsRegistry::InitDecode()
{
    // Non-empty names mean the registry is filled, which makes repeated calls from DecodeIndexOf
    // cheap and harmless. It also means InitDecode has to run before any direct AddDecode, or the
    // table stays unloaded.
    if (!s_decodes_names.empty())
        return;
    s_decodes_names.push_back(kNone);
    for (const auto& d : kDecoders)
        AddDecode(d.name, d.cls);
}

void CCommsRegistry::AddEncode(const std::string& name, const CRuntimeClass* cls)
{
    AddEntry(s_encodes, s_encodes_names, name, cls);
}

void CCommsRegistry::InitEncode()
{
    if (!s_encodes_names.empty())
        return;
    s_encodes_names.push_back(kNone);
    for (const auto& e : kEncoders)
        AddEncode(e.name, e.cls);
}

namespace {

int IndexOf(const std::list<std::string>& names, const std::string& name)
{
    int index = 0;
    for (const auto& n : names) {
        if (n == name)
            return index;
        ++index;
    }
    return 0;
}

} // namespace

int CCommsRegistry::DecodeIndexOf(const std::string& name)
{
    InitDecode();
    return IndexOf(s_decodes_names, name);
}

int CCommsRegistry::EncodeIndexOf(const std::string& name)
{
    // Without this, a lookup made before any other use would search an empty list and give 0 for
    // every name.
    InitEncode();
    return IndexOf(s_encodes_names, name);
}

const std::string& CCommsRegistry::DecodeName(int index)
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::string none;
    if (index < 1 || index > int(s_decodes.GetSize()))
        return none;
    // The range check above keeps index - 1 from going negative before the unsigned cast; index 3
    // reads s_decodes[2].
    return s_decodes[unsigned(index - 1)]->name;
}

const std::string& CCommsRegistry::EncodeName(int index)
{
    static const std::string none;
    if (index < 1 || index > int(s_encodes.GetSize()))
        return none;
    return s_encodes[unsigned(index - 1)]->name;
}
