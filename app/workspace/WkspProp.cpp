// CWkspProp: one row per fact, then one check box per option bit.
#include "app/workspace/WkspProp.h"

#include "core/base/Oru.h"
#include "core/controls/ECheck.h"
#include "core/controls/ECtrl.h"

#include <string>

ORU_IMPLEMENT_DYNCREATE(CWkspProp, COruWnd)

namespace {
constexpr int kNameW = 60, kValueW = 170, kCheckW = 16, kCheckTextW = 150;
}

// Controls go in from left to right and NewLn starts the next row, so the order of the calls is
// the layout.
void CWkspProp::SetupCtrls()
{
    // The title spans both columns below it: 60 for names and 170 for values make 230, plus the
    // gap between them. A change to either width has to be carried over here by hand.
    InsCtrl(230 + gap, ECT_LABEL, Oru::appTitle);
    NewLn();

    struct Fact {
        const char* name;
        std::string* value;
        bool plain; // paths: left, top, wrapped, so a long one stays readable
    };
    const Fact facts[] = {
        {"App Ver", &Oru::appVer, false},  {"Oru Ver", &Oru::swVer, false},     {"Project Dir", &Oru::projDir, true},
        {"Settings", &Oru::setFile, true}, {"Help File", &Oru::helpFile, true},
    };
    for (const Fact& f : facts) {
        InsText(kNameW, f.name);
        if (CECtrl* c = InsCtrl(kValueW, ECT_LABEL, *f.value); c && f.plain)
            c->m_style.format = 0;
        NewLn();
    }
    InsText(kNameW, "Image Dir");
    if (CECtrl* c = InsCtrl(kValueW, ECT_EDIT, Oru::imgDir))
        c->m_text = "Image Dir";
    NewLn();

    struct Switch {
        uint32_t bit;
        const char* text;
    };
    static const Switch switches[] = {
        {Oru::OPT_TOOLTIPS, "Display Tool Tips"},      {Oru::OPT_TRIGGER_ALL, "No Application Delay"},
        {Oru::OPT_PAINT_NOW, "Force Display Updates"}, {Oru::OPT_REDRAW_ALL, "Update Displays on Trigger"},
        {Oru::OPT_MUTE, "Mute sound effects"},         {Oru::OPT_MUTE_ALL, "Mute all (inc alarms)"},
    };
    // The boxes share Oru::options, and the mask ties each to its own bit. The cast also gives
    // null when no control was made; the row then keeps its text without a mask being set.
    for (const Switch& s : switches) {
        if (auto* c = dynamic_cast<CECheck*>(InsCtrl(kCheckW, ECT_CHECK, Oru::options)))
            c->m_mask = int(s.bit);
        InsText(kCheckTextW, s.text);
        NewLn();
    }
}
