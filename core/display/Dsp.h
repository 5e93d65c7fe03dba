// CDsp: the base of every 3D display (context, view, lights, painting, drawing and projection helpers, screenshots) and the lists all OpenGL windows share.
#pragma once

#include "core/controls/OruWnd.h"
#include "core/display/Aoi.h"
#include "core/display/DspMtrl.h"
#include "core/display/Mdl.h"
#include "core/math/V3.h"
#include "platform/gui/GL.h"

#include <cstdint>
#include <memory>
#include <string>

class CDsp;
class CDspGrp;
class CEMenu;
class CESetCol;
class CESlider;
class CImage;
class CMdlPos;

// What the display group and the shared model positions do for the models and displays of this
// library. They fill these in when they exist; an empty entry means nothing to do.
struct CDspGrpLink {
    void (*regMdl)(CDspGrp*, CMdl*) = nullptr;
    void (*deRegMdl)(CDspGrp*, CMdl*) = nullptr;
    void (*mdlUpdated)(CDspGrp*, CMdl*, int how) = nullptr;
    void (*regDsp)(CDspGrp*, CDsp*) = nullptr;
    void (*deRegDsp)(CDspGrp*, CDsp*) = nullptr;
    // Adds the display's model entries to its menu (only when the group knows the display).
    void (*addCmdToMenu)(CDspGrp*, CDsp*, CEMenu&) = nullptr;
    // Toggles the draw flag of the display's model entry n; false when there is no model there.
    bool (*toggleEntry)(CDspGrp*, CDsp*, int n) = nullptr;
    // Shared model positions: find one by name, register a display on it (the display's origin goes
    // into its matrix), take it off again, and read its synchronisation flags.
    CMdlPos* (*findMdlPos)(const std::string& name) = nullptr;
    void (*regOnMdlPos)(CMdlPos*, CDsp*) = nullptr;
    void (*deRegOnMdlPos)(CMdlPos*, CDsp*) = nullptr;
    uint32_t (*mdlPosFlags)(const CMdlPos*) = nullptr;
    // A model is going: every shared position forgets it.
    void (*mdlGone)(CMdl*) = nullptr;
};

class CDsp : public COruWnd, public CDspMInf {
    ORU_DECLARE_DYNAMIC(CDsp)

public:
    // View kinds (m_viewKind).
    static constexpr int VIEW_PLAN = 0;
    static constexpr int VIEW_SECTION = 1;
    static constexpr int VIEW_PERSPECTIVE = 3; // markers scale with distance
    static constexpr int VIEW_NO_CURSOR = 4;   // does not show the shared cursor

    // Synchronisation flags of a shared model position.
    static constexpr uint32_t SYNC_PAN = 0x1, SYNC_ALIGN = 0x2, SYNC_ZOOM = 0x4;
    static constexpr uint32_t ALLOW_PAN = 0x10, ALLOW_ALIGN = 0x20, ALLOW_ZOOM = 0x40;

    // Display lists of the shared context at fixed names.
    static constexpr uint32_t LIST_NORMAL_FONT = 1000;
    static constexpr uint32_t LIST_BOLD_FONT = 1300;
    static constexpr uint32_t LIST_LARGE_FONT = 1600;
    static constexpr uint32_t LIST_SMALL_FONT = 1900;
    static constexpr uint32_t LIST_RESERVED_LAST = 2154;

    // Commands of the model entries of the display's menu.
    static constexpr int CMD_MODEL_FIRST = 3024;
    static constexpr int CMD_MODEL_LAST = 3524;

    CDsp();
    ~CDsp() override;
    // Copies the mouse information and the display's own fields, not the window.
    CDsp& operator=(const CDsp& o);

    // ---- shared lists and options ----
    static void InitLists(CDC* dc);
    static HGLRC CreateHGLRC(CWnd* wnd);
    static uint32_t BuildDrawnFont(CDC* dc);
    static void GlobalSettings(CESetCol& col);
    static void DrawBmpText(uint32_t listBase, const CV3& at, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
    static void DrawPlanText(uint32_t listBase, const CV3& at, double angle, double size, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    static void DrawZText(uint32_t listBase, const CV3& at, const CV3& direction, double depth, double size,
                          const char* fmt, ...) __attribute__((format(printf, 6, 7)));
    static void AutoExportDsp() {}

    // ---- window ----
    void Settings(CESetObj& obj) override;
    void SetOption(const std::string& key, const std::string& value) override;
    void OnInfoMsg(int id, void* p) override;
    void Properties();
    void RenderInit();
    void OnDGCmd(int id);
    void AddCmdToMenu(CEMenu& menu);

    // ---- derived displays ----
    virtual void AddPropCtrls(CCtrlCat* cat) = 0;
    virtual void SetViewingVolume() = 0;
    virtual void SetEye() = 0;
    virtual void RenderScene() = 0;
    virtual void GetMouseValues(CPoint pt, CV3& implicit, CV3& other) = 0;
    virtual void Adjust(CV3&, CV3&, double) {}
    virtual void ResolveEye(double time);
    virtual void OnMdlPos(int, void*) {}

    // ---- drawing, relative to the drawing origin in x and y ----
    void SetColour(uint32_t c);
    void Vertex(double x, double y, double z);
    void VertexZ(const CV3& v, double z);
    void Vertex(const CV3& v, int onTop);
    void Translate(double x, double y, double z);
    void Translate(const CV3& v, int onTop);
    void Circle(const CV3& centre, double radius, int onTop);
    void Arc(const CV3& centre, double radius, double from, double to, int onTop);
    void Line(const CV3& a, const CV3& b, int markerSize, int onTop);
    void Marker(const CV3& p, int size, int onTop);
    void Face(const CV3& a, const CV3& b, int markerSize, int onTop);
    void ScaleToPixels(const CV3& p, int pixels);

    // ---- projection; the context current and the eye set ----
    CV3 Project(const CV3& v);
    CV3 UnProject(const CV3& w);
    // The world point drawn under a client point, from the depth of a fresh rendering into the
    // display's own framebuffer object; all -32768 over empty background.
    CV3 Pt2V(const CPoint& pt);
    CPoint V2Pt(const CV3& v);
    int WithinXPixels2D(const CV3& v, int n);
    int WithinYPixels2D(const CV3& v, int n);
    int WithinPixels2D(const CV3& v, int n);
    int WithinPixelsOf2DLine(const CV3& a, const CV3& b, int n);
    // Makes the context current on the window's framebuffer with the viewport, viewing volume and eye
    // of the window, as a paint has them; false without a context.
    bool BeginView();
    void EndView();

    // ---- synchronisation with the shared model position ----
    int SyncPan();
    int SyncZoom();
    int SyncAlign();
    int AllowUser();
    int AllowUserPan();
    int AllowUserZoom();
    int AllowUserAlign();

    // ---- screenshots ----
    void Capture();
    void CaptureTo();
    void ExportDsp(const std::string& path);
    void ExportImage(const std::string& path, int width, int height);
    void ExportImage(const std::string&, double) {}

    // ---- fields ----
    double m_eyeTime = -1.0;
    double m_aspect = 1.0;
    double m_scaleX = 1.0, m_scaleY = 1.0, m_scaleZ = 1.0;
    CRect m_client;
    CDC* m_paintDC = nullptr;
    int m_state = 18;
    int m_savedState = 18;
    int m_defState = 18;
    CMdl* m_stateOwner = nullptr;
    CV3 m_drawOrg;
    CMdlPos* m_mdlPos = nullptr;
    int m_viewKind = VIEW_PLAN;
    CV3 m_origin;
    double m_nearFld = 5.0;
    double m_farFld = 1500.0;
    CCtrlCat* m_props = nullptr;
    CAoi m_aoi;
    CDspLight m_light0, m_light1;
    int m_eyeResolved = 0;
    uint32_t m_mdlFlt = 0xFFFFFFFF;
    int m_mdlIns = 0;
    HGLRC m_hRC = nullptr;
    int m_imgInd = 1;
    std::string m_imgName;
    CESlider* m_slider1 = nullptr;
    CESlider* m_slider2 = nullptr;

    // ---- statics ----
    static HGLRC s_sharedRC;
    static CDspGrp* s_pDspGrp;
    static CDspGrpLink s_grpLink;
    static CDsp* s_pCurDsp;
    static int s_lstReady;
    static uint32_t s_sphere, s_cylinder, s_cone, s_rock, s_marker, s_cube, s_disk, s_axis;
    static uint32_t s_gridFont;
    static uint32_t s_bckgnd;
    static uint32_t s_grdCol;
    static uint32_t s_fontCol;
    static double s_fontSize;
    static double s_lightA, s_lightI;
    static CV3 s_lightV;
    static std::string s_dspClass;
    // Where the mouse points in the world, drawn by every display but the one under the mouse.
    static CV3 s_cursor;

    // ---- mouse states ----
    enum State {
        ST_NONE,
        ST_ROTATE,
        ST_ROTATE_TILT,
        ST_CENTRE,
        ST_CENTRE_X,
        ST_CENTRE_Y,
        ST_PAN,
        ST_PAN_X,
        ST_PAN_Y,
        ST_ZOOM,
        ST_ZOOM_X,
        ST_ZOOM_Y,
        ST_ZOOM_RECT_START,
        ST_ZOOM_RECT,
        ST_MEASURE_START,
        ST_MEASURE,
        ST_INSERT,
        ST_DELETE,
        ST_SELECT,
        ST_MOVE_POINT,
        ST_MOVE_OBJECT,
        ST_ROTATE_OBJECT,
        ST_GET_INFO,
        ST_EDIT_START,
        ST_DRAG_EDIT,
        ST_COUNT
    };
    static constexpr int CMD_STATE_FIRST = 1124;
    static constexpr int CMD_STATE_LAST = 1174;
    static CDspState s_states[ST_COUNT];
    // The cursor readouts and hit windows of every display, told on every mouse move.
    static CList_Ptr<CECtrl> s_curData;

    void SetState(int state, CMdl* owner);
    void ReturnState();
    void SetDefaultState(int state);
    void OnStateCmd(int id);
    void UpdateCursor();
    void AddHit(CMdl* mdl, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void SetCurrent(CPoint pt, const CV3& implicit, const CV3& other);
    void MouseDown(CPoint pt, const CV3& implicit, const CV3& other);
    void DspHitInf(CEWnd* wnd, CDC* dc, CRect& rc);
    void SetupCtrls() override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnSize(uint32_t type, int cx, int cy) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    // Renders the view at w x h into the display's framebuffer object and leaves it bound with the
    // context current; false when that cannot be done.
    bool RenderOffscreen(int w, int h);
    void DrawScene();
    void FinishOffscreen();
    uint32_t PosFlags();
    int AllowUserFor(uint32_t sync, uint32_t allow);

    // m_hRC's holders: copies of the display share its context, and the last of them deletes it.
    std::shared_ptr<HGLRC__> m_rcHold;
    std::shared_ptr<Gui::GLFramebuffer> m_fb;
    // The mouse handlers' common start and end: the view set up for picking, and released again.
    bool MousePrologue(CPoint p, CV3& implicit, CV3& other);
    void MouseEpilogue();
    void ModelsReceive();
    // This display's own readouts on s_curData, taken off again when the display goes.
    CList_Ptr<CECtrl> m_ownCurData;
};
