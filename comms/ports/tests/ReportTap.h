// Test helper of OruComms: the shared tap that keeps every report made while it lives, from any thread.
#pragma once

#include "core/tests/ReportTap.h"

namespace CommsTest {

using TestReport::ReportTap;

} // namespace CommsTest
