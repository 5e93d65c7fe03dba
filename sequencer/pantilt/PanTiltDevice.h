// IPanTiltDevice: what the pan-and-tilt controller asks of the driver of one model of pan-and-tilt head.
#pragma once

#include <string>

// Every operation that moves or sets the head only queues a frame and returns at once; the driver's own
// thread writes the frames, and the controller's reader hands it the head's replies.
class IPanTiltDevice {
public:
    virtual ~IPanTiltDevice() = default;
    virtual std::string GetName() = 0;
    // The sender thread runs between Start and Stop; Stop returns when it has ended.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void PanForward() = 0;
    virtual void PanBackward() = 0;
    virtual void PanStop() = 0;
    virtual void SetPanAngle(double degrees) = 0;
    virtual void TiltForward() = 0;
    virtual void TiltBackward() = 0;
    virtual void TiltStop() = 0;
    virtual void SetTiltAngle(double degrees) = 0;
    // Drops everything waiting and sends the stop of every axis before anything else.
    virtual void AllStop() = 0;
    virtual void SetDriveCurrent(int axis, int percent) = 0;
    virtual void SetSpeed(int axis, int speed) = 0;
    virtual void SetBrake(int axis, bool on) = 0;
    virtual void SetBrakePower(int axis, int percent) = 0;
    virtual void SetMinLimit(int axis, double degrees) = 0;
    virtual void SetMaxLimit(int axis, double degrees) = 0;
    // The angle last reported; each call also asks the head for a fresh one.
    virtual double GetPanAngle() = 0;
    virtual double GetTiltAngle() = 0;
    virtual void ProcessData(const unsigned char* bytes, unsigned int count) = 0;
};
