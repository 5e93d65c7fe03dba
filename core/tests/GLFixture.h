// Shared helpers of the OpenGL tests of OruCore: a report tap, a temporary data folder and pixel probes.
#pragma once

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/tests/ReportTap.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "platform/sys/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace TestGL {

extern bool g_haveDisplay;

#define SKIP_WITHOUT_GL()                                                                                              \
    do {                                                                                                               \
        if (!TestGL::g_haveDisplay)                                                                                    \
            GTEST_SKIP() << "needs OpenGL: run under xvfb-run";                                                        \
    } while (0)

inline void Pump(int ms = 30)
{
    Gui::App::PumpEvents(ms);
}

// The shared report tap, with a count: a picture's reports may come from the threads that draw or
// write it.
struct ReportTap : TestReport::ReportTap {
    int Count(Oru::ReportKind kind, uint32_t code) const { return int(Of(kind, code).size()); }
};

// A temporary folder standing in for the data folder's "Images/", removed afterwards.
struct TempImages {
    std::string root, savedDir;
    int savedInd;
    TempImages() : savedDir(Oru::imgDir), savedInd(Oru::imgInd)
    {
        char tmpl[] = "/tmp/lumaro_gl_XXXXXX";
        root = mkdtemp(tmpl) ? tmpl : "/tmp";
        Oru::imgDir = root + "/Images/";
    }
    ~TempImages()
    {
        Oru::imgDir = savedDir;
        Oru::imgInd = savedInd;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

inline bool IsRed(COLORREF c)
{
    return (c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && ((c >> 16) & 0xFF) < 60;
}
inline bool IsBlue(COLORREF c)
{
    return (c & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60 && ((c >> 16) & 0xFF) > 200;
}
inline bool IsLit(COLORREF c)
{
    return (c & 0xFF) > 128 && ((c >> 8) & 0xFF) > 128 && ((c >> 16) & 0xFF) > 128;
}

// Columns of the image holding lit pixels: first and last, -1 when none.
inline std::pair<int, int> LitColumns(const CImage& img)
{
    int first = -1, last = -1;
    for (int x = 0; x < img.GetWidth(); ++x)
        for (int y = 0; y < img.GetHeight(); ++y)
            if (IsLit(img.GetPixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace TestGL
