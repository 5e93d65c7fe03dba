// CTask's image post-processing: accumulation and persistence into the ping slots, rendering, and sharpening on hand-over.
#include "task/framework/Task.h"

#include <algorithm>
#include <cstring>

#include "core/base/OruReport.h"
#include "core/math/Parabola.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "task/framework/TaskReportCodes.h"

namespace {

// Sharpening patterns by receive array: a 128-element array takes the short one. The values other than
// 1.0 are single-precision constants, widened as the filter has always used them.
constexpr int kShortArrayElements = 128;
constexpr double kPattern5[] = {0.34f, 0.74f, 1.0, 0.74f, 0.34f};
constexpr double kPattern9[] = {0.16f, 0.54f, 0.77f, 0.92f, 1.0, 0.92f, 0.77f, 0.54f, 0.16f};

// A record of a head's 16-bit image, its samples in its 16-bit words.
bool HoldsHeadSamples(const CTgtImg& img)
{
    return img.Ping()->DataType == PingDataType::kImage && img.m_pQI && img.m_nQICols && img.m_nRngs;
}

} // namespace

void CTask::AddImgToTsk(CTgtImg* img, CTskPing* slot)
{
    if (!img || !slot)
        return;
    if (!GetImgData)
        img->ClearData();
    const char* name = COruWnd::m_name.c_str();
    if (AccImg == 0 || !slot->m_pCurImg) {
        slot->SetCurrentImg(*img);
    } else {
        switch (AccImg) {
        case 1:
            Oru::Status(TaskStatus::kPostProcessing + TaskID, 2, "%s: Accumulating image:%1.2lf", name, AccVal);
            slot->m_pCurImg->AccImg(*img, AccVal);
            break;
        case 2:
            Oru::Status(TaskStatus::kPostProcessing + TaskID, 2, "%s: Persisting image:%1.2lf", name, PstVal);
            slot->m_pCurImg->PstImg(*img, PstVal);
            break;
        case 3: {
            Oru::Status(TaskStatus::kPostProcessing + TaskID, 2, "%s: Persist - Accumulate image:%1.2lf", name, SctVal);
            // Only a head's 16-bit samples take the 16-bit arithmetic: an 8-bit head's record has none.
            const bool wide = Use16 && HoldsHeadSamples(*img);
            // Words the 16-bit arithmetic did not keep (the switch was off, or the head sent 8 bits) would show
            // an old echo: the running images start afresh when it takes them up.
            if (!slot->m_pAccImg || (wide && !slot->m_apWords)) {
                slot->SetCurrentAPImg(*img);
            } else {
                slot->m_pAccImg->AccImg(*img, AccVal);
                slot->m_pPstImg->PstImg(*img, PstVal);
                if (wide) {
                    slot->m_pAccImg->AccImg16(*img, AccVal, CTgtImg::kHeadWordOrder);
                    slot->m_pPstImg->PstImg16(*img, PstVal, CTgtImg::kHeadWordOrder);
                }
            }
            slot->m_apWords = wide;
            slot->SetCurrentImg(*slot->m_pPstImg);
            if (wide) {
                // Pictured on the span the record's own 8-bit picture was made on, so the echo shows as the
                // 8-bit products show it, only without their rounding.
                slot->m_pCurImg->SubImg16to8(*slot->m_pAccImg, SctVal, *img, CTgtImg::kHeadWordOrder);
            } else {
                slot->m_pCurImg->SubImg(*slot->m_pAccImg, SctVal);
            }
            break;
        }
        default: slot->SetCurrentImg(*img); break;
        }
        if (UsePP && img->m_pData && slot->m_pCurImg->m_pData)
            std::memcpy(img->m_pData, slot->m_pCurImg->m_pData,
                        std::min(img->m_nDataSize, slot->m_pCurImg->m_nDataSize));
    }
    if (slot->m_pCurImg)
        slot->m_pCurImg->CreateImg(m_colTbl, ImgQual, ZPal, Z0, Z1, true);
}

void CTask::Sharpen(CTgtImg* img)
{
    if (s_nCuDev < 0)
        s_nCuDev = 0;
    if (s_nCuDev > 0 || !img)
        return;
    if (img->Ping()->NElements() == kShortArrayElements)
        m_flt.FilterWithPattern(img, kPattern5, int(std::size(kPattern5)));
    else
        m_flt.FilterWithPattern(img, kPattern9, int(std::size(kPattern9)));
}

void CTask::UpdateImgs()
{
    for (int i = 0; i < NPings && i < kSlots; ++i)
        if (CTgtImg* cur = m_pings[i].m_pCurImg)
            cur->CreateImg(m_colTbl, ImgQual, ZPal, Z0, Z1, true);
}

double CTask::LSBrg(const double* values, int n)
{
    return SParabola::Through(values, n).Vertex();
}
