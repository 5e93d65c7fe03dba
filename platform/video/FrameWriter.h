// A video file written frame by frame: container, encoder and time base chosen by the caller; FFmpeg stays inside.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Video {

// Writes B, G, R, x frames into an AVI or ASF file. Open creates the file; the stream is made by
// AddStream once the first frame's size is known; every frame carries its own time stamp in ticks of
// the stream's time base. Each failing call leaves a readable text in LastError.
class CFrameWriter {
public:
    CFrameWriter();
    ~CFrameWriter();
    CFrameWriter(const CFrameWriter&) = delete;
    CFrameWriter& operator=(const CFrameWriter&) = delete;

    // container: "avi", "asf" or "gif". Creates (or truncates) the file at once, so an unwritable path fails here.
    bool Open(const std::string& path, const char* container);
    // fourcc: "XVID" (MPEG-4 Part 2), "DIB " (uncompressed), "wmv2" or "GIF " (stills). A codec that needs
    // even sizes gets the odd row and column cropped; StreamWidth/StreamHeight tell what is kept.
    bool AddStream(const char* fourcc, int width, int height, int msPerTick);
    bool HasStream() const;
    int StreamWidth() const;
    int StreamHeight() const;
    // Rows top-down, 4 bytes a pixel (B, G, R, unused), pitch bytes apart; at least the stream's size.
    // pts in ticks of the time base, rising from frame to frame.
    bool WriteFrame(const uint8_t* bgrx, int pitch, int width, int height, int64_t pts);
    // Flushes the encoder, writes the index and closes the file. Harmless when nothing is open.
    void Close();
    bool IsOpen() const;
    const std::string& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Video
