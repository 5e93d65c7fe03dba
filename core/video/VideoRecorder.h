// The interface the screen capture records through, whichever container the operator chose.
#pragma once

#include <string>

class CImage;

// A recorder takes the frames a capture made, each with the milliseconds since the one before.
// Problems are raised as alarms and never stop the capture: it goes on handing in frames.
class IVideoRecorder {
public:
    virtual ~IVideoRecorder() = default;
    // 1 when the file could be created, else 0 (its alarm raised). The numbers are the frame size
    // and interval the capture expects; a recorder takes the size from the first frame.
    virtual int Open(const std::string& file, int width, int height, int interval) = 0;
    virtual void Close() = 0;
    // A 32-bit image (B, G, R, x rows) and the milliseconds it stands for.
    virtual void AddDib(const CImage* image, unsigned int time) = 0;
    virtual const std::string& GetFilename() const = 0;
    virtual std::string GetFormat() const = 0;

protected:
    IVideoRecorder() = default;
    IVideoRecorder(const IVideoRecorder&) = delete;
    IVideoRecorder& operator=(const IVideoRecorder&) = delete;
};
