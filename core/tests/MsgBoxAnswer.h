// Answering a modal message box from a test: the button of an id clicked as soon as a box shows.
#pragma once

#include "core/report/MsgBox.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

namespace TestGui {

// Clicks the button of that id of the next modal box, re-posting itself until one shows; each answer
// is counted in answered when one is given.
inline void AnswerWhenShown(int id, int* answered = nullptr)
{
    Gui::PostToMain([id, answered] {
        CEMsgBoxModal* box = CEMsgBoxModal::s_current;
        if (!box) {
            AnswerWhenShown(id, answered);
            return;
        }
        if (answered)
            ++*answered;
        CEMsgBtn* btn = box->m_btn1.GetDlgCtrlID() == uint32_t(id) ? &box->m_btn1 : &box->m_btn2;
        EXPECT_TRUE(btn->IsWindowVisible());
        Gui::Synth::Click(btn, CPoint(50, 17));
    });
}

} // namespace TestGui
