// ORU_NO_DATA: the one mark of a floating-point value that is missing, shared by every library that keeps one.
#pragma once

// A control bound to a double shows "No Data" for it; a tide table gives it outside its samples, and the root
// node tests a tide height against it; the mouse information holds it in each vector where nothing is drawn;
// the bathymetry gate filter marks a line without a depth with it.
constexpr double ORU_NO_DATA = -32768.0;
