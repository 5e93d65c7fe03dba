// The spell of a checked condition: raised on the edge in, cleared on the edge out, silent between.
#include "core/base/Spell.h"

#include <gtest/gtest.h>

TEST(Spell, OnlyTheEdgesOfASpellAreNews)
{
    struct Step {
        bool holds; // what this check finds
        bool news;  // Start() or End() says an edge
        bool onAfter;
    };
    // Two spells with a repeat inside each and a repeated clear between them.
    const Step steps[] = {
        {false, false, false}, // nothing raised yet: nothing to clear
        {true, true, true},    {true, false, true},   {true, false, true},
        {false, true, false},  {false, false, false}, {true, true, true}, // a new spell is news again
        {false, true, false},
    };
    CSpell spell;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(s.holds ? spell.Start() : spell.End(), s.news);
        EXPECT_EQ(spell.On(), s.onAfter);
    }
}

TEST(Spell, NothingReceivedOnlyBeforeTheFirstTime)
{
    EXPECT_TRUE(NothingReceived(0.0));
    EXPECT_FALSE(NothingReceived(1e-6));
    EXPECT_FALSE(NothingReceived(1.8e9));
}
