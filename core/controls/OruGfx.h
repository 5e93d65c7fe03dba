// The shared drawing objects of Oru (pens, brushes, fonts, memory DCs with the interface bitmaps) and the GUI services (sound, help, images, folders).
#pragma once

#include <functional>
#include <string>

#include "platform/gui/DC.h"
#include "platform/gui/GdiObject.h"

class CWnd;

namespace Oru {

// Pens (solid, width 1) and brushes (solid) of the shared colours, made by Init.
extern CPen blackL, whiteL, lightL, backL, medL, darkL, blueL, greenL, greyL, cyanL, redL, yellowL, tealL, slateL;
extern CBrush blackB, whiteB, lightB, backB, medB, darkB, blueB, greenB, greyB, cyanB, redB, yellowB, tealB, slateB;

// Fonts by pixel height: Arial faces are Liberation Sans, Courier is Liberation Mono.
extern CFont smallF, normalF, boldF, largeF, headF, medF, vertF, scrnF, scrnLargeF;

// Memory DCs each holding one interface bitmap, used as image sources by the controls.
extern CDC leds, grad1, grad2, grad3, dwnAr, grGrad, greyGrad, check, txt, toggle, left, right, slider, msgBack,
    msgInfo, msgWarn, msgStop, msgYesBtn, msgNoBtn, msgBlankBtn, process, ctrl;
// The menu marks (84 x 14); kept here with the others until the menu control owns it.
extern CDC menuMarks;

// Application icon, set by the framework before Init (unused on this platform).
extern const void* hIcon;

// The steps of Oru::Init (core/report/OruInit.h) that belong to the drawing objects.
// Fonts, pens, brushes and the window classes.
void CreateDrawingObjects();
// The memory DCs above; a missing bitmap is reported on the general console.
void LoadInterfaceBitmaps();
// Fatal errors (EUtil::FatalErr) are shown in a message box before the process ends.
void ShowFatalErrorsInBox();
// Deletes the shared pens and brushes.
void DeleteDrawingObjects();

// Sound kinds of Snd.
enum SndKind { SND_NOTICE = 0, SND_CLICK = 1, SND_DONE = 2, SND_ALARM = 3, SND_HOVER = 4 };

// Plays a sound unless the option bits mute it (0x20 all, 0x8 all but the alarm).
void Snd(int kind);
// True when Snd(kind) would play under the current option bits.
bool SndAllowed(int kind);

// Paints a window's client area of the given size from its paint handler. Buffered, draw gets a memory
// bitmap that goes to the screen in one blit, so a window drawn in parts never flickers; otherwise (or
// when the area is empty) it draws straight onto the window.
void PaintBuffered(CWnd* wnd, const CRect& client, bool buffered, const std::function<void(CDC*)>& draw);

// Opens help for the window or control under the mouse (the focus window when none is).
void SpawnHelp();
// Opens help for a window: a control's own topic, else its window's topic, else helpDefault.
void SpawnHelpAt(CWnd* wnd);
// Opens the page of a help topic in the desktop's browser (no shell involved).
void SpawnHelpTopic(const std::string& topic);
// The page name SpawnHelpTopic opens for topic ("" when nothing is opened).
std::string HelpPage(const std::string& topic);
// Where help pages are opened; tests replace it. Returns false when nothing could be opened.
using HelpOpener = bool (*)(const std::string& pageOrUrl);
HelpOpener SetHelpOpener(HelpOpener opener);

// Saves a 32-bit bottom-up B, G, R, x image in the format of the file's extension. 1 on success,
// 0 with alarm OruAlarm::kWriteImg on failure.
int WriteImg(const std::string& file, int width, int height, const unsigned char* pixels);

// Folder chooser; 1 and folder set on a choice, else 0 and folder unchanged.
int GetDir(std::string& folder, bool newStyle);
// What GetDir asks; tests put their own in (null restores the folder dialog). Returns the previous one.
using DirChooser = int (*)(std::string& folder, bool newStyle);
DirChooser SetDirChooser(DirChooser chooser);

} // namespace Oru
