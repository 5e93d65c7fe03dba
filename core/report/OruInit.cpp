// Oru's start-up and close-down: the shared drawing objects and the report windows (consoles, tooltip, message box).
#include "core/report/OruInit.h"

#include "core/controls/OruGfx.h"
#include "core/report/Console.h"
#include "core/report/MsgBox.h"
#include "core/report/ToolTip.h"

namespace Oru {

void Init()
{
    CreateDrawingObjects();
    // The consoles come before the interface bitmaps, so a missing bitmap is reported on them.
    InitConsoles();
    if (!toolTip)
        toolTip = new CEToolTip;
    toolTip->Create();
    if (!msgBox)
        msgBox = new CEMsgBox;
    LoadInterfaceBitmaps();
    ShowFatalErrorsInBox();
}

void Exit()
{
    DeleteDrawingObjects();
}

} // namespace Oru
