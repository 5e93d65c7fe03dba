// CWkspPlay: the replay status line.
#pragma once

#include "core/base/PlayInf.h"
#include "core/controls/OruWnd.h"

class CWkspPlay : public COruWnd {
public:
    CWkspPlay();
    ~CWkspPlay() override;

    void OnInfoMsg(int id, void* p) override;
    void Draw(CDC* dc) override;

    // Where the file name is fitted, its middle elided when it is too long.
    static constexpr CRect kFileBox{32, 1, 195, 16};

    CPlayInf m_status;
};
