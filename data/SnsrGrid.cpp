// The sensor status grid: which record types and banks it shows, counting and keeping texts, and its two layouts.
#include "data/SnsrGrid.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/base/OruMsg.h"
#include "core/base/PlayInf.h"
#include "core/controls/OruGfx.h"

ORU_IMPLEMENT_DYNCREATE(CSnsrGrid, COruWnd)

namespace {

// Per sensor type code: shown by default, and its column width in the grid layout.
struct TypeColumn {
    bool shown;
    int width;
};

const TypeColumn kColumns[SNSR_TYPES] = {
    {false, 0},   // 0 raw
    {true, 183},  // 1 geo position
    {true, 57},   // 2 heading
    {true, 183},  // 3 motion
    {true, 57},   // 4 depth
    {false, 183}, // 5 articulation
    {true, 57},   // 6 speed of sound
    {true, 123},  // 7 clock
    {true, 57},   // 8 altitude
    {false, 273}, // 9 client values
    {true, 130},  // 10 course and speed
    {true, 273},  // 11 settings
    {false, 363}, // 12 external target data
    {false, 363}, // 13 stall ping
    {true, 363},  // 14 marker
    {false, 363}, // 15 pulse per second
    {true, 363},  // 16 annotation
    {true, 363},  // 17 temperature
    {true, 363},  // 18 pressure
    {false, 363}, // 19 client bytes
};

constexpr int kOneBankCountX = 125;
constexpr int kOneBankTextX = 250;
constexpr int kOneBankNameX = 25;
constexpr int kOneBankRow = 18;
constexpr COLORREF kNameCol = RGB(221, 221, 221);
constexpr COLORREF kCountCol = RGB(170, 170, 170);
constexpr COLORREF kLiveCol = RGB(0, 255, 0);
constexpr COLORREF kCellCol = RGB(0, 170, 0);
constexpr COLORREF kHeadCol = RGB(204, 204, 204);
constexpr uint32_t kCellText = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

} // namespace

CSnsrGrid::CSnsrGrid()
{
    m_name = "Sensor";
    m_buffered = 1;
    int y = 5;
    CBrush* brush = &Oru::blackB;
    for (int t = 0; t < SNSR_TYPES; ++t) {
        shown[t] = kColumns[t].shown;
        widths[t] = shown[t] && t > 0 ? kColumns[t].width : 0;
        columnX[t + 1] = columnX[t] + widths[t];
        rowY[t] = y;
        rowBrush[t] = brush;
        if (shown[t]) {
            y += kOneBankRow;
            brush = brush == &Oru::blackB ? &Oru::backB : &Oru::blackB;
        }
    }
    s_snsrRx.AddTail(this);
    s_infoRx.AddTail(this);
}

CSnsrGrid::~CSnsrGrid()
{
    Unlink();
}

CSnsrGrid& CSnsrGrid::operator=(const CSnsrGrid& o)
{
    if (this == &o)
        return *this;
    m_name = o.m_name;
    m_topic = o.m_topic;
    m_buffered = o.m_buffered;
    nBanks = o.nBanks;
    std::copy(std::begin(o.shown), std::end(o.shown), shown);
    for (int t = 0; t < SNSR_TYPES; ++t)
        for (int b = 0; b < kMaxBanks; ++b) {
            texts[t][b] = o.texts[t][b];
            counts[t][b] = o.counts[t][b];
        }
    std::copy(std::begin(o.widths), std::end(o.widths), widths);
    std::copy(std::begin(o.columnX), std::end(o.columnX), columnX);
    std::copy(std::begin(o.rowY), std::end(o.rowY), rowY);
    std::copy(std::begin(o.rowBrush), std::end(o.rowBrush), rowBrush);
    left = o.left;
    top = o.top;
    rowHeight = o.rowHeight;
    return *this;
}

void CSnsrGrid::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key != "nBanks")
        return;
    int n;
    char tail;
    if (std::sscanf(value.c_str(), "%d%c", &n, &tail) == 1)
        nBanks = std::min(n, kMaxBanks);
}

void CSnsrGrid::ClearCounts()
{
    for (auto& row : counts)
        std::fill(std::begin(row), std::end(row), 0);
}

void CSnsrGrid::ClearStrings()
{
    for (auto& row : texts)
        for (std::string& s : row)
            s.clear();
}

CRect CSnsrGrid::GetRect(int type, int bank) const
{
    return CRect(columnX[type] + left + 3, top + rowHeight * bank + 2, columnX[type + 1] + left - 3,
                 top + rowHeight * bank + rowHeight - 2);
}

CRect CSnsrGrid::GetRowRect(int type) const
{
    CRect client;
    GetClientRect(&client);
    return CRect(kOneBankCountX, rowY[type], client.right, rowY[type] + kOneBankRow);
}

void CSnsrGrid::RepaintAll()
{
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate(true);
}

void CSnsrGrid::OnInfoMsg(int id, void* payload)
{
    if (id == ORUMSG_COMMS_ENABLE) {
        // The payload is the enable flag itself, as its senders post it, not its address.
        if (PayloadInt(payload) == 1) {
            ClearCounts();
            ClearStrings();
            RepaintAll();
        }
    } else if (id == ORUMSG_PLAY_STATUS && payload) {
        CPlayInf* play = static_cast<CPlayInf*>(payload);
        if (play->m_snsrPos.Get() >= 2)
            return;
        if (play->m_play) {
            ClearCounts();
            ClearStrings();
        } else if (play->m_loaded) {
            ClearCounts();
        }
        RepaintAll();
    }
}

void CSnsrGrid::OnSnsrMsg(int, void* record)
{
    CSnsrInf* rec = static_cast<CSnsrInf*>(record);
    if (!rec)
        return;
    const int type = rec->type, bank = rec->sensorId;
    if (type < 1 || type >= SNSR_TYPES || bank >= nBanks || !shown[type])
        return;
    // The cell shows the record that came last. Its time is never weighed against the one shown: two inputs
    // on one bank stamp by different clocks (a hub's model of its own, the PC's), and whichever ran ahead
    // would hide the other for good. The ports say when two of them give one type on one bank.
    texts[type][bank] = rec->GetString();
    ++counts[type][bank];
    // The cell is drawn again into the back buffer and shown at once; the rest stays as it was.
    if (GetSafeHwnd() && IsWindowVisible()) {
        const CRect cell = OneBank() ? GetRowRect(type) : GetRect(type, bank);
        InvalidateRect(&cell, false);
        UpdateWindow();
    }
}

void CSnsrGrid::DrawRow(CDC* dc, int type, int rowLeft, int rowRight, bool withName)
{
    dc->FillRect(CRect(rowLeft, rowY[type], rowRight, rowY[type] + kOneBankRow), rowBrush[type]);
    if (withName) {
        dc->SetTextColor(kNameCol);
        dc->TextOut(kOneBankNameX, rowY[type], CSnsrInf::s_types[type]);
    }
    if (counts[type][0]) {
        char label[24];
        std::snprintf(label, sizeof label, "(%d)", counts[type][0]);
        dc->SetTextColor(kCountCol);
        dc->TextOut(kOneBankCountX, rowY[type], label);
    }
    dc->SetTextColor(kLiveCol);
    dc->TextOut(kOneBankTextX, rowY[type], texts[type][0]);
}

void CSnsrGrid::DrawCell(CDC* dc, int type, int bank)
{
    const CRect cell = GetRect(type, bank);
    dc->FillRect(cell, &Oru::blackB);
    dc->DrawText(texts[type][bank], cell, kCellText);
}

void CSnsrGrid::Draw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(client, &Oru::backB);
    dc->SetBkMode(TRANSPARENT);
    if (OneBank()) {
        CFont* oldFont = dc->SelectObject(&Oru::largeF);
        int last = -1;
        for (int t = 1; t < SNSR_TYPES; ++t)
            if (shown[t]) {
                DrawRow(dc, t, 5, client.right - 5, true);
                last = t;
            }
        if (last >= 0 && rowBrush[last] == &Oru::backB) {
            const int y = rowY[last] + kOneBankRow;
            dc->FillRect(CRect(5, y, client.right - 5, y + kOneBankRow), &Oru::blackB);
        }
        dc->SelectObject(oldFont);
        return;
    }
    CFont* oldFont = dc->SelectObject(&Oru::boldF);
    CBrush* oldBrush = dc->SelectObject(&Oru::backB);
    CPen* oldPen = dc->SelectObject(&Oru::darkL);
    dc->SetTextColor(kHeadCol);
    const int w = left + columnX[SNSR_TYPES];
    const int bottom = top + nBanks * rowHeight;
    dc->StretchBlt(0, 0, w, top, &Oru::txt, 0, 0, 12, 12, SRCCOPY);
    dc->FillRect(CRect(left, top, w, bottom), &Oru::blackB);
    dc->MoveTo(0, bottom);
    dc->LineTo(w, bottom);
    dc->MoveTo(w, 0);
    dc->LineTo(w, bottom);
    for (int b = 0; b < nBanks; ++b) {
        const int y = top + b * rowHeight;
        char label[16];
        std::snprintf(label, sizeof label, "%d", b + 1);
        dc->DrawText(label, CRect(0, y, left, y + top), kCellText);
        dc->MoveTo(0, y);
        dc->LineTo(w, y);
    }
    for (int t = 1; t < SNSR_TYPES; ++t) {
        if (!shown[t])
            continue;
        dc->DrawText(CSnsrInf::s_types[t],
                     CRect(columnX[t] + left + 3, top + 2 - rowHeight, columnX[t + 1] + left - 3, top - 2), kCellText);
        dc->MoveTo(columnX[t] + left, 0);
        dc->LineTo(columnX[t] + left, bottom);
    }
    dc->SelectObject(&Oru::normalF);
    dc->SetTextColor(kCellCol);
    for (int t = 1; t < SNSR_TYPES; ++t)
        if (shown[t])
            for (int b = 0; b < nBanks; ++b)
                DrawCell(dc, t, b);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldFont);
}
