// CColTbl: colour tables read from ".clt" files, their registry, drawing and colour-space helpers.
#pragma once

#include "core/base/OruList.h"
#include "core/display/DspMtrl.h"

#include <cstdint>
#include <string>
#include <vector>

class CESet;
class CDC;
struct CRect;

class CColTbl {
public:
    // Largest count a counted ".clt" header may ask for: the entries are allocated from it.
    static constexpr int kMaxEntries = 4096;

    CColTbl();
    CColTbl(const CColTbl& o);
    // Takes the source's colours (as far as both tables hold them), name and path, and remembers the
    // source; id and nominal length stay.
    CColTbl& operator=(CColTbl& src);
    virtual ~CColTbl();

    // Reads a ".clt" file. 0 when the file cannot be read or its count is out of range (the table is
    // then unchanged), 1 otherwise.
    int Load(std::string path);
    // Loads from text already in memory; path names it in messages and gives the default name.
    int LoadText(const std::string& path, const std::string& text);

    void SetElement(unsigned index, uint32_t colour);
    // A grey ramp from black at entry 0 to white at the last entry below the nominal length.
    void GenGrey();
    void GenBlend(const uint32_t*, int) {}
    void Settings(class CESetObj&) {}

    void DrawV(const CRect& rect, CDC& dc) const;
    void DrawH(const CRect& rect, CDC& dc) const;

    int Size() const { return int(entries.size()); }
    // The entry as a COLORREF (fourth byte dropped).
    static uint32_t Ref(const CRgb& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; }

    static void Rgb2Hsl(double r, double g, double b, double& h, double& s, double& l);
    static void Hsl2Rgb(double h, double s, double l, double& r, double& g, double& b);

    static CColTbl* GetColTbl(const std::string& name);
    // Registers every ".clt" file of a folder (any case of the extension, in name order) that loads.
    static void EnumColTbls(std::string folder);
    static void LoadSet(CESet& set, int create);
    static void SaveSet(CESet& set);
    static CList_Mgd<CColTbl> s_colTbls;

    int id = -1;
    std::string name = "Default Grey";
    std::string path;
    CColTbl* source = nullptr;
    std::vector<CRgb> entries;
    int nominalLen = 256;

private:
    // Sets red, green and blue only: the fourth byte belongs to the owner.
    static void SetRgb(CRgb& e, int r, int g, int b);
};
