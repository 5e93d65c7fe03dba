// The decoder and encoder registries: display names and classes in the order the settings files store as indices.
#include "comms/EComm.h"

#include "comms/DepthDecoders.h"
#include "comms/HdgDecoders.h"
#include "comms/PosDecoders.h"
#include "comms/TargetDecoders.h"

CDSArray<CDecodeType> CEComm::s_decodes;
std::list<std::string> CEComm::s_decodes_names;
CDSArray<CEncodeType> CEComm::s_encodes;
std::list<std::string> CEComm::s_encodes_names;

namespace {

const struct {
    const char* name;
    const CRuntimeClass* cls;
} kDecoders[] = {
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

const struct {
    const char* name;
    const CRuntimeClass* cls;
} kEncoders[] = {
    // Stored by position like the decoders.
    {"PQVXTAR", ORU_RUNTIME_CLASS(CEncodeTargetDataFromTidora)},
    {"PQVXTR1", ORU_RUNTIME_CLASS(CEncodeTargetData1)},
};

const char* const kNone = "<none>";

} // namespace

// A linear search by exact name comes first; on a match nothing changes, so the class registered
// first for a name stays.
void CEComm::AddDecode(const std::string& name, const CRuntimeClass* cls)
{
    for (uint32_t i = 0; i < s_decodes.GetSize(); ++i)
        if (s_decodes[i]->name == name) return;
    auto* type = new CDecodeType;
    type->name = name;
    type->cls = cls;
    // Counted before the append: "Digi", the third row, finds two entries and gets index 3, while
    // it lands in s_decodes[2].
    type->index = int(s_decodes.GetSize()) + 1;
    s_decodes.Append(type);
    s_decodes_names.push_back(name);
}

void CEComm::InitDecode()
{
    if (!s_decodes_names.empty()) return;
    s_decodes_names.push_back(kNone);
    for (const auto& d : kDecoders) AddDecode(d.name, d.cls);
}

void CEComm::AddEncode(const std::string& name, const CRuntimeClass* cls)
{
    for (uint32_t i = 0; i < s_encodes.GetSize(); ++i)
        if (s_encodes[i]->name == name) return;
    auto* type = new CEncodeType;
    type->name = name;
    type->cls = cls;
    type->index = int(s_encodes.GetSize()) + 1;
    s_encodes.Append(type);
    s_encodes_names.push_back(name);
}

void CEComm::InitEncode()
{
    // An AddEncode made before this leaves the list non-empty, and the table is then not loaded.
    if (!s_encodes_names.empty()) return;
    s_encodes_names.push_back(kNone);
    for (const auto& e : kEncoders) AddEncode(e.name, e.cls);
}
