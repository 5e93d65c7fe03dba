// Geo: the process-wide geodetic database and selection, the "GeoDB.csv" file, and the front-end grid conversions.
#pragma once

#include "core/base/OruList.h"
#include "core/math/V3.h"
#include "data/GeoConv.h"

#include <cstdint>
#include <string>

class CArchive;
class CESetObj;

// Used on the main thread only. Positions in degrees: x longitude, y latitude, z height; grid
// positions: x easting, y northing. The selection pointers never own: null or a record of the lists.
class Geo {
public:
    Geo& operator=(const Geo&) { return *this; }

    static CList_Mgd<CSphd> sphds;
    static CList_Mgd<CProj> projs;
    static CList_Mgd<CShft> shfts;
    static CSphd* pSphdP; // primary (the instruments' datum)
    static CProj* pProjP;
    static CShft* pShift; // primary to secondary; null: no shift
    static CSphd* pSphdS; // secondary (the local datum)
    static CProj* pProjS;
    static int type;       // 0 transverse Mercator grid, 1 line-and-sample grid
    static int concession; // origin of the line-and-sample grid
    static int loSystem;   // its central meridian, whole degrees
    static int degreeFmt;
    static int dirFmt;

    // Adds the records of a database file; neither clears the lists nor touches the selection.
    static void ReadDb(std::string path);
    static void WriteDb(std::string path);
    static void ClearDb();
    // Adds the record one database line describes (an equal record already held is kept instead).
    // 1 when the line is a record, 0 when it matches no form.
    static int ParseLine(const std::string& line);

    static CSphd* FindSphd(const CSphd& r);
    static CProj* FindProj(const CProj& r);
    static CShft* FindShft(const CShft& r);
    static CSphd* GetSphd(const std::string& name);
    static CProj* GetProj(const std::string& name);
    static CShft* GetShft(const std::string& name);

    static void Serialize(CArchive& ar);
    // The database as data lines and the selection as indices.
    static void Settings(CESetObj& obj);
    // The selection by name ("SphdPSel", ... ; "NULL" for none), written after Settings; on loading a
    // present name wins over the index Settings applied.
    static void SelectionSettings(CESetObj& obj);
    static void Units(std::string& eName, std::string& eUnit, std::string& nName, std::string& nUnit);

    // 1 on success; 0 with out untouched when the selection is missing or the conversion failed.
    // datum non-zero: the geographic side is on the primary datum.
    static int LLH_ENZ(CV3 llh, CV3& enz, int datum);
    static int ENZ_LLH(CV3 enz, CV3& llh, int datum);
    // Grid convergence in degrees (primary records); 0.0 without them.
    static double Conv(CV3 llh);

private:
    static void Fail(int why);
    static void Succeed();
    // Fails for why, or succeeds on kOk; 1 on kOk, else 0.
    static int Settle(int why);
    static int s_failing;
};
