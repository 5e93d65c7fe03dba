// A display for the OpenGL tests: a fixed 20 m square orthographic view, m_depth deep either side, with the scene and mouse values left to the test.
#pragma once

#include "core/display/Dsp.h"

#include <GL/gl.h>
#include <string>

struct TestDsp : CDsp {
    explicit TestDsp(const std::string& name) { m_name = name; }
    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-m_half, m_half, -m_half, m_half, -m_depth, m_depth);
        glMatrixMode(GL_MODELVIEW);
    }
    void SetEye() override { glLoadIdentity(); }
    void RenderScene() override {}
    void GetMouseValues(CPoint, CV3& a, CV3& b) override { a = b = CV3(0, 0, ORU_NO_DATA); }
    void Open(int x = 40, int size = 160)
    {
        CreateEx(0, s_dspClass.c_str(), m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE, CRect(x, 40, x + size, 40 + size),
                 nullptr, 0);
    }
    double m_half = 10;
    double m_depth = 10;
};
