// Tests of the owning and non-owning lists and the owning pointer array.
#include "core/base/OruList.h"
#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts every construction and destruction, so ownership mistakes show as a wrong balance.
struct Tracked {
    // Static, so the counts run over all instances and carry on from test to test until Reset is
    // called.
    static inline int made = 0;
    static inline int gone = 0;
    static void Reset() { made = gone = 0; }

    Tracked() { ++made; }
    explicit Tracked(std::string n) : name(std::move(n)) { ++made; }
    Tracked(const Tracked& o) : name(o.name) { ++made; }
    // Counts nothing, so assigning onto an existing element leaves both counters alone. The
    // assignment test relies on this to tell reuse from delete and make.
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { ++gone; }

    std::string name;
};

// Joins the names from head to tail. GetNext returns the element at pos and moves pos on, leaving
// null after the last, so the loop needs no step of its own.
template <class L> std::string Names(const L& l)
{
    std::string s;
    for (COruPtr* pos = l.GetHeadPos(); pos;)
        s += l.GetNext(pos)->name;
    return s;
}

// Follows the links from the tail. Comparing it with the reversed forward text shows a damaged
// backward link that a forward walk would miss.
template <class L> std::string NamesBackwards(const L& l)
{
    std::string s;
    for (COruPtr* pos = l.GetTailPos(); pos;)
        s += l.GetPrev(pos)->name;
    return s;
}

// Fills a managed list with one element per letter.
void Fill(CList_Mgd<Tracked>& l, const std::string& letters)
{
    // The list owns each new element and deletes it, so nothing is freed here.
    for (char c : letters)
        l.AddTail(new Tracked(std::string(1, c)));
}

class ListTest : public ::testing::Test {
protected:
    // Starts each test from zero, which lets tests compare gone with absolute numbers.
    void SetUp() override { Tracked::Reset(); }
    // Every element made during a test must be gone once the lists are.
    void TearDown() override { EXPECT_EQ(Tracked::made, Tracked::gone); }
};

TEST_F(ListTest, EmptyListsAnswerNullAndZero)
{
    CList_Mgd<Tracked> m;
    CList_Ptr<Tracked> p;
    EXPECT_EQ(m.GetHead(), nullptr);
    EXPECT_EQ(m.GetTail(), nullptr);
    EXPECT_EQ(m.GetHeadPos(), nullptr);
    EXPECT_EQ(m.GetTailPos(), nullptr);
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.FindIndex(0), nullptr);
    m.RemoveHead();
    m.RemoveTail();
    m.RemoveAll();
    m.RemoveBefore(nullptr);
    m.RemoveAfter(nullptr);
    m.ShiftToHead(nullptr); // harmless on an empty list, even with no position
    m.ShiftToTail(nullptr);
    // Removal from a pointer list hands the element back to the caller, or null when there is
    // none.
    EXPECT_EQ(p.RemoveHead(), nullptr);
    EXPECT_EQ(p.RemoveTail(), nullptr);
    EXPECT_EQ(p.GetCount(), 0);

    // A null position gives a null element and stays null in both directions.
    COruPtr* pos = nullptr;
    EXPECT_EQ(m.GetNext(pos), nullptr);
    EXPECT_EQ(m.GetPrev(pos), nullptr);
    EXPECT_EQ(pos, nullptr);
}

TEST_F(ListTest, WalkIndexAndFind)
{
    CList_Mgd<Tracked> m;
    Fill(m, "ABCD");
    EXPECT_EQ(Names(m), "ABCD");
    EXPECT_EQ(NamesBackwards(m), "DCBA");
    EXPECT_EQ(m.GetCount(), 4);

    // GetNext on the tail returns its element and leaves no position.
    COruPtr* pos = m.GetTailPos();
    EXPECT_EQ(m.GetNext(pos)->name, "D");
    EXPECT_EQ(pos, nullptr);

    // Valid indexes run from 0 to count - 1, so with four elements both -1 and 4 give null.
    EXPECT_EQ(m.FindIndex(-1), nullptr);
    EXPECT_EQ(m.FindIndex(4), nullptr);
    COruPtr* c = m.FindIndex(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m.GetAt(c)->name, "C");
    // GetIndex takes either a position or an element; both forms give 2 for C.
    EXPECT_EQ(m.GetIndex(c), 2);
    EXPECT_EQ(m.GetIndex(m.GetAt(c)), 2);

    // Neither object is in the list, so the search must run to its end and report -1 or null
    // instead of failing.
    Tracked stranger;
    COruPtr foreignNode;
    EXPECT_EQ(m.GetIndex(&stranger), -1);
    EXPECT_EQ(m.GetIndex(&foreignNode), -1);
    EXPECT_EQ(m.Find(&stranger), nullptr);

    // A search starting at the node that holds the element finds that node; past it, none.
    EXPECT_EQ(m.Find(m.GetAt(c), c), c);
    EXPECT_EQ(m.Find(m.GetAt(c), c->next), nullptr);
    EXPECT_EQ(m.Find(m.GetAt(c)), c);
}

TEST_F(ListTest, InsertAtEndsAndWithoutPosition)
{
    struct Case {
        const char* what;
        int where; // 0 null, 1 head, 2 tail, 3 second node
        bool after;
        const char* expect;
    };
    const Case cases[] = {
        {"after null appends", 0, true, "ABCX"},    {"after tail appends", 2, true, "ABCX"},
        {"after second", 3, true, "ABXC"},          {"before null prepends", 0, false, "XABC"},
        {"before head prepends", 1, false, "XABC"}, {"before second", 3, false, "AXBC"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CList_Mgd<Tracked> m;
        Fill(m, "ABC");
        CList_Ptr<Tracked> p;
        // p gets nodes of its own that point to the elements of m, so each list needs its own
        // positions.
        m.FillPtrList(p);
        // Indexed by Case::where. The positions are taken before X goes in, while both lists still
        // hold A B C.
        COruPtr* mp[] = {nullptr, m.GetHeadPos(), m.GetTailPos(), m.FindIndex(1)};
        COruPtr* pp[] = {nullptr, p.GetHeadPos(), p.GetTailPos(), p.FindIndex(1)};

        // One element goes into both lists: m owns and deletes it, p merely points to it.
        Tracked* x = new Tracked("X");
        COruPtr* got = k.after ? m.InsertAfter(mp[k.where], x) : m.InsertBefore(mp[k.where], x);
        EXPECT_EQ(m.GetAt(got), x);
        EXPECT_EQ(Names(m), k.expect);
        const std::string fwd(k.expect);
        EXPECT_EQ(NamesBackwards(m), std::string(fwd.rbegin(), fwd.rend()));

        got = k.after ? p.InsertAfter(pp[k.where], x) : p.InsertBefore(pp[k.where], x);
        EXPECT_EQ(p.GetAt(got), x);
        EXPECT_EQ(Names(p), k.expect);
    }
}

TEST_F(ListTest, ManagedRemovalDeletesElementsExactlyOnce)
{
    CList_Mgd<Tracked> m;
    Fill(m, "ABCD");
    m.RemoveBefore(m.GetHeadPos()); // at the head: the tail goes
    EXPECT_EQ(Names(m), "ABC");
    m.RemoveAfter(m.GetTailPos()); // at the tail: the head goes
    EXPECT_EQ(Names(m), "BC");
    // The list is B C and the position is at C, so B goes.
    m.RemoveBefore(m.GetTailPos());
    EXPECT_EQ(Names(m), "C");
    m.Remove(m.GetHead());
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetTailPos(), nullptr);
    // A, B, C and D each left by a different call, and each call deleted exactly one element.
    EXPECT_EQ(Tracked::gone, 4);

    // On one element both neighbours' removals take that element.
    Fill(m, "Z");
    m.RemoveBefore(m.GetHeadPos());
    EXPECT_TRUE(m.IsEmpty());
    Fill(m, "Z");
    m.RemoveAfter(m.GetHeadPos());
    EXPECT_TRUE(m.IsEmpty());

    Fill(m, "ABC");
    // Grow is relative and SetSize absolute. Grow(0) changes nothing, and Grow(-5) on three
    // elements stops at empty. Growth adds default-made elements, which the balance check in
    // TearDown counts too.
    m.Grow(0);
    EXPECT_EQ(m.GetCount(), 3);
    m.Grow(-5);
    EXPECT_TRUE(m.IsEmpty());
    m.Grow(2);
    EXPECT_EQ(m.GetCount(), 2);
    m.SetSize(4);
    EXPECT_EQ(m.GetCount(), 4);
    m.SetSize(1);
    EXPECT_EQ(m.GetCount(), 1);
    m.SetSize(0);
    EXPECT_TRUE(m.IsEmpty());
}

TEST_F(ListTest, PointerListNeverTouchesElements)
{
    CList_Mgd<Tracked> owner;
    Fill(owner, "ABC");
    CList_Ptr<Tracked> p;
    owner.FillPtrList(p);
    // p gives up its pointer to A while owner keeps A as its head, so the two still compare equal.
    EXPECT_EQ(p.RemoveHead(), owner.GetHead());
    EXPECT_EQ(p.RemoveTail(), owner.GetTail());
    p.Remove(owner.GetHead()); // not in p any more: nothing happens
    EXPECT_EQ(Names(p), "B");
    p.RemoveAll();
    EXPECT_TRUE(p.IsEmpty());
    // Two elements were taken out of p and the rest cleared, yet nothing was deleted.
    EXPECT_EQ(Tracked::gone, 0);
    EXPECT_EQ(Names(owner), "ABC");

    // SetAt leaves the old element with the caller in both lists.
    Tracked* a = owner.GetHead();
    Tracked* y = new Tracked("Y");
    owner.SetAt(owner.GetHeadPos(), y);
    EXPECT_EQ(Names(owner), "YBC");
    EXPECT_EQ(Tracked::gone, 0);
    // The test owns A now. Without this, four elements are made and three deleted, and TearDown
    // fails.
    delete a;
}

// Up means towards the tail and down towards the head: C moved up in A B C D gives A B D C, moved
// down A C B D. ShiftToHead exchanges two elements, giving C B A D, where moving the node would
// give C A B D. Shifts past an end change nothing.
TEST_F(ListTest, ShiftsAndMoves)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Cases that work
        // on an end of the list ignore the position passed in.
        void (*op)(CList_Mgd<Tracked>&, COruPtr*);
        const char* expect;
    };
    // All on A B C D with the position at C.
    const Case cases[] = {
        {"ShiftToHead exchanges with the head", [](CList_Mgd<Tracked>& l, COruPtr* c) { l.ShiftToHead(c); }, "CBAD"},
        {"ShiftToTail moves the node", [](CList_Mgd<Tracked>& l, COruPtr* c) { l.ShiftToTail(c); }, "ABDC"},
        {"ShiftUp", [](CList_Mgd<Tracked>& l, COruPtr* c) { l.ShiftUp(c); }, "ABDC"},
        {"ShiftDn", [](CList_Mgd<Tracked>& l, COruPtr* c) { l.ShiftDn(c); }, "ACBD"},
        {"Swap with the head", [](CList_Mgd<Tracked>& l, COruPtr* c) { l.Swap(c, l.GetHeadPos()); }, "CBAD"},
        {"ShiftUp at the tail", [](CList_Mgd<Tracked>& l, COruPtr*) { l.ShiftUp(l.GetTailPos()); }, "ABCD"},
        {"ShiftDn at the head", [](CList_Mgd<Tracked>& l, COruPtr*) { l.ShiftDn(l.GetHeadPos()); }, "ABCD"},
        {"ShiftToTail at the tail", [](CList_Mgd<Tracked>& l, COruPtr*) { l.ShiftToTail(l.GetTailPos()); }, "ABCD"},
        {"ShiftToTail of the head", [](CList_Mgd<Tracked>& l, COruPtr*) { l.ShiftToTail(l.GetHeadPos()); }, "BCDA"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CList_Mgd<Tracked> m;
        Fill(m, "ABCD");
        k.op(m, m.FindIndex(2));
        EXPECT_EQ(Names(m), k.expect);
        std::string back(k.expect);
        EXPECT_EQ(NamesBackwards(m), std::string(back.rbegin(), back.rend()));
    }

    CList_Mgd<Tracked> owner;
    Fill(owner, "ABC");
    CList_Ptr<Tracked> p;
    owner.FillPtrList(p);
    // At the end it moves towards, a node stays put and its own position comes back.
    EXPECT_EQ(p.MoveUp(p.GetTailPos()), p.GetTailPos());
    EXPECT_EQ(p.MoveDown(p.GetHeadPos()), p.GetHeadPos());
    EXPECT_EQ(p.MoveUp(nullptr), nullptr);
    EXPECT_EQ(Names(p), "ABC");
    // The returned position is the one that holds the moved element, so a caller making several
    // moves should carry on from it.
    COruPtr* moved = p.MoveUp(p.GetHeadPos());
    EXPECT_EQ(Names(p), "BAC");
    EXPECT_EQ(p.GetAt(moved)->name, "A");
    // The tail of B A C moves one place towards the head.
    moved = p.MoveDown(p.GetTailPos());
    EXPECT_EQ(Names(p), "BCA");
    EXPECT_EQ(p.GetAt(moved)->name, "C");
}

TEST_F(ListTest, ManagedAssignmentReusesAndDeletesOnce)
{
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        // Assignment copies onto existing elements first, then makes or deletes the difference:
        // two onto five reuses two and deletes three, five onto two reuses two and makes three.
        int madeByAssign;
        int goneByAssign;
    };
    const Case cases[] = {
        {"two onto five", "PQ", "ABCDE", 0, 3},
        {"five onto two", "PQRST", "AB", 3, 0},
        {"onto empty", "PQ", "", 2, 0},
        {"empty onto three", "", "ABC", 0, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CList_Mgd<Tracked> src, dst;
        Fill(src, k.from);
        Fill(dst, k.to);
        // Remembered before the assignment, to show afterwards that both the node and the element
        // at the head were reused.
        COruPtr* firstPos = dst.GetHeadPos();
        Tracked* first = dst.GetHead();
        // Filling the lists has already raised the counters, so the assignment is measured as a
        // difference.
        int made = Tracked::made, gone = Tracked::gone;
        dst = src;
        EXPECT_EQ(Tracked::made - made, k.madeByAssign);
        EXPECT_EQ(Tracked::gone - gone, k.goneByAssign);
        EXPECT_EQ(Names(dst), k.from);
        // With either list empty there is no reused head to compare.
        if (first && src.GetHead()) {
            EXPECT_EQ(dst.GetHeadPos(), firstPos); // positions stay valid up to the new length
            EXPECT_EQ(dst.GetHead(), first);
        }
        if (src.GetHead()) {
            // Both lists delete their elements, so a shared one would be deleted twice.
            EXPECT_NE(dst.GetHead(), src.GetHead());
        }
    }

    // From a pointer list the elements are copied, not adopted.
    CList_Mgd<Tracked> owner, copy;
    Fill(owner, "XY");
    CList_Ptr<Tracked> p;
    owner.FillPtrList(p);
    copy = p;
    EXPECT_EQ(Names(copy), "XY");
    EXPECT_NE(copy.GetHead(), owner.GetHead());

    // Self-assignment keeps everything.
    CList_Mgd<Tracked>& alias = copy;
    // The reference makes this a self-assignment that compilers don't warn about. Clearing the
    // target before reading the source would lose both elements.
    copy = alias;
    EXPECT_EQ(Names(copy), "XY");
}

TEST_F(ListTest, CopiesNeverShareNodes)
{
    CList_Mgd<Tracked> owner;
    Fill(owner, "ABC");
    // Copying an owning list copies the elements as well as the nodes, so each list can delete its
    // own.
    CList_Mgd<Tracked> twin(owner);
    EXPECT_EQ(Names(twin), "ABC");
    EXPECT_NE(twin.GetHeadPos(), owner.GetHeadPos());
    EXPECT_NE(twin.GetHead(), owner.GetHead());

    CList_Ptr<Tracked> p;
    owner.FillPtrList(p);
    CList_Ptr<Tracked> q(p);
    EXPECT_NE(q.GetHeadPos(), p.GetHeadPos());
    EXPECT_EQ(q.GetHead(), p.GetHead()); // pointers shared, nodes not
    // Emptying q frees its own nodes, and p still walks all three of its own.
    q.RemoveAll();
    EXPECT_EQ(Names(p), "ABC");

    // Assignment shares the elements; a pointer list assigned to itself keeps them.
    q = p;
    EXPECT_EQ(Names(q), "ABC");
    CList_Ptr<Tracked>& alias = q;
    q = alias;
    EXPECT_EQ(Names(q), "ABC");
}

// The array: exact sizes, ownership and the archive form.
struct Elem {
    // The array tests don't use the ListTest fixture, so the test that reads these counters resets
    // them itself.
    static inline int made = 0;
    static inline int gone = 0;
    Elem() { ++made; }
    Elem(const Elem& o) : v(o.v) { ++made; }
    Elem& operator=(const Elem&) = default;
    ~Elem() { ++gone; }
    int v = 0;
};

// An element type with its own Serialize, which the array calls for each element after the count.
// One element takes four bytes.
struct SelfSerial {
    int32_t v = 0;
    void Serialize(CArchive& ar)
    {
        if (ar.IsStoring())
            ar << v;
        else
            ar >> v;
    }
};

TEST(DSArrayTest, SizesIndexesAndOwnership)
{
    Elem::made = Elem::gone = 0;
    {
        CDSArray<Elem> a;
        a.SetSize(0);
        // Size zero means no storage at all, not an empty block.
        EXPECT_EQ(a.items, nullptr);
        EXPECT_EQ(a.GetIndex(nullptr), -1);

        Elem* e = new Elem;
        a.Append(e);
        // Keeps the appended element at 0 and fills the other three places with default-made ones.
        a.SetSize(4);
        EXPECT_EQ(a.GetSize(), 4u);
        EXPECT_EQ(a.GetHead(), e);
        EXPECT_EQ(a.GetIndex(e), 0);
        EXPECT_EQ(a.ValidIndex(-1), 0);
        EXPECT_EQ(a.ValidIndex(4), 0);
        EXPECT_NE(a.ValidIndex(3), 0);
        // Exchanges the pointers, not the contents, so e itself is now at index 3.
        a.Swap(0, 3);
        EXPECT_EQ(a.GetTail(), e);
        EXPECT_EQ(a[3], e);

        a.SetSize(2); // the moved element sat at 3: it goes
        // The elements at 2 and 3 were deleted. The second of them was e, which must not be used
        // from here on.
        EXPECT_EQ(Elem::gone, 2);
        a.Grow(1);
        EXPECT_EQ(a.GetSize(), 3u);

        a[0]->v = 7;
        CDSArray<Elem> b(a);
        EXPECT_EQ(b.GetSize(), 3u);
        EXPECT_EQ(b[0]->v, 7);
        // The copy has elements of its own, since both arrays delete theirs.
        EXPECT_NE(b[0], a[0]);
        CDSArray<Elem>& alias = a;
        a = alias;
        EXPECT_EQ(a[0]->v, 7);
    }
    // Checked after the inner block, when both arrays have been destroyed.
    EXPECT_EQ(Elem::made, Elem::gone);
}

TEST(DSArrayTest, SerializeCountAndSelfSerializingElements)
{
    // Count only, for elements without an archive form.
    CDSArray<Elem> empty, three;
    // Not empty, so that loading a count of zero has something to remove.
    three.SetSize(3);
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        empty.Serialize(ar);
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    {
        CArchive ar(bytes, CArchive::load);
        three.Serialize(ar);
    }
    EXPECT_EQ(three.GetSize(), 0u);
    EXPECT_EQ(three.items, nullptr);

    CDSArray<SelfSerial> src;
    src.SetSize(3);
    for (unsigned i = 0; i < 3; ++i)
        src[i]->v = int32_t(10 + i);
    // Drops the four bytes of the first part, so the size check below counts this array's output
    // alone.
    bytes.clear();
    {
        CArchive ar(bytes, CArchive::store);
        src.Serialize(ar);
    }
    // Four bytes of count and three elements of four bytes: 4 + 3 * 4 = 16.
    EXPECT_EQ(bytes.size(), 16u);
    CDSArray<SelfSerial> dst;
    // Larger than the stored array, so loading has to shrink it from 5 to 3.
    dst.SetSize(5);
    {
        CArchive ar(bytes, CArchive::load);
        dst.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    ASSERT_EQ(dst.GetSize(), 3u);
    EXPECT_EQ(dst[2]->v, 12);

    // A damaged count claiming four billion elements makes only what the data holds.
    std::vector<uint8_t> lying = {0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 2, 0, 0, 0};
    CDSArray<SelfSerial> got;
    {
        CArchive ar(lying, CArchive::load);
        // After the count, the eight bytes left hold the elements 1 and 2. Reading a third runs
        // out of data, which marks the archive as failed but keeps the two already read.
        got.Serialize(ar);
        EXPECT_TRUE(ar.Failed());
    }
    ASSERT_EQ(got.GetSize(), 2u);
    EXPECT_EQ(got[1]->v, 2);
}

} // namespace
