// CSnsrGrid: the engineering window showing, per sensor type and bank, the latest reading's text and how many arrived.
#pragma once

#include <string>

#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"

class CBrush;

class CSnsrGrid : public COruWnd {
    ORU_DECLARE_DYNCREATE(CSnsrGrid)

public:
    static constexpr int kMaxBanks = 8;

    CSnsrGrid();
    ~CSnsrGrid() override;
    CSnsrGrid& operator=(const CSnsrGrid& o);

    void SetOption(const std::string& key, const std::string& value) override;
    void OnInfoMsg(int id, void* payload) override;
    void OnSnsrMsg(int type, void* record) override;
    void Draw(CDC* dc) override;

    void ClearCounts();
    void ClearStrings();
    // The cell of a type and bank in the grid layout.
    CRect GetRect(int type, int bank) const;
    // The count label's row of a type in the one-bank layout, from x = 125 to the right edge.
    CRect GetRowRect(int type) const;

    int nBanks = kMaxBanks;
    unsigned char shown[SNSR_TYPES] = {};
    std::string texts[SNSR_TYPES][kMaxBanks];
    int counts[SNSR_TYPES][kMaxBanks] = {};
    int widths[SNSR_TYPES] = {};
    int columnX[SNSR_TYPES + 1] = {};
    int rowY[SNSR_TYPES] = {};
    CBrush* rowBrush[SNSR_TYPES] = {};
    int left = 24;
    int top = 18;
    int rowHeight = 18;

private:
    bool OneBank() const { return nBanks <= 1; }
    void DrawRow(CDC* dc, int type, int rowLeft, int rowRight, bool withName);
    void DrawCell(CDC* dc, int type, int bank);
    void RepaintAll();
};
