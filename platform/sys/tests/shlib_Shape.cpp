// libsys_shape: defines and registers CTestShape.
#include "platform/sys/tests/shlib_Shape.h"

ORU_IMPLEMENT_DYNAMIC(CTestShape, CObject)
