// Classes of the two small shared libraries that show one run-time class registry per process.
#pragma once

#include "platform/sys/RuntimeClass.h"

// In libsys_shape: a dynamic (not creatable) base class.
class CTestShape : public CObject {
    ORU_DECLARE_DYNAMIC(CTestShape)
public:
    virtual double Area() const { return 0.0; }
};

// In libsys_circle, which links libsys_shape: a creatable class derived from it.
class CTestCircle : public CTestShape {
    ORU_DECLARE_DYNCREATE(CTestCircle)
public:
    double radius = 2.0;
    double Area() const override { return 3.0 * radius * radius; }
};
