// CTskFwd's image correlation: a sum-of-absolute-differences surface over a small window of offsets, its peak report and its broadcast.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/time/Tm80.h"
#include "task/framework/TaskReportCodes.h"
#include "task/kinds/TskFwd.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LUMARO_CORRL_SIMD 1
#else
#define LUMARO_CORRL_SIMD 0
#endif

namespace {

// The surface's source word.
constexpr int32_t kCorrSource = 1;
// Share of the search area that scales the surface: a cell of 255 is a mean difference of 1/0.05/255 of full scale.
constexpr double kNormShare = 0.05;

using RowSadFn = uint64_t (*)(const uint8_t* a, const uint8_t* b, size_t n);

uint64_t RowSadPlain(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint64_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += uint64_t(std::abs(int(a[i]) - int(b[i])));
    return s;
}

#if LUMARO_CORRL_SIMD
// 16 bytes at a time: the SAD instruction sums each half's absolute differences into a 64-bit lane.
uint64_t RowSadSse2(const uint8_t* a, const uint8_t* b, size_t n)
{
    __m128i acc = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
    return lanes[0] + lanes[1] + RowSadPlain(a + i, b + i, n - i);
}

__attribute__((target("avx2"))) uint64_t RowSadAvx2(const uint8_t* a, const uint8_t* b, size_t n)
{
    __m256i acc = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + RowSadSse2(a + i, b + i, n - i);
}
#endif

RowSadFn ChooseRowSad()
{
#if LUMARO_CORRL_SIMD
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? RowSadAvx2 : RowSadSse2;
#else
    return RowSadPlain;
#endif
}

bool HasSamples(const CTgtImg& img, uint64_t rows, uint64_t beams)
{
    return img.m_pData && img.m_nBpp == 1 && uint64_t(img.m_nDataSize) >= rows * beams;
}

} // namespace

int CTskFwd::CorrlImg(CTgtImg& reference, CTgtImg& image, int nx, int ny, double& offsetX, double& offsetY)
{
    const int64_t rows = image.m_nRngs, beams = image.m_nBrgs;
    if (reference.m_nRngs != image.m_nRngs || reference.m_nBrgs != image.m_nBrgs) {
        offsetX = offsetY = 0.0;
        Oru::Alarm(TaskAlarm::kCorrelationSize + TaskID, 1, "Cannot correlate image due to image size difference");
        return 0;
    }
    CTmPrd watch;
    watch.Start();
    // Refused before any cell: a window not smaller than the image leaves no area to compare (and the
    // offsets would reach outside the samples), whatever sign the product of the two margins has.
    const int64_t marginRows = rows - ny, marginBeams = beams - nx;
    if (nx < 1 || ny < 1 || marginRows <= 0 || marginBeams <= 0 || !HasSamples(reference, rows, beams) ||
        !HasSamples(image, rows, beams)) {
        offsetX = offsetY = 0.0;
        Oru::Alarm(TaskAlarm::kCorrelationEmpty + TaskID, 1, "No valid points to correlate");
        return 0;
    }
    const int hx = (nx - 1) / 2, hy = (ny - 1) / 2;
    const double norm = kNormShare * double(marginRows) * double(marginBeams);
    const int cellsX = 2 * hx + 1, cellsY = 2 * hy + 1;

    // Row by row of the reference, every offset's row difference: the reference row and the few image
    // rows it meets stay in cache while all offsets are summed.
    static const RowSadFn rowSad = ChooseRowSad();
    std::vector<uint64_t> sums(size_t(cellsX) * size_t(cellsY), 0);
    const uint8_t* ref = reference.m_pData;
    const uint8_t* img = image.m_pData;
    const size_t width = size_t(beams - 2 * hx);
    for (int64_t r = hy; r < rows - hy; ++r) {
        const uint8_t* refRow = ref + r * beams + hx;
        for (int y = -hy; y <= hy; ++y) {
            const uint8_t* imgRow = img + (r + y) * beams + hx;
            uint64_t* cell = &sums[size_t(y + hy) * size_t(cellsX)];
            for (int x = -hx; x <= hx; ++x)
                cell[x + hx] += rowSad(refRow, imgRow + x, width);
        }
    }

    {
        CMutexLock lock(m_corrLock);
        m_corrImg.Alloc(unsigned(nx), unsigned(ny));
        // An even window has fewer offsets than cells: the cells past them read 0.
        std::memset(m_corrImg.m_pData, 0, size_t(nx) * size_t(ny));
        int best = 0, bestX = 0, bestY = 0;
        std::string line;
        for (int y = -hy; y <= hy; ++y) {
            line.clear();
            for (int x = -hx; x <= hx; ++x) {
                // Samples scale by 1/255 and the cell by 255: the sum of byte differences over norm.
                const double v = double(sums[size_t(y + hy) * size_t(cellsX) + size_t(x + hx)]) / norm;
                const int cell = int(v < 255.0 ? v : 255.0);
                m_corrImg.m_pData[size_t(y + hy) * size_t(nx) + size_t(x + hx)] = uint8_t(cell);
                line += std::to_string(cell);
                line += ' ';
                if (cell >= best) {
                    best = cell;
                    bestX = x;
                    bestY = y;
                }
            }
            Oru::Status(uint32_t(int64_t(TaskStatus::kCorrelationRow) + hx + y), 2, "%s", line.c_str());
        }
        watch.Stop();
        Oru::Status(TaskStatus::kCorrelationTime + TaskID, 1,
                    "Image correlation %1.0lfms- peak %1.2lf X:%1.2lf Y:%1.2lf", watch.GetMS(), best * 1000.0 / norm,
                    double(bestX), double(bestY));
        m_corrImg.m_id1 = image.m_tgtRec.m_taskId;
        m_corrImg.m_id2 = image.m_tgtRec.m_slot;
        m_corrImg.m_id3 = kCorrSource;
        COruWnd::DataMsg(ORUMSG_CORR_IMAGE, &m_corrImg);
    }
    return 1;
}
