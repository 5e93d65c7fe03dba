// Top-level windows without the window system's caption and border: the workspace frame and its extra
// frames draw their own title strip and window buttons, and move and size themselves in screen coordinates.
#pragma once

class CWnd;

namespace Gui {
// Takes the caption and border off a top-level window, or gives them back. A shown window stays shown.
// False for a child window or one without a native window.
bool SetCaptionless(CWnd* wnd, bool captionless);
bool IsCaptionless(const CWnd* wnd);
} // namespace Gui
