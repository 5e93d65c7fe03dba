// CTgtImg display textures: sizing, folding image lines into texture rows, gain compensation and colouring.
#include "data/TgtImgTex.h"
#include "data/PingGain.h"
#include "data/TgtImg.h"

#include "core/base/EUtil.h"
#include "core/display/ColTbl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace TexBuild {

int DepthIndex(double z, double z0, double z1, int n)
{
    if (n <= 0)
        return 0;
    const double span = z1 - z0 != 0.0 ? z1 - z0 : 1.0;
    const double idx = std::floor((z - z0) * n / span + 0.5);
    // Depths above z0 (and NaN) take the first entry rather than a wrapped byte.
    if (!(idx >= 0.0))
        return 0;
    return idx >= n ? n - 1 : int(idx);
}

const CRgb& Entry(const CColTbl& ct, unsigned i)
{
    const unsigned n = unsigned(ct.entries.size());
    return ct.entries[i < n ? i : n - 1];
}

unsigned DbToGain(double db)
{
    const double g = std::floor(std::pow(10.0, db / 20.0) + 0.5);
    // Out-of-range values would make the conversion undefined; the gains that matter are far below.
    if (!(g > 0.0))
        return 0;
    return g >= 4294967295.0 ? 4294967295u : unsigned(g);
}

void ImageGainRatio(const CPing& ping, unsigned& num, unsigned& den)
{
    num = den = 0;
    if (ping.GainMode == PingGain::kLinear || ping.GainMode == PingGain::kPercent) {
        if (ping.Aux8 >= 0 && ping.Aux8 != ping.PercentGain) {
            num = unsigned(std::max<int>(ping.Aux8, 1));
            den = unsigned(std::max<int>(ping.PercentGain, 1));
        }
    } else if (ping.GainMode == PingGain::kDb) {
        if (ping.Aux9 >= 0 && ping.Aux9 != ping.bfGain) {
            num = DbToGain(ping.Aux9);
            den = DbToGain(ping.bfGain);
        }
    }
}

uint32_t NominalLineGain(const CPing& ping, unsigned rangeCompression, unsigned line)
{
    switch (ping.GainMode) {
    case PingGain::kLinear:
        // Unsigned 32-bit arithmetic, wrapping as the head's own gain words do.
        return (uint32_t(rangeCompression) * uint32_t(ping.SWGainRamp) * uint32_t(line) / 4u +
                uint32_t(int32_t(ping.bfGain)) * 256u) /
               256u;
    case PingGain::kDb:
    case PingGain::kPercent:
        if (ping.bfGain >= 0 && ping.bfGain <= 96)
            return std::min(DbToGain(ping.bfGain), 65535u);
        return 0;
    default: return 0;
    }
}

unsigned HeldLines(uint32_t lines, uint32_t beams, unsigned bpp, uint32_t size)
{
    const size_t lineBytes = size_t(beams) * bpp;
    return unsigned(std::min<size_t>(lines, lineBytes ? size / lineBytes : 0));
}

unsigned Scale(unsigned v, uint64_t num, uint64_t den)
{
    const uint64_t r = uint64_t(v) * num / den;
    return r > 255 ? 255u : unsigned(r);
}

void Fold(const FoldJob& job)
{
    const unsigned group = job.skip + 1;
    for (unsigned l = 0; l < job.lines; ++l) {
        uint8_t* row = job.tex + size_t(l / group) * job.beams * 4;
        const uint8_t* src = job.pixels + size_t(l) * job.beams * job.bpp;
        const uint32_t lineGain = job.lineGain ? job.lineGain(l) : 0;
        const uint32_t nominal = lineGain ? job.nominal(l) : 0;
        const bool rescale = lineGain && lineGain != nominal;
        for (unsigned b = 0; b < job.beams; ++b) {
            unsigned v = Pixel(src, b, job.bpp);
            if (job.den)
                v = Scale(v, job.num, job.den);
            if (rescale)
                v = Scale(v, nominal, lineGain);
            uint8_t* texel = row + size_t(b) * 4;
            texel[0] = uint8_t(std::max<unsigned>(texel[0], v));
            if (job.zMode && texel[0] > kTransparentBelow && b < job.nearPts->size() && b < job.farPts->size()) {
                const CV3& nr = (*job.nearPts)[b];
                const CV3& fr = (*job.farPts)[b];
                const double z = nr.z + (fr.z - nr.z) * l / job.lines;
                texel[1] = uint8_t(DepthIndex(z, job.z0, job.z1, job.nColours));
            }
        }
    }
}

void Colour(uint8_t* tex, size_t texels, const CColTbl& ct, int zMode)
{
    if (ct.entries.empty()) {
        std::memset(tex, 0, texels * 4);
        return;
    }
    if (!zMode) {
        // One look-up per texel: the table's 256 possible colours are resolved once.
        uint8_t rgba[256][4];
        for (unsigned v = 0; v < 256; ++v) {
            const CRgb& c = Entry(ct, v);
            rgba[v][0] = c.r, rgba[v][1] = c.g, rgba[v][2] = c.b, rgba[v][3] = c.a;
        }
        for (size_t i = 0; i < texels; ++i)
            std::memcpy(tex + i * 4, rgba[tex[i * 4]], 4);
        return;
    }
    for (size_t i = 0; i < texels; ++i) {
        uint8_t* t = tex + i * 4;
        const unsigned value = t[0];
        if (value <= kTransparentBelow) {
            t[0] = t[1] = t[2] = t[3] = 0;
        } else {
            const CRgb& c = Entry(ct, t[1]);
            const unsigned bright = std::min(value + 126u, 255u);
            t[0] = uint8_t(c.r * bright / 256);
            t[1] = uint8_t(c.g * bright / 256);
            t[2] = uint8_t(c.b * bright / 256);
            t[3] = Entry(ct, value).a;
        }
    }
}

namespace {

// Build for 8-bit images coloured by value without line gains: each row's largest values are found
// over contiguous bytes and coloured straight into the row. The image gain ratio is monotonic, so it
// can be applied after the maximum, through the colour table.
bool BuildByValue(const FoldJob& job, size_t texels, const CColTbl& ct)
{
    if (job.bpp != 1 || job.lineGain || job.zMode || ct.entries.empty())
        return false;
    uint32_t colour[256];
    for (unsigned v = 0; v < 256; ++v) {
        const CRgb& c = Entry(ct, job.den ? Scale(v, job.num, job.den) : v);
        const uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(&colour[v], rgba, 4);
    }
    const size_t group = size_t(job.skip) + 1, beams = job.beams;
    const size_t rows = std::min<size_t>(job.lines ? (job.lines - 1) / group + 1 : 0, beams ? texels / beams : 0);
    std::vector<uint8_t> folded(group > 1 ? beams : 0);
    for (size_t r = 0; r < rows; ++r) {
        const uint8_t* line = job.pixels + r * group * beams;
        const size_t last = std::min<size_t>(job.lines, (r + 1) * group);
        const uint8_t* values = line;
        if (last - r * group > 1) {
            std::memcpy(folded.data(), line, beams);
            for (size_t l = r * group + 1; l < last; ++l) {
                const uint8_t* next = job.pixels + l * beams;
                for (size_t b = 0; b < beams; ++b)
                    folded[b] = std::max(folded[b], next[b]);
            }
            values = folded.data();
        }
        uint8_t* out = job.tex + r * beams * 4;
        for (size_t b = 0; b < beams; ++b)
            std::memcpy(out + b * 4, &colour[values[b]], 4);
    }
    // A texture taller than the image (4096 rows for 1500 lines) is mostly empty texels. Textures are
    // allocated whole texels, so they are filled as such.
    uint32_t* all = reinterpret_cast<uint32_t*>(job.tex);
    std::fill(all + rows * beams, all + texels, colour[0]);
    return true;
}

} // namespace

void Build(const FoldJob& job, size_t texels, const CColTbl& ct)
{
    if (BuildByValue(job, texels, ct))
        return;
    const size_t rows = job.lines ? (job.lines - 1) / (size_t(job.skip) + 1) + 1 : 0;
    const size_t built = std::min(texels, rows * job.beams);
    std::memset(job.tex, 0, built * 4);
    Fold(job);
    Colour(job.tex, built, ct, job.zMode);
    // The empty texels beyond the image all colour alike: one is coloured and copied.
    uint8_t emptyTexel[4] = {0, 0, 0, 0};
    Colour(emptyTexel, 1, ct, job.zMode);
    uint32_t empty;
    std::memcpy(&empty, emptyTexel, 4);
    uint32_t* all = reinterpret_cast<uint32_t*>(job.tex);
    std::fill(all + built, all + texels, empty);
}

} // namespace TexBuild

namespace {

// Lines per texture row (less one) and the rows drawn, for lines folded into rows.
void FoldSize(unsigned lines, unsigned rows, uint32_t& skip, uint32_t& used)
{
    skip = rows && rows < lines ? lines / rows : 0;
    used = lines / (skip + 1);
}

// The parts of a folding job that come from the image and the colouring asked for.
TexBuild::FoldJob ImageJob(const uint8_t* pixels, unsigned bpp, uint32_t lines, uint32_t beams, uint32_t size,
                           uint8_t* tex, unsigned skip, const CTgtImg& img, const CColTbl& ct, int zMode, double z0,
                           double z1)
{
    TexBuild::FoldJob job;
    job.tex = tex;
    job.skip = skip;
    job.nearPts = &img.m_nearPts;
    job.farPts = &img.m_farPts;
    job.pixels = pixels;
    job.bpp = bpp == 2 ? 2 : 1;
    job.beams = beams;
    job.lines = TexBuild::HeldLines(lines, beams, job.bpp, size);
    job.zMode = zMode;
    job.z0 = z0;
    job.z1 = z1;
    job.nColours = ct.Size();
    return job;
}

// The first 16-bit word of a little-endian line record.
uint32_t FirstWordLE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

} // namespace

void CTgtImg::SetImgSize(unsigned rows)
{
    if (rows == 0) {
        EUtil::FreeIt(m_pTex);
        m_pTex = nullptr;
        m_nTexRows = 0;
    } else if (m_nBrgs && (rows != m_nTexRows || m_bNewGeom)) {
        m_nTexRows = rows;
        EUtil::FreeIt(m_pTex);
        m_pTex = static_cast<uint8_t*>(EUtil::Malloc(size_t(m_nBrgs) * rows * 4));
        std::memset(m_pTex, 0, size_t(m_nBrgs) * rows * 4);
        m_bNewGeom = false;
    }
    // The zoom texture follows its own geometry; the row count it was last sized for is kept beside it.
    if (m_nAZTexBrgs != m_nAZBrgs || m_nAZTexRngs != m_nAZRngs || m_nAZTexRows != rows || !rows ||
        (!m_pAZTex && rows / 2 && m_nAZBrgs)) {
        delete[] m_pAZTex;
        m_pAZTex = nullptr;
        const size_t texels = size_t(rows / 2) * m_nAZBrgs;
        if (rows && texels)
            m_pAZTex = new uint32_t[texels]();
        m_nAZTexRows = rows;
    }
    m_nAZTexBrgs = m_nAZBrgs;
    m_nAZTexRngs = m_nAZRngs;
}

void CTgtImg::CreateImg(CColTbl& ct, int quality, int zMode, double z0, double z1, bool gainComp)
{
    SetImgSize(unsigned(s_resTypes[std::clamp(quality, 0, 7)].val));
    if (!m_pData || !m_pTex)
        return;

    const size_t texels = size_t(m_nBrgs) * m_nTexRows;
    FoldSize(m_nRngs, m_nTexRows, m_nTexSkip, m_nTexUsed);

    const CPing& ping = *Ping();
    unsigned num = 0, den = 0;
    TexBuild::ImageGainRatio(ping, num, den);

    TexBuild::FoldJob job =
        ImageJob(m_pData, m_nBpp, m_nRngs, m_nBrgs, m_nDataSize, m_pTex, m_nTexSkip, *this, ct, zMode, z0, z1);
    if (gainComp) {
        job.num = num;
        job.den = den;
    }
    const unsigned lxBytes = m_nRngs ? m_nLXSize / m_nRngs : 0;
    if (gainComp && ping.GainAssist == 0 && m_pLX && lxBytes >= 2) {
        job.lineGain = [this, lxBytes](unsigned l) { return FirstWordLE(m_pLX + size_t(l) * lxBytes); };
        job.nominal = [&ping](unsigned l) { return TexBuild::NominalLineGain(ping, ping.RangeCompression, l); };
    }
    TexBuild::Build(job, texels, ct);

    m_bTexDirty = 1;
    CreateAcousticZoomImage(ct, zMode, z0, z1, den, num);
}

void CTgtImg::CreateAcousticZoomImage(CColTbl& ct, int zMode, double z0, double z1, unsigned den, unsigned num)
{
    if (!m_pAZ || !m_pAZTex)
        return;
    const unsigned rows = m_nTexRows / 2;
    // The buffer was sized for the zoom geometry it holds; a changed geometry waits for SetImgSize.
    if (m_nAZTexBrgs != m_nAZBrgs || m_nAZTexRngs != m_nAZRngs || m_nAZTexRows != m_nTexRows || !rows)
        return;

    uint8_t* tex = reinterpret_cast<uint8_t*>(m_pAZTex);
    const size_t texels = size_t(m_nAZBrgs) * rows;
    FoldSize(m_nAZRngs, rows, m_nAZTexSkip, m_nAZTexUsed);

    const CPing& ping = *Ping();
    TexBuild::FoldJob job =
        ImageJob(m_pAZ, m_nBpp, m_nAZRngs, m_nAZBrgs, m_nAZSize, tex, m_nAZTexSkip, *this, ct, zMode, z0, z1);
    job.num = num;
    job.den = den;
    const unsigned perLine = m_nAZRngs ? m_nAZLXCount / m_nAZRngs : 0;
    if (ping.GainAssist == 0 && m_pAZLX && perLine) {
        job.lineGain = [this, perLine](unsigned l) { return m_pAZLX[size_t(l) * perLine] & 0xFFFFu; };
        job.nominal = [&ping](unsigned l) {
            return TexBuild::NominalLineGain(ping, ping.AcousticZoom.RangeCompression, l);
        };
    }
    TexBuild::Build(job, texels, ct);
}
