// CTskVolBuf: a volume of sonar images in slots by transmit angle, its ".buf" and XYZI files, and its drawing.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruList.h"
#include "data/TgtImg.h"
#include "task/framework/TskImg.h"

class CDsp;
class CTask;

class CTskVolBuf : public CDSArray<CTgtImg> {
public:
    static constexpr int kDefaultCompress = 6;

    CTskVolBuf() = default;
    ~CTskVolBuf() override;
    CTskVolBuf(const CTskVolBuf&) = delete;
    CTskVolBuf& operator=(const CTskVolBuf&) = delete;

    // Sets the angle span and, when it changes, the slot count (|end - start| / |step|, truncated);
    // clear empties the slots first.
    void SetBuffer(double start, double end, double step, int clear);
    // The slot an angle falls in, or -1 outside the buffer.
    int SlotOf(double angle) const;
    // Stores a copy of img (8-bit samples only) in the slot of its transmit angle; render draws its
    // colour image with the owner's palette.
    void AddImg(CTgtImg* img, int render);

    // 1 on success. A file that cannot be opened (or names a device or special file) raises the
    // alarm and returns 0 with the buffer unchanged. Load also returns 0 on a damaged file, again
    // leaving the buffer as it was.
    int Save(const std::string& path);
    int Load(const std::string& path);
    // XYZI text of every sample strictly above threshold (0..255).
    int SaveXYZ(const std::string& path, int threshold);

    // Drawing into the current OpenGL context of dsp (TskVolBufDraw.cpp).
    void Draw(CDsp& dsp, int outline);
    void DrawImgs(CDsp& dsp, int first, int last);
    void DrawT3D(CDsp& dsp);
    void DrawPoints(CDsp& dsp);
    void DrawBlocks(CDsp& dsp, double size);
    // GL thread: gives back the 3D texture name DrawT3D made (the context current).
    void ReleaseT3D();

    // Slices: one beams x images picture of the volume per range row.
    void GenImgs(int beams, int rows, int images);
    void Normalise(int byRow, int byColumn, int byVolume);
    // Renders every slot again with the owner's palette and display settings.
    void UpdateImgs();

    double m_start = 0.0;
    double m_end = 0.0;
    int32_t m_compress = kDefaultCompress;
    CTask* m_owner = nullptr;               // not owned; set by the owning task
    const int32_t* m_sliceSwitch = nullptr; // the owner's slice switch, read by Normalise
    uint32_t m_nCols = 0, m_nRows = 0, m_nCells = 0;
    uint32_t* m_rowMax = nullptr;
    uint32_t* m_colMax = nullptr;
    uint32_t* m_cellMax = nullptr;
    int32_t m_lastSlot = -1; // -1: no slot filled yet
    CDSArray<CTskImg> m_slices;
    uint32_t m_t3dTex = 0; // DrawT3D's own texture name; 0 until first drawn

protected:
    // Draws img's colour image with the owner's palette and display settings (nothing without one).
    void Render(CTgtImg* img);
    // Which gain scales the cell maxima of a whole-volume pass: each image's own, or the last
    // image's for every one (the sequencer's buffer, whose images share one head).
    enum class VolumeGain { Own, Last };
    // Rebuilds the 8-bit samples from the 16-bit ones and renders every image; false, with nothing
    // changed, when fewer than two images or any lacks samples. beams and rows: the sizes used.
    bool Rescale(int byRow, int byColumn, int byVolume, VolumeGain gain, uint32_t& beams, uint32_t& rows);
    // DrawImgs after its normal: the slices' strips, back faces culled first.
    void DrawSliceStrips(CDsp& dsp, int first, int last);
};
