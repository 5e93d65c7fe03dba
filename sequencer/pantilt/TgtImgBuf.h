// CTgtImgBuf: the volume of the pan-and-tilt head: image slices filed cyclically, by transmit angle
// or by heading, saved oldest first, with depth extents, shifting and whole-volume drawing.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/V3.h"
#include "task/kinds/TskVolBuf.h"

class CDsp;
class CTgtImg;

// The task framework's volume buffer already holds slices, reads and writes ".buf" files through
// the one reader, exports XYZI, renders, normalises and draws; this buffer adds a write position
// (head) and the three filing rules around it. The base is private so that its slot-order Save and
// its own-gain Normalise cannot be reached through a base pointer by mistake.
class CTgtImgBuf : private CTskVolBuf {
public:
    using CTskVolBuf::kDefaultCompress;

    CTgtImgBuf() = default;

    // Slices.
    using CTskVolBuf::GetSize;
    using CTskVolBuf::SetSize;
    using CTskVolBuf::operator[];
    using CTskVolBuf::SetBuffer;

    // Copies img into the slot at head and moves head on.
    void AddCyclic(CTgtImg* img, int create);
    // Copies img into the slot nearest its transmit angle across start..end.
    void AddByTxAng(CTgtImg* img, int create);
    // Copies img into the slot of its heading in whole degrees over a full turn.
    void AddByTxBrg(CTgtImg* img, int create);

    // Files. Save writes the oldest slice first (from head, wrapping); Load puts the file's first
    // record in slot 0 and leaves head alone. A damaged file leaves the volume as it was.
    int Save(const std::string& path);
    using CTskVolBuf::Load;
    int SaveXyz(const std::string& path, int threshold) { return SaveXYZ(path, threshold); }

    // Sets the owner's Z0 and Z1 from where the strong samples lie.
    void CalcExt();
    // Moves every slice by d.
    void Shift(const CV3& d);
    void UpdImgs() { UpdateImgs(); }
    using CTskVolBuf::GenImgs;
    // Like the base's, but the whole-volume pass scales every slice by the newest slice's gain.
    void Normalise(int byLine, int byBeam, int bySlice);

    // Drawing into the current OpenGL context of dsp.
    void Draw(CDsp& dsp, int outline, int all);
    void DwPts(CDsp& dsp);
    void DwBlks(CDsp& dsp, double size) { DrawBlocks(dsp, size); }
    void DwImgs(CDsp& dsp, int from, int to);
    void DwT3D(CDsp& dsp) { DrawT3D(dsp); }
    using CTskVolBuf::ReleaseT3D;

    // The slot that holds the newest slice, or -1 when head is not a slot.
    int Newest() const;

    using CTskVolBuf::m_compress; // run-length threshold stamped on each slice before saving
    using CTskVolBuf::m_end;
    using CTskVolBuf::m_owner;
    using CTskVolBuf::m_slices; // range images of DwImgs
    using CTskVolBuf::m_start;
    int32_t m_reverse = 0;   // the owner's "BufRev": slices seen from the other side
    int32_t m_head = 0;      // next cyclic write position; the slot before it is the newest
    int32_t m_drawStyle = 0; // the owner's "BufDwStl", kept for it

private:
    // Copies img into slot k (checked), drops its 16-bit samples and renders it when asked.
    CTgtImg* Store(int k, const CTgtImg& img, int create);
};
