// CLumHubStatWnd: the "Hubs" tab, up to four hubs of the hub status list with the own hub first; and HubCells, the texts of a hub's column as pure functions of a copied record.
#pragma once

#include "comms/hub/HubStatus.h"
#include "core/controls/OruWnd.h"

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CSerComm;

namespace HubCells {
// One row of the table: its label, its y and the text of a hub's column.
struct Row {
    const char* label;
    int y;
    std::string (*text)(const CLumHubStatus& hub, bool own, bool online);
};
// The twelve rows, top to bottom.
std::span<const Row> Rows();

std::string Status(const CLumHubStatus& hub, bool own, bool online);
std::string PortSpeed(int mbps);
} // namespace HubCells

class CLumHubStatWnd : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumHubStatWnd)

public:
    static constexpr int kSlots = 4;
    using Slots = std::array<std::optional<CLumHubStatus>, kSlots>;

    CLumHubStatWnd();
    ~CLumHubStatWnd() override;

    // "SerComm" names the hub port window whose hub comes first.
    void SetOption(const std::string& key, const std::string& value) override;
    // The system's online state (ORUMSG_ONLINE): the own hub reads "Online" while it is set.
    void OnInfoMsg(int id, void* payload) override;
    void OnPoll(double t) override;
    void Draw(CDC* dc) override;

    // The hubs of the list in list order placed in four slots: the own hub first, moving the one
    // it displaces to the first free slot; hubs that find none are not shown. Copies, taken under
    // the hub status lock.
    static Slots Place(const std::vector<CLumHubStatus>& hubs, uint16_t ownId);
    // The hub status list, copied under its lock.
    static std::vector<CLumHubStatus> Copy();

    CSerComm* m_serComm = nullptr;
    // Written by the info broadcasts, which may come from other threads.
    std::atomic<int> m_online{0};
};
