// The manager list windows' names.
#include "app/workspace/MgrList.h"

// One line per list window: its class and the name it is found by.
#define ORU_MGR_LIST_IMPL(C, name)                                                                                     \
    ORU_IMPLEMENT_DYNCREATE(C, COruWnd)                                                                                \
    C::C()                                                                                                             \
    {                                                                                                                  \
        m_name = name;                                                                                                 \
    }

ORU_MGR_LIST_IMPL(CMgrWyPt, "Waypoints")
ORU_MGR_LIST_IMPL(CMgrRt, "Routes")
ORU_MGR_LIST_IMPL(CMgrAr, "Areas")
ORU_MGR_LIST_IMPL(CMgrMdl, "Models")
ORU_MGR_LIST_IMPL(CMgrTn, "Terrains")
ORU_MGR_LIST_IMPL(CMgrTnMdl, "Terrain Models")
ORU_MGR_LIST_IMPL(CMgrTskAdv, "Tasks (Adv)")
ORU_MGR_LIST_IMPL(CMgrTskSmpl, "Tasks")
