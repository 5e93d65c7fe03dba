// Test rig of the volume buffer and task: images of a sweeping head with a fan of beams placed by
// the image record's own geometry, and a tap of the completed-volume broadcast.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/tests/FileDialogStub.h"
#include "data/TgtImg.h"
#include "platform/gui/Dialogs.h"

namespace VolRig {

constexpr double kFanDeg = 45.0; // beams spread over +-45 degrees

// lines x beams of data all equal to fill, at transmit angle angle (degrees), placed from the
// receiver and transmitter poses rx and tx (identity: the head at the origin looking along y).
inline std::unique_ptr<CTgtImg> Img(double angle, unsigned lines, unsigned beams, uint8_t fill, const CMat& rx = CMat(),
                                    const CMat& tx = CMat())
{
    auto img = std::make_unique<CTgtImg>();
    img->Alloc(lines, beams);
    std::memset(img->m_pData, fill, img->m_nDataSize);
    img->m_nStartRng = 0;
    img->m_nEndRng = lines;
    img->m_nStartBrg = 0;
    img->m_nEndBrg = beams;
    std::vector<double> brg(beams);
    for (unsigned b = 0; b < beams; ++b)
        brg[b] = (beams > 1 ? -kFanDeg + 2.0 * kFanDeg * b / (beams - 1) : 0.0) * ML::d2r;
    img->Ping()->SetNumBeams(int(beams));
    img->Ping()->SetBearingTable(brg.data(), int(beams));
    img->m_tgtRec.m_txAngle = angle;
    CMat r = rx, t = tx;
    img->SetupExtents(r, t);
    return img;
}

// A fresh folder, removed with everything in it at the end.
struct TempDir {
    std::string root;
    TempDir()
    {
        char tmpl[] = "/tmp/lumaro_vol_XXXXXX";
        root = mkdtemp(tmpl) ? tmpl : "/tmp";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string operator/(const std::string& name) const { return root + "/" + name; }
};

inline std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Data messages of one id seen while it lives.
struct DataTap : COruWnd {
    explicit DataTap(int wanted) : id(wanted) { COruWnd::s_dataRx.AddTail(this); }
    ~DataTap() override { Unlink(); }
    void OnDataMsg(int got, void* p) override
    {
        if (got == id)
            payloads.push_back(p);
    }
    int id;
    std::vector<void*> payloads;
};

// Points the data folder at a fresh folder while it lives.
struct DataFolder {
    TempDir dir;
    std::string saved;
    bool had = false;
    DataFolder()
    {
        if (const char* d = std::getenv("LUMARO_DATA")) {
            had = true;
            saved = d;
        }
        setenv("LUMARO_DATA", dir.root.c_str(), 1);
    }
    ~DataFolder()
    {
        if (had)
            setenv("LUMARO_DATA", saved.c_str(), 1);
        else
            unsetenv("LUMARO_DATA");
    }
};

// The answer Task's file dialogs give while it lives; empty: cancelled. calls counts both dialogs.
template <class Task> struct DialogAnswer {
    static inline int& calls = TestGui::FileDialogStub::calls;
    explicit DialogAnswer(const std::string& a)
    {
        TestGui::FileDialogStub::Reset();
        TestGui::FileDialogStub::answer = a;
        Task::s_openDlg = &TestGui::FileDialogStub::Open;
        Task::s_saveDlg = &TestGui::FileDialogStub::Save;
    }
    ~DialogAnswer()
    {
        Task::s_openDlg = &Gui::OpenFileDialog;
        Task::s_saveDlg = &Gui::SaveFileDialog;
    }
};

} // namespace VolRig
