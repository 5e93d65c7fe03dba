// A serial line's error in the operator's words, shared by every reader of a serial line.
#include "comms/ports/LineErrors.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "platform/sys/SerialPort.h"

#include <cerrno>

namespace {

// What a line's error says to the operator: the system's words for it (strerror of the error the
// serial layer met, or our own where the system's would mislead) and what to do about it.
struct LineErrorWords {
    uint32_t code;
    int sysError;
    const char* text;
    const char* advice;
};

constexpr LineErrorWords kLineErrors[] = {
    {CSerial::kErrFileNotFound, ENOENT, nullptr,
     "Plug the device in, or give the port its device path with the row's \"...\" button"},
    {CSerial::kErrAccessDenied, EACCES, nullptr,
     "This user may not use the device: add the user to the device's group (often \"dialout\") and log in again"},
    {CSerial::kErrSharingViolation, EBUSY, nullptr,
     "Another program holds the device: close it, or choose another port"},
    {CSerial::kErrIoDevice, EIO, nullptr, "The device stopped answering: check its cable or USB adapter"},
    {CSerial::kErrHungUp, 0, "The line hung up",
     "The device closed the line or was unplugged: check that it is on and that its cable or USB adapter is in"},
    {CSerial::kErrInvalidHandle, 0, "Not a serial device",
     "Give the port the path of its serial device with the row's \"...\" button"},
    {CSerial::kErrInvalidParameter, EINVAL, nullptr,
     "The device refused the line settings: check the baud rate, data bits, parity and stop bits with the row's "
     "\"...\" button"},
};

const LineErrorWords* WordsOf(uint32_t code)
{
    for (const LineErrorWords& w : kLineErrors)
        if (w.code == code)
            return &w;
    return nullptr;
}

} // namespace

std::string LineErrorText(uint32_t code)
{
    const LineErrorWords* w = WordsOf(code);
    if (w && w->text)
        return w->text;
    if (w)
        return Oru::ErrorString(uint32_t(w->sysError));
    return Oru::Format("Serial line error %u", code);
}

const char* LineErrorAdvice(uint32_t code)
{
    const LineErrorWords* w = WordsOf(code);
    return w ? w->advice : "Check the device, its cable and the port's line settings";
}
