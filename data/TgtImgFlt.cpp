// The banded image filter: settings and pattern lines, the pattern stages, the response curve and the band workers.
#include "data/TgtImgFlt.h"

#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "core/time/Tm80.h"
#include "data/DataReportCodes.h"
#include "data/ImgKernels.h"
#include "data/TgtImg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A result in 0..1 (or beyond) as a byte: truncated toward zero, saturating at 255; a negative
// result (a pattern with negative weights) is 0 rather than a wrapped byte.
inline uint8_t ToByte(double y)
{
    if (y > 1.0)
        return 255;
    if (!(y > 0.0))
        return 0;
    return uint8_t(int(y * 255.0));
}

// The window of samples around beam b: beams lo..hi-1, sample j paired with pattern value j - b + h.
struct Window {
    int lo, hi, h;
    Window(int b, int half, int beams) : lo(std::max(b - half, 0)), hi(std::min(b + half, beams)), h(half) {}
};

inline double WindowMax(const double* x, const Window& w)
{
    double m = 0.0;
    for (int j = w.lo; j < w.hi; ++j)
        m = std::max(m, x[j]);
    return m;
}

// The level of the window (its brightest sample plus the offset), capped at 1 in a; false for a
// window too dark to compare (a level of 0.05 or less).
inline bool Level(const double* x, const Window& w, double offset, double& a)
{
    const double level = WindowMax(x, w) + offset;
    if (level < 1.0 && level <= 0.05)
        return false;
    a = std::min(level, 1.0);
    return true;
}

// What is kept of a match t out of a full match s once the bias takes its share, as a fraction
// of the spread (1 - bias) x s; false when there is no spread to measure against.
inline bool Kept(double t, double s, double bias, double& fraction)
{
    const double spread = (1.0 - bias) * s;
    if (spread == 0.0)
        return false;
    fraction = std::max(0.0, std::min(t - bias * s, spread)) / spread;
    return true;
}

// The stages share the row loop: each sees the line's samples as 0..1 and writes the output row.
// An already scaled result (0..255 or beyond) as a byte, the same way.
inline uint8_t Trunc255(double y)
{
    if (y >= 255.0)
        return 255;
    if (!(y > 0.0))
        return 0;
    return uint8_t(int(y));
}

// Each line of [first, end), its source samples as fractions of full scale, with the line's output
// samples; a cancel stops it between lines.
template <class Line> void ForEachRow(CTgtImg* img, CTgtImgFlt* f, int first, int end, Line line)
{
    const int beams = int(img->m_nBrgs);
    std::vector<double> x(size_t(std::max(beams, 0)));
    for (int l = first; l < end; ++l) {
        if (f->Cancelled())
            return;
        const uint8_t* src = f->m_pSrc.data() + size_t(l) * beams;
        for (int j = 0; j < beams; ++j)
            x[j] = src[j] / 255.0;
        line(x.data(), img->m_pData + size_t(l) * beams);
    }
}

template <class Pixel> void ForEachLine(CTgtImg* img, CTgtImgFlt* f, int first, int end, int half, Pixel pixel)
{
    const int beams = int(img->m_nBrgs);
    ForEachRow(img, f, first, end, [&](const double* x, uint8_t* out) {
        for (int b = 0; b < beams; ++b)
            pixel(x, Window(b, half, beams), b, out[b]);
    });
}

} // namespace

CTgtImgFlt::CTgtImgFlt()
{
    std::lock_guard<CMutex> g(m_mx);
    SetupThreadsLocked();
}

CTgtImgFlt::~CTgtImgFlt()
{
    StopWorkers(0);
}

void CTgtImgFlt::SetBandHook(void (*hook)(int band))
{
    std::lock_guard<CMutex> g(m_mx);
    m_bandHook = hook;
}

void CTgtImgFlt::SetWaitMs(int ms)
{
    std::lock_guard<CMutex> g(m_mx);
    m_waitMs = ms;
}

int CTgtImgFlt::GetWorkerCount() const
{
    std::lock_guard<CMutex> g(m_mx);
    return int(m_workers.size());
}

void CTgtImgFlt::Settings(CESetObj& s)
{
    std::lock_guard<CMutex> g(m_mx);
    s.Item("FltActive", m_bActive);
    s.Item("FilterId", m_nFilterId);
    s.Item("FltBias", m_bias);
    s.Item("FltOffset", m_offset);
    s.Item("FltName", m_name);
    s.Item("FltLowTgt", m_nLowTgt);
    s.Item("FltScale", m_scale);
    s.Item("FltPreRoot", m_bPreRoot);
    s.Item("FltThreads", m_nThreads, 1, kMaxThreads);
    int size = m_nPat;
    s.Item("FltSize", size);
    SetupThreadsLocked();
    if (s.IsStoring()) {
        for (int i = 0; i < m_nPat; ++i)
            s.Data("%1.6lf", m_pPat[i]);
        return;
    }
    // New weights come from the file's lines: a size beyond them and the weights already held would add
    // weights nobody set, which every save would then write out.
    const int most = std::min(kMaxPat, std::max(s.lines.GetCount(), m_nPat));
    if (size < 0 || size > most) {
        const int held = std::clamp(size, 0, most);
        s.Replaced("FltSize", Oru::Format("%d is outside 0 to %d (the pattern lines held, %d at most): held to %d",
                                          size, most, kMaxPat, held));
        size = held;
    }
    SetPatSizeLocked(size);
    int i = 0;
    for (COruPtr* p = s.lines.head; p && i < m_nPat; p = p->next, ++i) {
        double v;
        char tail;
        if (std::sscanf(static_cast<const std::string*>(p->data)->c_str(), "%lf%c", &v, &tail) == 1)
            m_pPat[i] = v;
    }
}

void CTgtImgFlt::SetPatSize(int n)
{
    std::lock_guard<CMutex> g(m_mx);
    SetPatSizeLocked(n);
}

void CTgtImgFlt::SetPatSizeLocked(int n)
{
    n = std::clamp(n, 0, kMaxPat);
    if (n == m_nPat)
        return;
    m_pPat.resize(n);
    m_pPat2.resize(n);
    if (n == 0) {
        m_pPat.shrink_to_fit();
        m_pPat2.shrink_to_fit();
    }
    m_nPat = n;
}

void CTgtImgFlt::SetupThreads()
{
    std::lock_guard<CMutex> g(m_mx);
    SetupThreadsLocked();
}

void CTgtImgFlt::SetupThreadsLocked()
{
    m_nThreads = std::clamp(m_nThreads, 1, kMaxThreads);
    const size_t want = size_t(m_nThreads);
    if (m_workers.size() > want)
        StopWorkers(want);
    while (m_workers.size() < want) {
        auto rec = std::make_unique<CTifThrd>();
        rec->m_pFlt = this;
        const int band = int(m_workers.size());
        CTifThrd* r = rec.get();
        if (band > 0) {
            {
                std::lock_guard<std::mutex> pg(m_poolMx);
                r->m_seen = m_generation;
            }
            if (!r->m_thread.Start("CTgtImgFltFilter", ThreadPriority::Normal,
                                   [this, r, band] { WorkerLoop(r, band); })) {
                // Without another thread the remaining bands fold into the ones already running.
                m_nThreads = int(m_workers.size());
                Oru::Console(0, "Image filter: cannot start band thread %d", band);
                return;
            }
        }
        m_workers.push_back(std::move(rec));
    }
}

void CTgtImgFlt::StopWorkers(size_t keep)
{
    {
        std::lock_guard<std::mutex> pg(m_poolMx);
        for (size_t i = keep; i < m_workers.size(); ++i)
            m_workers[i]->m_quit = true;
    }
    m_cvStart.notify_all();
    for (size_t i = keep; i < m_workers.size(); ++i)
        m_workers[i]->m_thread.Join();
    m_workers.resize(keep);
}

void CTgtImgFlt::WorkerLoop(CTifThrd* rec, int band)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_poolMx);
            m_cvStart.wait(lk, [&] { return rec->m_quit || m_generation != rec->m_seen; });
            if (rec->m_quit)
                return;
            rec->m_seen = m_generation;
        }
        RunBand(band);
        std::lock_guard<std::mutex> lk(m_poolMx);
        if (--m_pending == 0)
            m_cvDone.notify_all();
    }
}

void CTgtImgFlt::RunBand(int band)
{
    const CTifThrd& w = *m_workers[band];
    if (m_bandHook)
        m_bandHook(band);
    if (Cancelled())
        return;
    switch (m_nFilterId) {
    case 1: Flt1(w.m_pImg, this, w.m_nFirst, w.m_nEnd); break;
    case 2: Flt2(w.m_pImg, this, w.m_nFirst, w.m_nEnd); break;
    case 3: Flt3(w.m_pImg, this, w.m_nFirst, w.m_nEnd); break;
    case 4: Flt4(w.m_pImg, this, w.m_nFirst, w.m_nEnd); break;
    default: {
        // No pattern stage ("Linear" in the choice is 0): the (pre-rooted) input goes to the response
        // curve, so the image is shown rather than blanked.
        const size_t beams = w.m_pImg->m_nBrgs;
        std::memcpy(w.m_pImg->m_pData + size_t(w.m_nFirst) * beams, m_pSrc.data() + size_t(w.m_nFirst) * beams,
                    size_t(w.m_nEnd - w.m_nFirst) * beams);
        break;
    }
    }
    if (!(m_nLowTgt == 1 && m_scale == 1.0) && !Cancelled())
        Flt0(w.m_pImg, this, w.m_nFirst, w.m_nEnd);
}

void CTgtImgFlt::GenBuf(CTgtImg* img, int preRoot)
{
    const size_t n = size_t(img->m_nRngs) * img->m_nBrgs;
    m_pSrc.resize(std::max(m_pSrc.size(), n));
    if (!preRoot) {
        std::memcpy(m_pSrc.data(), img->m_pData, n);
        return;
    }
    uint8_t root[256];
    for (int p = 0; p < 256; ++p)
        root[p] = uint8_t(int(std::sqrt(p / 255.0) * 255.0));
    for (size_t i = 0; i < n; ++i)
        m_pSrc[i] = root[img->m_pData[i]];
}

void CTgtImgFlt::Filter(CTgtImg* img)
{
    std::lock_guard<CMutex> g(m_mx);
    CTmPrd watch;
    watch.Start();
    if (img && img->m_pData && img->m_nBrgs && img->m_nRngs) {
        if (m_workers.size() != size_t(std::clamp(m_nThreads, 1, kMaxThreads)))
            SetupThreadsLocked();
        GenBuf(img, m_bPreRoot);
        std::memset(img->m_pData, 0, size_t(img->m_nBpp) * img->m_nRngs * img->m_nBrgs);
        const int n = int(m_workers.size());
        const int rows = int(img->m_nRngs);
        const int band = rows / n;
        for (int i = 0; i < n; ++i) {
            CTifThrd& w = *m_workers[i];
            w.m_pImg = img;
            w.m_nFirst = std::min(i * band, rows);
            // The lines after the last full band belong to the last band.
            w.m_nEnd = i == n - 1 ? rows : (i + 1) * band;
        }
        m_cancel.store(false);
        {
            std::lock_guard<std::mutex> pg(m_poolMx);
            m_pending = n - 1;
            ++m_generation;
        }
        m_cvStart.notify_all();
        RunBand(0);
        std::unique_lock<std::mutex> lk(m_poolMx);
        if (!m_cvDone.wait_for(lk, std::chrono::milliseconds(m_waitMs), [&] { return m_pending == 0; })) {
            Oru::Status(DataStatus::kFilterTime, 3, "Filter timed out after %d ms: bands stopped", m_waitMs);
            m_cancel.store(true);
            m_cvDone.wait(lk, [&] { return m_pending == 0; });
        }
    }
    watch.Stop();
    Oru::Status(DataStatus::kFilterTime, 1, "Filter Time %1.3lfms", watch.GetMS());
}

void CTgtImgFlt::FilterWithPattern(CTgtImg* img, const double* pat, int n)
{
    std::lock_guard<CMutex> g(m_mx);
    n = std::clamp(n, 0, kMaxPat);
    std::vector<double> saved(pat, pat + n);
    std::swap(saved, m_pPat);
    const int savedN = m_nPat;
    m_nPat = n;
    Filter(img);
    std::swap(saved, m_pPat);
    m_nPat = savedN;
}

void CTgtImgFlt::Flt0(CTgtImg* img, CTgtImgFlt* f, int first, int end)
{
    const int curve = f->m_nLowTgt;
    const double scale = f->m_scale;
    uint8_t map[256];
    for (int p = 0; p < 256; ++p) {
        const double x = p / 255.0;
        double y = curve == 0 ? x * x : curve == 2 ? std::sqrt(x) : x;
        map[p] = ToByte(y * scale);
    }
    uint8_t* row = img->m_pData + size_t(first) * img->m_nBrgs;
    const size_t n = size_t(end - first) * img->m_nBrgs;
    for (size_t i = 0; i < n; ++i)
        row[i] = map[row[i]];
}

namespace {

// The first stage's result for one beam from its window's brightest sample m and sums s and d.
inline void FirstStagePixel(double m, double s, double d, double offset, uint8_t& out)
{
    if (m <= offset || s == 0.0)
        return;
    const double v = std::min(std::max(s - d, 0.0), s);
    out = ToByte(std::sqrt(m) * v / s);
}

} // namespace

void CTgtImgFlt::Flt1(CTgtImg* img, CTgtImgFlt* f, int first, int end)
{
    const double* p = f->m_pPat.data();
    const double offset = f->m_offset;
    const int half = f->m_nPat / 2, beams = int(img->m_nBrgs);
    // Beams whose window lies wholly inside the image are summed across the row by the image loops
    // (vectorised, the same sums to the bit); those nearer an edge one at a time.
    const int inFirst = half, inEnd = std::max(std::min(beams - half + 1, beams), half);
    const size_t inner = size_t(inEnd - inFirst);
    std::vector<double> m(inner), s(inner), d(inner);
    auto edge = [&](const double* x, const Window& w, int b, uint8_t& out) {
        const double mx = WindowMax(x, w);
        double sum = 0.0, dev = 0.0;
        for (int j = w.lo; j < w.hi && mx > offset; ++j) {
            const double mp = mx * p[j - b + w.h];
            sum += mp;
            dev += std::sqrt(std::fabs(mp - x[j]));
        }
        FirstStagePixel(mx, sum, dev, offset, out);
    };
    ForEachRow(img, f, first, end, [&](const double* x, uint8_t* out) {
        for (int b = 0; b < std::min(inFirst, beams); ++b)
            edge(x, Window(b, half, beams), b, out[b]);
        if (inner) {
            const ImgKernels::Table& k = ImgKernels::Active();
            k.windowSums(x, p, half, inner, m.data(), s.data(), d.data());
            k.windowBytes(m.data(), s.data(), d.data(), inner, offset, out + inFirst);
        }
        for (int b = std::max(inEnd, inFirst); b < beams; ++b)
            edge(x, Window(b, half, beams), b, out[b]);
    });
}

void CTgtImgFlt::Flt2(CTgtImg* img, CTgtImgFlt* f, int first, int end)
{
    const double* p = f->m_pPat.data();
    const int nPat = f->m_nPat;
    const double offset = f->m_offset, bias = f->m_bias;
    ForEachLine(img, f, first, end, (nPat + 1) / 2, [&](const double* x, const Window& w, int b, uint8_t& out) {
        double a, kept;
        if (!Level(x, w, offset, a))
            return;
        double s = 0.0, t = 0.0;
        for (int j = w.lo; j < w.hi; ++j) {
            const int k = j - b + w.h;
            if (k >= nPat)
                break;
            const double ap = a * p[k];
            s += ap;
            t += std::min(ap, x[j]);
        }
        if (Kept(t, s, bias, kept))
            out = Trunc255(kept * 255.0 * a);
    });
}

void CTgtImgFlt::Flt3(CTgtImg* img, CTgtImgFlt* f, int first, int end)
{
    const double* p = f->m_pPat.data();
    const double offset = f->m_offset, bias = f->m_bias;
    ForEachLine(img, f, first, end, f->m_nPat / 2, [&](const double* x, const Window& w, int b, uint8_t& out) {
        double a, kept;
        if (!Level(x, w, offset, a))
            return;
        double s = 0.0, t = 0.0;
        for (int j = w.lo; j < w.hi; ++j) {
            const double pk = p[j - b + w.h];
            s += pk;
            t += std::min(pk, x[j] / a);
        }
        if (Kept(t, s, bias, kept))
            out = Trunc255(kept * 255.0);
    });
}

void CTgtImgFlt::Flt4(CTgtImg* img, CTgtImgFlt* f, int first, int end)
{
    const double* p = f->m_pPat.data();
    const double offset = f->m_offset, bias = f->m_bias;
    ForEachLine(img, f, first, end, f->m_nPat / 2, [&](const double* x, const Window& w, int b, uint8_t& out) {
        double a;
        if (!Level(x, w, offset, a))
            return;
        double pSum = 0.0, dl = 0.0, dr = 0.0;
        for (int j = w.lo; j < w.hi; ++j) {
            const double ap = a * p[j - b + w.h];
            pSum += ap;
            (j < w.lo + w.h ? dl : dr) += std::sqrt(std::fabs(ap - x[j]));
        }
        const double sp = (1.0 - bias) * pSum;
        // With no spread left (bias 1) there is nothing to compare against: the pixel keeps its value.
        if (sp == 0.0)
            return;
        const double v1 = std::max(0.0, std::min(pSum - std::min(dl, dr), pSum));
        const double v = std::max(0.0, std::min(v1 - bias * pSum, sp));
        out = Trunc255(out + std::sqrt(a) * v / sp * 255.0);
    });
}
