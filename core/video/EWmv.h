// WMV recorder: FFmpeg's "wmv2" in an ASF file, each frame at the running sum of its time arguments in milliseconds.
#pragma once

#include "core/video/VideoRecorder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Video {
class CFrameWriter;
}

class CEWmv : public IVideoRecorder {
public:
    CEWmv();
    ~CEWmv() override;

    int Open(const std::string& file, int width, int height, int interval) override;
    void Close() override;
    void AddDib(const CImage* image, unsigned int time) override;
    const std::string& GetFilename() const override { return m_file; }
    std::string GetFormat() const override { return "wmv"; }

    int GetFrames() const { return m_frames; }
    int GetInterval() const { return m_interval; }

private:
    // The writer's state: a failed writer refuses every frame until the next Open.
    enum class WriterState { Failed, WaitFirst, Writing };

    bool WriteFrame(const CImage& image, unsigned int time);

    int m_interval = 40;
    int m_frames = 0;
    std::string m_file;
    std::unique_ptr<Video::CFrameWriter> m_writer;
    WriterState m_state = WriterState::Failed;
    uint64_t m_elapsed = 0; // milliseconds: the sum of the time arguments of the frames written
    std::string m_error = "Method Succeeded";
};
