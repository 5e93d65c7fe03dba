// Oru's start-up and close-down: the shared drawing objects and the report windows (consoles, tooltip, message box).
#pragma once

namespace Oru {

// Creates the shared drawing objects and the report windows. Reports reach the consoles from here on.
void Init();
// Deletes the shared pens and brushes.
void Exit();

} // namespace Oru
