// Which ports give each type of reading on each bank, and the alarm when two give the same.
#include "comms/ports/SensorSources.h"

#include <algorithm>

#include "comms/decoders/CommsReportCodes.h"
#include "core/base/OruReport.h"

// The language builds the table once, on the first call, even when several threads make that call
// together.
CSensorSources& CSensorSources::Program()
{
    static CSensorSources sources;
    return sources;
}

bool CSensorSources::IsReading(int type)
{
    switch (type) {
    case SNSR_POS:
    case SNSR_GYRO:
    case SNSR_MRU:
    case SNSR_Z:
    case SNSR_ART:
    case SNSR_SOS:
    case SNSR_TIME:
    case SNSR_ALT:
    case SNSR_CLT:
    case SNSR_VTG:
    case SNSR_TMP:
    case SNSR_PRESSURE: return true;
    default: return false;
    }
}

void CSensorSources::Heard(int type, int bank, uint32_t port, const std::string& name, double now)
{
    // Both numbers index the tables (type * 256 + bank), so a bank outside 0 to 255 or a type that
    // is no reading stops here.
    if (!IsReading(type) || bank < 0 || bank >= kBanks)
        return;
    std::string raise;
    bool clear = false;
    {
        CMutexLock lock(m_mx);
        Cell& cell = m_cells[size_t(type) * kBanks + size_t(bank)];
        // Other ports silent for over 60 s are dropped, but only when a record of the same type
        // and bank arrives. If A was last heard at 0 and B speaks at 61, A goes and B stays.
        std::erase_if(cell.sources, [&](const Source& s) { return s.port != port && now - s.heard > kForgetAfter; });
        const auto it =
            std::find_if(cell.sources.begin(), cell.sources.end(), [&](const Source& s) { return s.port == port; });
        if (it != cell.sources.end()) {
            it->heard = now;
            it->name = name;
        } else {
            cell.sources.push_back({port, name, now});
        }
        const bool shared = cell.sources.size() >= 2;
        std::vector<int>& banks = m_shared[type];
        const auto said = std::find(banks.begin(), banks.end(), bank);
        // Only the change to shared is said: later records, or a third port joining, find the bank
        // already in the list.
        if (shared && said == banks.end()) {
            banks.push_back(bank);
            raise = Oru::Format("%s on bank %d comes from two ports, %s and %s: their readings take turns wherever "
                                "the bank is read. Give one of them another bank",
                                CSnsrInf::s_types[type].c_str(), bank, cell.sources[0].name.c_str(),
                                cell.sources[1].name.c_str());
        } else if (!shared && said != banks.end()) {
            // The type has one alarm line for its banks. With banks 0 and 3 shared, the end of 0
            // clears nothing; the end of 3 then does.
            banks.erase(said);
            clear = banks.empty();
        }
    }
    // Said outside the lock: a receiver of the alarm may itself decode.
    if (!raise.empty()) {
        Oru::Alarm(CommsAlarm::SharedBank(type), AlarmState::kSoundOnce, "%s", raise.c_str());
        Oru::News(raise, Oru::NewsKind::kLasting);
    } else if (clear) {
        Oru::Alarm(CommsAlarm::SharedBank(type), AlarmState::kClear, "%s", "");
    }
}
