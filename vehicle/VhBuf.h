// CVhBuf: the window showing how full a vehicle's reference-point, position, heading and motion buffers are, and choosing their period.
#pragma once

#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "platform/gui/Dialogs.h"

class CSnsrBufBase;
class CVehicle;

class CVhBuf : public COruWnd {
    ORU_DECLARE_DYNCREATE(CVhBuf)
public:
    // One entry of the period list.
    struct Period {
        const char* text;
        int seconds;
    };
    static const Period s_periods[12];

    CVhBuf();
    ~CVhBuf() override;

    // "Vehicle" names the vehicle shown; the window only keeps the pointer.
    void SetOption(const std::string& key, const std::string& value) override;
    // No controls without a vehicle: the period list needs its period and somewhere to send a choice.
    void SetupCtrls() override;
    void OnPoll(double t) override;
    void Draw(CDC* dc) override;

    // One bar: grey background, green for every second holding a record, cyan with a period of 0,
    // and the window's start, the label with the record count and the newest record's time.
    void DwBuf(CDC* dc, const std::string& name, CSnsrBufBase& buf, CRect r);
    // The text above a bar: its label and the buffer's record count.
    static std::string CountText(const std::string& name, const CSnsrBufBase& buf);
    // "Import Buffer": asks for ".sdf" files and says on the console that they were not imported.
    void ImpData();
    // "Clear Buffer": empties the buffers shown.
    void ClrData();
    void ExpData() {}

    // How ImpData asks for the files; tests put a stand-in here. Returns the previous one.
    using OpenDialog = bool (*)(const std::string& title, const std::string& path, std::vector<std::string>& paths,
                                const std::vector<Gui::FileFilter>& filters, CWnd* parent);
    static OpenDialog SetOpenDialog(OpenDialog dlg);

    CVehicle* vehicle = nullptr;
    // The period chosen in the list; it reaches the vehicle only through SetBufPrd.
    int period = 0;

private:
    // The buffers of the four bars in order; null for a source that is not chosen.
    void Buffers(CSnsrBufBase* out[4]) const;
    void OnPeriod();

    static OpenDialog s_openDialog;
};
