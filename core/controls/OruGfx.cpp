// Oru's shared drawing objects, their creation and deletion, sounds, help pages, image writing and the folder chooser.
#include "core/controls/OruGfx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Image.h"
#include "platform/gui/Sound.h"
#include "platform/gui/Wnd.h"

namespace Oru {

namespace {
// The bitmaps selected into the memory DCs: defined before the DCs so they outlive them at exit.
CBitmap g_dcBmps[22];
} // namespace

// Plain values until Init: no Qt object exists before the application object.
CPen blackL, whiteL, lightL, backL, medL, darkL, blueL, greenL, greyL, cyanL, redL, yellowL, tealL, slateL;
CBrush blackB, whiteB, lightB, backB, medB, darkB, blueB, greenB, greyB, cyanB, redB, yellowB, tealB, slateB;
CFont smallF, normalF, boldF, largeF, headF, medF, vertF, scrnF, scrnLargeF;
CDC leds, grad1, grad2, grad3, dwnAr, grGrad, greyGrad, check, txt, toggle, left, right, slider, msgBack, msgInfo,
    msgWarn, msgStop, msgYesBtn, msgNoBtn, msgBlankBtn, process, ctrl;
CDC menuMarks;
const void* hIcon = nullptr;

namespace {

void FatalToBox(const char* title, const char* text)
{
    // Null strings become empty ones here, as the box is given text it can turn into std::string.
    Gui::FatalBox(title ? title : "", text ? text : "");
}

bool DefaultOpener(const std::string& page)
{
    return Gui::OpenDocument(page);
}
// Kept non-null by SetHelpOpener, so SpawnHelpTopic calls it without a check.
HelpOpener s_opener = &DefaultOpener;

// F1 that opens nothing says why: on the alarm console, and where the user level shows news otherwise.
void HelpFailed(const std::string& text)
{
    // The text is passed as an argument, not as the format, because a file name in it may contain
    // a percent sign.
    Alarm(OruAlarm::kHelpPage, 1, "%s", text.c_str());
    News(text, NewsKind::kWarning);
}

// Changes the caller's record, so escapement, orientation and italic carry over from one font to
// the next until they are reset.
void MakeFont(CFont& f, LOGFONT& lf, int height, int weight, const char* face)
{
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // The last byte stays zero from the record's initialisation, so the name is terminated.
    // strncpy pads with zeros, so "Arial" leaves nothing of an earlier "Courier".
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    // Deleting first lets the fonts be created again over existing ones.
    f.DeleteObject();
    f.CreateFontIndirect(&lf);
}

} // namespace

void CreateDrawingObjects()
{
    // Fonts, from one record changed step by step.
    LOGFONT lf{};
    MakeFont(smallF, lf, 8, 400, "Arial");
    MakeFont(normalF, lf, 14, 400, "Arial");
    MakeFont(boldF, lf, 14, 600, "Arial");
    MakeFont(largeF, lf, 16, 400, "Arial");
    MakeFont(headF, lf, 20, 400, "Arial");
    MakeFont(medF, lf, 12, 100, "Courier");
    // Angles are in tenths of a degree: 900 turns the text by 90 degrees. They go back to 0 after
    // this one font.
    lf.lfEscapement = lf.lfOrientation = 900;
    MakeFont(vertF, lf, 12, 400, "Arial");
    lf.lfEscapement = lf.lfOrientation = 0;
    // Stays set, so both remaining fonts are italic.
    lf.lfItalic = 1;
    MakeFont(scrnF, lf, 20, 700, "Arial");
    MakeFont(scrnLargeF, lf, 40, 700, "Arial");

    // Pens and brushes in one order.
    struct Pair {
        CPen* pen;
        CBrush* brush;
        COLORREF c;
    };
    // One table gives each pen and its brush the same colour; a new colour needs a row here and an
    // entry in both lists of DeleteDrawingObjects.
    const Pair pairs[] = {
        {&blackL, &blackB, 0x000000}, {&whiteL, &whiteB, 0xFFFFFF}, {&lightL, &lightB, light},
        {&backL, &backB, back},       {&medL, &medB, med},          {&darkL, &darkB, dark},
        {&blueL, &blueB, blue},       {&greenL, &greenB, green},    {&greyL, &greyB, grey},
        {&cyanL, &cyanB, cyan},       {&redL, &redB, red},          {&yellowL, &yellowB, yellow},
        {&tealL, &tealB, teal},       {&slateL, &slateB, slate},
    };
    for (const Pair& p : pairs) {
        p.pen->DeleteObject();
        p.pen->CreatePen(PS_SOLID, 1, p.c);
    }
    for (const Pair& p : pairs) {
        p.brush->DeleteObject();
        p.brush->CreateSolidBrush(p.c);
    }

    // Window classes.
    const HCURSOR arrow = LoadCursorById(IDC_ARROW);
    // Registered after the brushes exist, as both classes use backB for their background. Only
    // wndClass asks for double clicks.
    wndClass = AfxRegisterWndClass(CS_DBLCLKS | CS_BYTEALIGNWINDOW, arrow, &backB, hIcon);
    ctlClass = AfxRegisterWndClass(CS_BYTEALIGNWINDOW, arrow, &backB, nullptr);
}

void LoadInterfaceBitmaps()
{
    const std::pair<CDC*, uint32_t> dcs[] = {
        {&leds, 3002},       {&grad1, 7003},     {&grad2, 7009},      {&grad3, 7009},     {&dwnAr, 3001},
        {&grGrad, 3003},     {&greyGrad, 16022}, {&check, 16002},     {&txt, 16003},      {&toggle, 16004},
        {&left, 16006},      {&right, 16007},    {&slider, 16008},    {&msgBack, 16010},  {&msgInfo, 16013},
        {&msgWarn, 16012},   {&msgStop, 16011},  {&msgYesBtn, 16015}, {&msgNoBtn, 16016}, {&msgBlankBtn, 16018},
        {&menuMarks, 16019}, {&process, 16020},
    };
    // Entry i owns bitmap i, so adding a DC to the table means enlarging g_dcBmps too.
    static_assert(std::size(dcs) == std::size(g_dcBmps));
    for (size_t i = 0; i < std::size(dcs); ++i) {
        CDC* dc = dcs[i].first;
        const uint32_t id = dcs[i].second;
        // The DC goes before its bitmap, because a bitmap should not be deleted while it is
        // selected into a DC.
        dc->DeleteDC();
        g_dcBmps[i].DeleteObject();
        // A failure costs just this one entry; the loop carries on with the others.
        if (!dc->CreateCompatibleDC(nullptr))
            continue;
        if (g_dcBmps[i].LoadBitmap(id))
            dc->SelectObject(&g_dcBmps[i]);
        else
            Oru::Console(1, "Interface bitmap %u is missing", id);
    }
}

void ShowFatalErrorsInBox()
{
    EUtil::SetFatalHook(&FatalToBox);
}

// Fonts, memory DCs and their bitmaps are not touched here. CreateDrawingObjects can make the pens
// and brushes again afterwards.
void DeleteDrawingObjects()
{
    CPen* pens[] = {&blackL, &whiteL, &lightL, &backL, &medL,    &darkL, &blueL,
                    &greenL, &greyL,  &cyanL,  &redL,  &yellowL, &tealL, &slateL};
    CBrush* brushes[] = {&blackB, &whiteB, &lightB, &backB, &medB,    &darkB, &blueB,
                         &greenB, &greyB,  &cyanB,  &redB,  &yellowB, &tealB, &slateB};
    for (CPen* p : pens)
        p->DeleteObject();
    for (CBrush* b : brushes)
        b->DeleteObject();
}

bool SndAllowed(int kind)
{
    if (options & OPT_MUTE_ALL)
        return false;
    // With OPT_MUTE alone, SND_ALARM (3) still passes while SND_CLICK (1) is refused.
    if (kind != SND_ALARM && (options & OPT_MUTE))
        return false;
    // The range matches the id table in Snd, which relies on this check for its index; a new kind
    // must be added in both places.
    return kind >= 0 && kind <= 4;
}

void PaintBuffered(CWnd* wnd, const CRect& client, bool buffered, const std::function<void(CDC*)>& draw)
{
    CPaintDC dc(wnd);
    // An empty area has no usable bitmap size, so it takes the direct path.
    if (!buffered || client.IsRectEmpty()) {
        draw(&dc);
        return;
    }
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    // Made compatible with the window's DC, not with mem: a new memory DC holds a monochrome
    // bitmap, and the buffer would come out monochrome as well.
    bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&bmp);
    draw(&mem);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // bmp is destroyed before mem, being declared later, so it must be deselected first.
    mem.SelectObject(old);
}

void Snd(int kind)
{
    static const uint32_t ids[] = {3050, 3048, 3051, 3049, 3052};
    if (!SndAllowed(kind))
        return;
    Gui::PlaySound(ids[kind]);
}

HelpOpener SetHelpOpener(HelpOpener opener)
{
    HelpOpener old = s_opener;
    s_opener = opener ? opener : &DefaultOpener;
    return old;
}

// Removes blanks, commas, parentheses and slashes, then builds the name. Without a prefix, "Alarm
// List (All)" becomes "AlarmListAll.htm". With one, the result is lower-cased: if helpPrefix is
// "H_" and helpDefault "Main.htm", "Pumps" gives "h_pumps" and "/Pumps" gives "main.htm#pumps".
std::string HelpPage(const std::string& topic)
{
    std::string s;
    for (char c : topic)
        if (c != ' ')
            s += c;
    std::erase_if(s, [](char c) { return c == ',' || c == '(' || c == ')'; });
    // Noted after the other characters are gone and before the slashes go, so " /Pumps" counts as
    // starting with a slash too.
    const bool slashFirst = !s.empty() && s[0] == '/';
    std::erase(s, '/');
    if (s.empty())
        return {};
    std::string page;
    if (helpPrefix.empty()) {
        page = s + ".htm";
    } else {
        page = slashFirst ? helpDefault + "#" + s : helpPrefix + s;
        // The unsigned char parameter matters: tolower is undefined for negative values, which a
        // plain char above 127 may have.
        std::transform(page.begin(), page.end(), page.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    }
    return page;
}

void SpawnHelpTopic(const std::string& topic)
{
    const std::string page = HelpPage(topic);
    if (page.empty())
        return;
    // Help pages lie beside the help file; they open in the desktop's browser, never through a shell.
    std::string dir = helpFile;
    const size_t slash = dir.find_last_of('/');
    // Keeps the trailing slash: "/opt/help/main.htm" gives "/opt/help/". A bare file name gives an
    // empty folder, making the page path relative.
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    // F1 on a machine without the pages, or without a program that shows them, would otherwise do nothing
    // at all: the operator hears which of the two is missing.
    const std::string file = dir + page.substr(0, page.find('#'));
    // With an error code, a file system failure counts as a missing page instead of throwing. The
    // path tested has no "#" part, as that names a place within the page and not a file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        HelpFailed(Format("Help page %s is not installed: the help pages go beside the \"Help File\" %s", file.c_str(),
                          helpFile.c_str()));
        return;
    }
    if (!s_opener("file://" + dir + page)) {
        HelpFailed(Format("Help page %s not opened: no program to show web pages (install xdg-utils and a browser)",
                          file.c_str()));
        return;
    }
    Status(OruStatus::kGeneral, 0, "Spawned Help Topic = %s", page.c_str());
}

// Looks w up by address in the lists of live controls and windows, so no cast from CWnd is needed.
// A window found in neither list gets the default topic.
void SpawnHelpAt(CWnd* w)
{
    if (!w) {
        SpawnHelpTopic(helpDefault);
        return;
    }
    for (CECtrl* c : CECtrl::s_eCtrls) {
        if (c != w)
            continue;
        if (!c->m_topic.empty()) {
            SpawnHelpTopic(c->m_topic);
            return;
        }
        // A control without a topic hands over to its direct parent, which the next loop looks up.
        // Only one level is climbed, so a parent that is itself a control ends at the default
        // topic.
        if (c->GetParent())
            w = c->GetParent();
        break;
    }
    for (COruWnd* ow : COruWnd::s_wnds) {
        if (ow != w)
            continue;
        const std::string t = ow->GetTopic();
        SpawnHelpTopic(t.empty() ? helpDefault : t);
        return;
    }
    SpawnHelpTopic(helpDefault);
}

void SpawnHelp()
{
    CWnd* under = CWnd::WindowFromPoint(GetCursorPos());
    // With no window under the mouse and none in focus, SpawnHelpAt gets null and opens the
    // default topic.
    SpawnHelpAt(under ? under : CWnd::GetFocus());
}

int WriteImg(const std::string& file, int width, int height, const unsigned char* pixels)
{
    CImage img;
    // Bad sizes, null pixels and a failed Create all fall through to the alarm below, as a failed
    // Save does.
    if (width > 0 && height > 0 && pixels && img.Create(width, height, 32)) {
        // The caller's rows run bottom-up; the image's top-down.
        const int pitch = img.GetPitch();
        uint8_t* bits = img.GetBits();
        // Source rows are packed at four bytes a pixel, while the image may pad its own to the
        // pitch, so rows are copied one by one. The casts to size_t keep the offsets of large
        // images from overflowing int.
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y) {
            uint8_t* dst = bits + size_t(y) * size_t(pitch);
            std::memcpy(dst, pixels + size_t(height - 1 - y) * row, row);
            // The caller's fourth byte has no meaning, but in a 32-bit image it can be taken as
            // alpha, so each pixel is made opaque.
            for (int x = 0; x < width; ++x)
                dst[4 * x + 3] = 0xFF;
        }
        if (img.Save(file))
            return 1;
    }
    Alarm(OruAlarm::kWriteImg, 1, "Unable to save image to %s", file.c_str());
    return 0;
}

namespace {
int DialogDirChooser(std::string& folder, bool)
{
    COruWnd::s_inhibitFocus = 1;
    // The dialog works on a copy, so cancelling leaves the caller's folder unchanged.
    std::string chosen = folder;
    const bool ok = Gui::FolderDialog("", chosen);
    // Cleared before the result is looked at, so that a cancelled dialog does not leave the flag
    // set.
    COruWnd::s_inhibitFocus = 0;
    if (!ok || chosen.empty())
        return 0;
    folder = chosen;
    return 1;
}
DirChooser s_dirChooser = &DialogDirChooser;
} // namespace

int GetDir(std::string& folder, bool newStyle)
{
    return s_dirChooser(folder, newStyle);
}

DirChooser SetDirChooser(DirChooser chooser)
{
    DirChooser old = s_dirChooser;
    // Null brings back the folder dialog, so GetDir can call the pointer unchecked.
    s_dirChooser = chooser ? chooser : &DialogDirChooser;
    return old;
}

} // namespace Oru
