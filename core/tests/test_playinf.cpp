// Tests of the replay and recording status records: defaults, copies, self-assignment and status names.
#include "core/base/PlayInf.h"

#include <gtest/gtest.h>

TEST(PlayInf, DefaultsAndCopy)
{
    CPlayInf p;
    EXPECT_EQ(p.m_play, 0);
    EXPECT_EQ(p.m_file, "No File");
    EXPECT_EQ(p.m_snsrPos.Get(), 0);
    EXPECT_EQ(p.m_dataPos.Get(), 0);
    EXPECT_EQ(p.m_count.Get(), 0.0);
    EXPECT_EQ(p.m_speed.Get(), 100);

    p.m_file = "a.log";
    p.m_dataPos = 7;
    p.m_count = 12.5;
    CPlayInf q(p);
    EXPECT_EQ(q.m_file, "a.log");
    EXPECT_EQ(q.m_dataPos.Get(), 7);
    EXPECT_EQ(q.m_count.Get(), 12.5);
}

TEST(PlayInf, SelfAssignmentWhileHeldDoesNotBlock)
{
    CPlayInf p;
    p.m_speed = 50;
    // The caller may itself hold a guarded value (a bound control does) while assigning.
    CMutexLock held(p.m_speed);
    CPlayInf& same = p;
    p = same;
    EXPECT_EQ(p.m_speed.Get(), 50);
}

TEST(LogInf, DefaultsAndStatusNames)
{
    CLogInf l;
    EXPECT_EQ(l.m_file, "No Record");
    EXPECT_EQ(CLogInf::s_status[l.m_mainStatus], "Off");
    EXPECT_EQ(CLogInf::s_status[l.m_auxStatus], "Off");
    EXPECT_EQ(CLogInf::s_status[5], "Closing");
}
