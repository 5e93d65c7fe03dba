// The manager list windows: empty windows that a settings file or a builder places in a manager tab
// by class name, each under its own name.
#pragma once

#include "core/controls/OruWnd.h"

#define ORU_MGR_LIST_WND(C)                                                                                            \
    class C : public COruWnd {                                                                                         \
        ORU_DECLARE_DYNCREATE(C)                                                                                       \
                                                                                                                       \
    public:                                                                                                            \
        C();                                                                                                           \
    };

ORU_MGR_LIST_WND(CMgrWyPt)
ORU_MGR_LIST_WND(CMgrRt)
ORU_MGR_LIST_WND(CMgrAr)
ORU_MGR_LIST_WND(CMgrMdl)
ORU_MGR_LIST_WND(CMgrTn)
ORU_MGR_LIST_WND(CMgrTnMdl)
ORU_MGR_LIST_WND(CMgrTskAdv)
ORU_MGR_LIST_WND(CMgrTskSmpl)

#undef ORU_MGR_LIST_WND
