// libFuzzer target: sensor records loaded from arbitrary bytes, and geodetic database lines, settings and archives with conversions on what they give.
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "data/Geo.h"
#include "data/GeoConv.h"
#include "data/SnsrInf.h"
#include "platform/sys/Archive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Loads a record of the type the first byte names, then uses it as the logger, the status grid
// and the sensor buffers would.
void SensorRecord(const uint8_t* data, size_t size)
{
    std::unique_ptr<CSnsrInf> rec(CSnsrInf::Create(data[0] % 24));
    if (!rec)
        return;
    CArchive in(data + 1, size - 1);
    rec->Serialize(in);
    (void)rec->GetString();
    std::vector<uint8_t> out;
    CArchive store(out, CArchive::store);
    rec->Serialize(store);
    std::unique_ptr<CSnsrInf> copy(CSnsrInf::CreateCopy(rec.get()));
    if (auto* g = dynamic_cast<CSnsrGyro*>(rec.get())) {
        CSnsrGyro o;
        CSnsrGyro::Interpolate(rec->time * 0.5, g, g, &o);
    } else if (auto* c = dynamic_cast<CSnsrClt*>(rec.get())) {
        CSnsrClt o, b;
        b.time = c->time + 1;
        b.values = c->values;
        CSnsrClt::Interpolate(c->time + 0.5, c, &b, &o);
    } else if (auto* p = dynamic_cast<CSnsrPos*>(rec.get())) {
        (void)CSnsrPos::GetDegString(p->geo.x, "EW");
    }
}

// Database lines as the file and the settings hold them, then conversions through whatever they
// selected: a record of absurd numbers must end in a failure, never a hang.
void GeoLines(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CESet set(0);
    CESetObj* obj = set.AddCol("OruWnds")->AddObj("Geo", "CGeoSel");
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        obj->lines.AddTail(new std::string(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    obj->AddTail(new CESetItm("PriSphd", "0"));
    obj->AddTail(new CESetItm("DtmShift", "0"));
    obj->AddTail(new CESetItm("SecSphd", "0"));
    Geo::Settings(*obj);
    Geo::pProjS = Geo::pProjP;

    double v[3] = {0, 0, 0};
    std::memcpy(v, data, std::min(size, sizeof v));
    CV3 enz, llh;
    for (int datum : {0, 1}) {
        Geo::LLH_ENZ(CV3(v[0], v[1], v[2]), enz, datum);
        Geo::ENZ_LLH(CV3(v[0], v[1], v[2]), llh, datum);
    }
    (void)Geo::Conv(CV3(v[0], v[1], 0));
    Geo::type = 1;
    Geo::LLH_ENZ(CV3(v[0], v[1], 0), enz, 1);
    Geo::ENZ_LLH(CV3(v[0], v[1], 0), llh, 1);
    Geo::type = 0;

    CArchive in(data, size);
    Geo::Serialize(in);
    Geo::ClearDb();

    // The same bytes as a database file: line pieces, CR LF ends and Latin-1 names.
    static const std::string path = "/tmp/fuzz_geodb_" + std::to_string(getpid()) + ".csv";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        Geo::ReadDb(path);
        Geo::ClearDb();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (Oru::SetReportHook([](const Oru::Report&) {}), true);
    (void)quiet;
    if (size < 2)
        return 0;
    if (data[0] & 0x80)
        GeoLines(data + 1, size - 1);
    else
        SensorRecord(data + 1, size - 1);
    return 0;
}
