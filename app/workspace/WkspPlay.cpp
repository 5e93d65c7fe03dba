// CWkspPlay: replay status from the replay tool's broadcasts.
#include "app/workspace/WkspPlay.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"

namespace {
constexpr COLORREF kPlayingCol = 0xcccccc, kIdleCol = 0x999999, kValueCol = 0x00ff00;
}

CWkspPlay::CWkspPlay()
{
    m_buffered = 1;
    s_infoRx.AddTail(this);
}

CWkspPlay::~CWkspPlay()
{
    Unlink();
}

// For this id p has to point to a CPlayInf. The status is copied, so drawing never reads the
// sender's object; one that arrives before the window exists is dropped, and the line stays as it
// was until the next broadcast.
void CWkspPlay::OnInfoMsg(int id, void* p)
{
    if (id != ORUMSG_PLAY_STATUS || !p || !GetSafeHwnd())
        return;
    m_status = *static_cast<const CPlayInf*>(p);
    Invalidate();
}

void CWkspPlay::Draw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(client, &Oru::backB);
    dc->SetBkMode(TRANSPARENT);
    const bool playing = m_status.m_play != 0;
    dc->SetTextColor(playing ? kPlayingCol : kIdleCol);
    constexpr int y = 1;
    dc->SelectObject(&Oru::boldF);
    dc->TextOut(2, y, "File :");
    dc->TextOut(200, y, "Record :");
    dc->TextOut(376, y, "Status :");

    dc->SelectObject(&Oru::normalF);
    // Without a replay the values held in m_status are still drawn, only in grey.
    dc->SetTextColor(playing ? kValueCol : kIdleCol);
    // The end of a path names the recording, the start its disk: the middle is what can go.
    dc->DrawText(Oru::Format("\"%s\"", m_status.m_file.c_str()), kFileBox,
                 DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_NOPREFIX);
    // Four digits at least, not at most: 7 shows as 0007 and 12345 in full.
    dc->TextOut(252, y, Oru::Format("Data = %04d Snsr = %04d", m_status.m_dataPos.Get(), m_status.m_snsrPos.Get()));
    dc->TextOut(423, y, m_status.m_status);
}
