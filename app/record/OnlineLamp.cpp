// CToFileRdr: the heads lost while online, on the views' status lines and in the event log.
#include "app/record/ToFileRdr.h"

#include <algorithm>

#include "core/base/Oru.h"
#include "core/report/Console.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"

namespace {

// Between the parts of the status line.
const char* const kGap = "   ";

bool Holds(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::string CToFileRdr::HeadLossText(const std::vector<int>& lost)
{
    std::string text;
    for (int id : lost)
        text += Oru::Format("%sSonar %d: No longer present", text.empty() ? "" : kGap, id);
    if (text.empty() || !Oru::alarm)
        return text;
    // The time-out alarm goes as soon as an image comes again, so while it stands it is news about the
    // lost heads, with its running count.
    for (const CECEntry& e : Oru::alarm->Snapshot())
        if (e.m_code == Kel4Alarm::kPingTimeout && !e.m_text.empty())
            text += kGap + e.m_text;
    return text;
}

void CToFileRdr::WatchHeads()
{
    // Offline no head is expected on the network.
    std::vector<int> lost;
    if (m_online && m_task)
        lost = CTskWnd::LostHeads(*m_task);
    if (lost != m_lostHeads) {
        auto* lum = dynamic_cast<CTskLumaro*>(m_task);
        if (lum && lum->m_md) {
            for (int id : lost)
                if (!Holds(m_lostHeads, id))
                    lum->m_md->EventLogLine(Oru::Format("RDR: Sonar ID %d lost", id));
            // Going offline is no return of a head.
            if (m_online)
                for (int id : m_lostHeads)
                    if (!Holds(lost, id))
                        lum->m_md->EventLogLine(Oru::Format("RDR: Sonar ID %d back", id));
        }
        // The Online/Offline button keeps showing the online state: a lost head turning it to "offline" would
        // have the operator who clicks it to bring the head back take the program offline.
        m_lostHeads = lost;
    }
    const std::string text = HeadLossText(lost);
    for (COruPtr* pos = CTskWnd::s_syncList.GetHeadPos(); pos;)
        CTskWnd::s_syncList.GetNext(pos)->ShowHeadLoss(text);
}
