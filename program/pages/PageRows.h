// PageRows: the row pieces every configuration page builds its categories from: layout steps, the shared captions and choices, headings, the ends of a group and of a category, right-aligned labels, value and task combos and redraws.
#pragma once

#include <algorithm>
#include <span>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "core/controls/OruWnd.h"
#include "task/framework/TaskCtrls.h"

namespace PageRows {

// The online page's first category; the sonar, address and acquisition rows all join it.
constexpr const char* kConfigurationOptions = "Configuration Options";

// Widths and steps shared by the pages' categories.
constexpr int kHeadingW = 315;
// A heading that starts at the left margin takes what a 335-pixel page leaves it: the longest need it.
constexpr int kMarginHeadingW = 322;
constexpr int kLabelW = 105;
constexpr int kValueW = 210;
constexpr int kLeft = 10;
// Where every heading of a 335-pixel page ends, the first of a category (which starts at the category's own,
// deeper, margin) among them.
constexpr int kHeadingRight = kLeft + kMarginHeadingW;
constexpr int kHeadingH = 14;
// Each further line of a heading that wraps.
constexpr int kHeadingLineH = 17;
constexpr int kRowH = 20;
constexpr int kHeadingToRow = 16;
constexpr int kRowToRow = 22;
constexpr int kGroupGap = 10;
constexpr int kTypeComboW = 138;
constexpr int kCountComboW = 70;

// An entry of a combo: its text and the value it writes.
struct Choice {
    const char* text;
    double value;
};

// "Number of sonars": Auto follows the heads found.
constexpr Choice kSonarCounts[] = {{"Auto", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};

// The weights of the averaging and persistence filters, offered wherever the filters are set.
constexpr Choice kAverages[] = {{"Partial Average (20%)", 0.8}, {"Partial Average (40%)", 0.6},
                                {"Medium Average (50%)", 0.5},  {"Long Average (60%)", 0.4},
                                {"Long Average (80%)", 0.2},    {"Long Average (90%)", 0.1},
                                {"Extreme Average (99%)", 0.01}};
constexpr Choice kPersistences[] = {{"Short Persist (90%)", 0.9},      {"Short Persist (92%)", 0.92},
                                    {"Medium Persist (94%)", 0.94},    {"Long Persist (96%)", 0.96},
                                    {"Long Persist (98%)", 0.98},      {"Extreme Persist (99%)", 0.99},
                                    {"Extreme Persist (99.5%)", 0.995}};

// The width of a heading starting at the catalogue's insertion point.
inline int HeadingWidth(const CCtrlCat& cat)
{
    return cat.x <= kLeft ? kMarginHeadingW : std::min(kHeadingW, kHeadingRight - cat.x);
}

// A group's heading; the next row starts below it at the left margin. A heading longer than a page is wide
// wraps onto the given number of lines.
inline CEText* Heading(CCtrlCat& cat, const char* text, int lines = 1)
{
    const int more = kHeadingLineH * (lines - 1);
    cat.SetCtrlY(kHeadingH + more);
    CEText* t = cat.InsText(HeadingWidth(cat), text);
    if (t) {
        t->m_style = CEStyle::s_scrn6;
        if (lines > 1)
            t->m_style.format |= DT_WORDBREAK;
    }
    cat.ShiftY(kHeadingToRow + more, kLeft);
    cat.SetCtrlY(kRowH);
    return t;
}

// Ends a group: the next one starts a row step and the group gap below its last row's top, or as far below
// a taller control that reaches into that row. A builder that already stepped onto a fresh row (nothing
// reaches into it) gets only the gap. Stepping just the gap from a row's top would put the next heading
// over the row's lower half.
inline void EndGroup(CCtrlCat& cat)
{
    int next = cat.y;
    for (const CECtrl* c : cat.ctrls) {
        const int bottom = c->m_rect.bottom;
        if (bottom <= cat.y)
            continue;
        const int clear = bottom + kRowToRow - kRowH;
        next = std::max(next, c->m_rect.top >= cat.y ? std::max(cat.y + kRowToRow, clear) : clear);
    }
    cat.ShiftY(next - cat.y + kGroupGap, kLeft);
}

// Ends a category: the core lays out the category's own heading (its box and title) at the row height the
// catalogue is left with, so a catalogue left at a row's height would push that heading under the first
// group's heading and its box under its title.
inline void EndCategory(CCtrlCat& cat)
{
    cat.SetCtrlY(kHeadingH);
}

// Ends every category of a page, those other builders added included.
inline void EndCategories(COruWnd& page)
{
    for (CCtrlCat* cat : page.m_cats)
        EndCategory(*cat);
}

// The label in front of a value, right-aligned against it.
inline CECtrl* Label(CCtrlCat& cat, const char* text, int w = kLabelW)
{
    CECtrl* l = cat.InsCtrl(w, ECT_LABEL, text);
    if (l) {
        l->m_style = CEStyle::s_scrn3;
        l->m_style.format = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    }
    return l;
}

// A combo on var offering the choices.
template <class T> CECombo* ValueCombo(CCtrlCat& cat, int w, T& var, std::span<const Choice> choices)
{
    auto* c = static_cast<CECombo*>(cat.InsCtrl(w, ECT_COMBO, var));
    if (c)
        for (const Choice& ch : choices)
            c->AddValue(ch.text, ch.value);
    return c;
}

// "Sonar Type" on var: imager and profiler, and Q51 for development or for a program already running it.
template <class T> CECombo* SonarTypeCombo(CCtrlCat& cat, T& var, bool development)
{
    constexpr Choice kTypes[] = {{"Imager", int(OruMode::kImaging)}, {"Profiler", int(OruMode::kProfiling)}};
    CECombo* c = ValueCombo(cat, kTypeComboW, var, kTypes);
    if (c && (Oru::oruMode == OruMode::kQ51 || development))
        c->AddValue("Q51", int(OruMode::kQ51));
    return c;
}

// A combo on a task field, written under the lock the task reads it with.
template <class T> CECombo* TaskCombo(CCtrlCat& cat, CTask* task, int w, T& var, std::span<const Choice> choices)
{
    return static_cast<CECombo*>(TaskCtrls::Guard(task, ValueCombo(cat, w, var, choices), &var));
}

// A created control redraws with its flags; one still to be created takes them when it is.
inline void Refresh(CECtrl* c)
{
    if (c && c->GetSafeHwnd())
        c->Update(1);
}

} // namespace PageRows
