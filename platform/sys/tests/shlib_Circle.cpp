// libsys_circle: defines and registers CTestCircle, derived from a class of libsys_shape.
#include "platform/sys/tests/shlib_Shape.h"

ORU_IMPLEMENT_DYNCREATE(CTestCircle, CTestShape)
