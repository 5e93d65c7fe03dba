// Routes and waypoints: route points with their values, named routes in display-model categories, and waypoint categories.
#pragma once

#include "core/base/OruList.h"
#include "core/display/Mdl.h"
#include "core/math/V3.h"

#include <string>

// A route point: its position and four route values; the third is the route's direction there (radians).
class CRtV3 : public CV3 {
public:
    CRtV3() = default;
    CRtV3(const CRtV3&) = default;
    CRtV3& operator=(const CRtV3&) = default;
    virtual ~CRtV3() = default;

    double m_val[4] = {0, 0, 0, 0};
};

class CRoute : public CList_Mgd<CRtV3> {
public:
    ~CRoute() override = default;
    bool operator<(const CRoute& o) const { return m_name < o.m_name; }
    // A copy of the point nearest the position in x and y (the first of equals); a zero point for an empty route.
    CRtV3 V2Entry(const CV3& pos) const;

    std::string m_name;
};

class CRtCat : public CMdl {
public:
    void DrawModel(CDsp&) override {}
    void MouseEvent(CDsp&) override {}
    bool operator<(const CRtCat& o) const { return m_catName < o.m_catName; }

    std::string m_catName;
    CList_Mgd<CRoute> m_routes;
};

class CRtDb : public CList_Mgd<CRtCat> {};

class CWyPt : public CV3 {
public:
    virtual ~CWyPt() = default;
};

class CWyCat : public CList_Mgd<CWyPt> {
public:
    bool operator<(const CWyCat& o) const { return m_name < o.m_name; }
    std::string m_name;
};

// The waypoint categories; a derived class draws them and handles the mouse.
class CWyDb : public CMdl, public CList_Mgd<CWyCat> {
public:
    ~CWyDb() override = default;
};
