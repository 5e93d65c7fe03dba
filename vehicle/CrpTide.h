// The root's narrow view of a tide table, so the node classes need no window code.
#pragma once

#include <string>

class CTideObj;

namespace CrpTide {
// Height of the table at t (ORU_NO_DATA when it has none).
double Height(CTideObj* tide, double t);
// False when the table holds no samples; else the times of its first and last samples.
bool Span(CTideObj* tide, double& first, double& last);
std::string Name(CTideObj* tide);
// The table of that name, or null.
CTideObj* Find(const std::string& name);
// False once the table has been destroyed (it has left the list of tables).
bool Exists(const CTideObj* tide);
} // namespace CrpTide
