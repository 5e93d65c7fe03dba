// CLumMD's screenshot list: the picture taken for each JSON record and its name queued for the serial ports.
#include "sequencer/detect/LumMD.h"

#include <string>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

namespace {

// Receivers fetch the picture by this name and parse it as it stands: its folder and its doubled
// forward slashes stay whatever the data folder of this machine is.
constexpr const char* kListFolder = "C://LumaroData//PelagrixLog//Screenshots//";

} // namespace

void CLumMD::UpdateScreenshotAndList(const std::string& date, std::shared_ptr<CTidoraParentTgt> parent)
{
    const CLumTgt* child = parent ? parent->m_pPrefChild.get() : nullptr;
    if (!child)
        return;
    // Named by the record's step: two records of one step share the file, the second picture replacing
    // the first.
    const std::string name = Oru::Format("%s_%u_%zu.jpg", date.c_str(), child->m_nID, child->m_hist.m_steps.size());
    m_sScreenshotFile = Oru::dataDir + "PelagrixLog/Screenshots/" + date + "/" + name;
    Oru::CreateDirPath(m_sScreenshotFile);
    InfoMsg(ORUMSG_CAPTURE_TO_FILE, &m_sScreenshotFile);
    m_screenshotList.push_back(kListFolder + date + "//" + name + "\r\n");
}
