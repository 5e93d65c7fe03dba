// CGeoSel: the geodesy window that chooses the spheroids, projections and datum shift of Geo and loads its database.
#pragma once

#include "core/controls/OruWnd.h"
#include "platform/gui/Dialogs.h"

#include <string>
#include <vector>

class CEList;
class CELEnt;

class CGeoSel : public COruWnd {
    ORU_DECLARE_DYNCREATE(CGeoSel)

public:
    CGeoSel();
    ~CGeoSel() override;

    void SetupCtrls() override;
    // Window settings, the database and its selection, the database path, then the selection by name.
    void Settings(CESetObj& obj) override;

    // "Load Database": asks for a file, then replaces the database with its records.
    void SelectDB();

    // List callbacks of the combo boxes: "<Select Here>" (no record), then every record by name.
    // The result is the entry whose pointer is cur, or null.
    CELEnt* FillSphdCb(CEList& list, void* cur);
    CELEnt* FillProjCb(CEList& list, void* cur);
    CELEnt* FillShiftCb(CEList& list, void* cur);

    // How SelectDB asks for the file; tests put a stand-in here. Returns the previous one.
    using OpenDialog = bool (*)(const std::string& title, std::string& path,
                                const std::vector<Gui::FileFilter>& filters, CWnd* parent);
    static OpenDialog SetOpenDialog(OpenDialog dlg);

    std::string m_dbPath;

private:
    // Fills the combos' lists again from the database.
    void RefillLists();

    static OpenDialog s_openDialog;
};
