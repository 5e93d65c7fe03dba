// AVI recorder: MPEG-4 Part 2 tagged "XVID" (uncompressed "DIB " when that encoder is missing) in 10 ms ticks.
#pragma once

#include "core/video/VideoRecorder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Video {
class CFrameWriter;
}

class CEAvi : public IVideoRecorder {
public:
    CEAvi();
    ~CEAvi() override;

    int Open(const std::string& file, int width, int height, int interval) override;
    void Close() override;
    void AddDib(const CImage* image, unsigned int time) override;
    const std::string& GetFilename() const override { return m_file; }
    std::string GetFormat() const override { return "avi"; }

    // No options dialog on this platform: the codec is chosen by GenDefCmp. Without a stream the
    // operator still hears why nothing can be chosen.
    void SelectCmp();
    // The text of one of the old AVI result codes; any other code gives "unknown avi result code".
    static std::string ErrStr(uint32_t code);

    // The tick of the last frame written.
    int64_t GetPos() const { return m_pos; }

    // Milliseconds per tick of the stream.
    static constexpr int TIME_SCALE = 10;

private:
    // Makes the stream for the first frame's size with the first codec that works; 0 when none.
    int GenDefCmp(int width, int height);

    std::unique_ptr<Video::CFrameWriter> m_writer;
    int64_t m_pos = 0;
    int64_t m_firstPos = 0;        // the tick of the first frame, the file's time 0
    int m_width = 0, m_height = 0; // of the first frame, which every later one must match
    std::string m_file;
};
