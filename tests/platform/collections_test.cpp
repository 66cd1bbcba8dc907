// Tests of CList (element stability, iteration, node reuse), CArray and CStringArray.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/afx.h"

namespace {

// An element that counts live instances, so that a test can prove every element it put in was
// destroyed exactly once. Copies made while throwOnCopy is set throw.
struct Tracked {
    // Both constructors add one and the destructor takes one away, so this is the number of
    // Tracked objects alive at the moment, temporaries and local copies included.
    static int live;
    static bool throwOnCopy;
    int value;
    explicit Tracked(int v = 0) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value)
    {
        // The throw comes before the count goes up. An object whose constructor throws never gets
        // its destructor run, so counting first would leave live one too high after each refused
        // copy.
        if (throwOnCopy)
            throw std::runtime_error("copy refused");
        ++live;
    }
    // Assignment neither creates nor destroys an object, so live stays as it is, and throwOnCopy
    // has no effect here.
    Tracked& operator=(const Tracked& o)
    {
        value = o.value;
        return *this;
    }
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return value == o.value; }
};
int Tracked::live = 0;
bool Tracked::throwOnCopy = false;

class TrackedTest : public ::testing::Test {
protected:
    // The two statics outlive a test, so a test that failed half way could otherwise pass a wrong
    // count or a set throwOnCopy on to the next one.
    void SetUp() override
    {
        Tracked::live = 0;
        Tracked::throwOnCopy = false;
    }
    // Runs after the test body has returned, when its local lists are already gone. A count above
    // zero means a leak, one below zero a double destruction.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "elements leaked or destroyed twice"; }
};

// GetNext returns the element at pos and then moves pos on, to null after the tail, which ends the
// loop. An empty list starts at null and gives an empty vector.
template <class L>
std::vector<int> Forward(const L& list)
{
    std::vector<int> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(list.GetNext(pos));
    return out;
}

// Walks from the tail by the backward links. Tests compare it with Forward because a node linked
// wrongly in one direction only would show up in just one of the two.
template <class L>
std::vector<int> Backward(const L& list)
{
    std::vector<int> out;
    for (POSITION pos = list.GetTailPosition(); pos;)
        out.push_back(list.GetPrev(pos));
    return out;
}

TEST(CListTest, AddIterateAndRemove)
{
    CList<int, int> list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(2);
    list.AddTail(3);
    list.AddHead(1);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.GetHead(), 1);
    EXPECT_EQ(list.GetTail(), 3);
    // GetHead gives a reference into the list, so this overwrites the stored 1 and RemoveHead then
    // returns 10.
    list.GetHead() = 10;
    EXPECT_EQ(list.RemoveHead(), 10);
    EXPECT_EQ(list.RemoveTail(), 3);
    EXPECT_EQ(Forward(list), (std::vector<int>{2}));
    EXPECT_EQ(list.RemoveTail(), 2);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetTailPosition(), nullptr);
}

TEST(CListTest, InsertRemoveAtAndSetAt)
{
    CList<int, int> list;
    // p2 and p4 stay valid while other nodes are put around them, and all the inserts by position
    // below depend on that.
    POSITION p2 = list.AddTail(2);
    POSITION p4 = list.InsertAfter(p2, 4);
    // The list grows from 2, 4 to 2, 3, 4, then 1, 2, 3, 4, then 1, 2, 3, 4, 5, before the two
    // null positions add 0 and 6 at the ends.
    list.InsertBefore(p4, 3);
    list.InsertBefore(p2, 1);
    list.InsertAfter(p4, 5);
    list.InsertBefore(nullptr, 0);   // null: at the front
    list.InsertAfter(nullptr, 6);    // null: at the back
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Backward(list), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));

    // Takes 4 out of the middle. From here p4 names no element and must not be used, while p2
    // still names the 2.
    list.RemoveAt(p4);
    list.SetAt(p2, 20);
    EXPECT_EQ(list.GetAt(p2), 20);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 1, 20, 3, 5, 6}));
    // Removing an end node by position must also move the list's head or tail: 0 and 6 go, so 1
    // and 5 become the ends.
    list.RemoveAt(list.GetHeadPosition());
    list.RemoveAt(list.GetTailPosition());
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 20, 3, 5}));
    EXPECT_EQ(Backward(list), (std::vector<int>{5, 3, 20, 1}));
    EXPECT_EQ(list.GetHead(), 1);
    EXPECT_EQ(list.GetTail(), 5);
}

TEST(CListTest, FindAndFindIndex)
{
    CList<int, int> list;
    for (int v : {7, 8, 7, 9})
        list.AddTail(v);
    POSITION first = list.Find(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, list.GetHeadPosition());
    // The search starts after the given position, so it passes over the 7 at index 0 and finds the
    // one at index 2. From there only 9 is left, and the next search gives null.
    POSITION second = list.Find(7, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, list.FindIndex(2));
    EXPECT_EQ(list.Find(7, second), nullptr);
    EXPECT_EQ(list.Find(42), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(3)), 9);
    // Four elements have the indices 0 to 3. An index outside them gives a null position, not an
    // exception.
    EXPECT_EQ(list.FindIndex(4), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(CListTest, MisuseThrowsInsteadOfCorrupting)
{
    CList<int, int> list;
    EXPECT_THROW(list.RemoveHead(), std::logic_error);
    EXPECT_THROW(list.RemoveTail(), std::logic_error);
    EXPECT_THROW(list.GetHead(), std::logic_error);
    EXPECT_THROW(list.GetTail(), std::logic_error);
    EXPECT_THROW(list.GetAt(nullptr), std::logic_error);
    EXPECT_THROW(list.RemoveAt(nullptr), std::logic_error);
    // GetNext changes its argument, so the null has to be passed in a variable.
    POSITION pos = nullptr;
    EXPECT_THROW(list.GetNext(pos), std::logic_error);
    EXPECT_TRUE(list.IsEmpty());
}

// Elements keep their address through heavy insertion and removal around them; the list's order
// always matches a std::list model.
TEST(CListTest, ElementsNeverMoveWhileInTheList)
{
    // Two entries are equal when their ids match, whatever the payload holds. Ids come from nextId
    // and are not used twice.
    struct Entry {
        int id;
        double payload[3];
        bool operator==(const Entry& o) const { return id == o.id; }
    };
    // The argument is the number of nodes per block, so the first 2000 elements alone need 286
    // blocks. An element that moved when a block was added would fail the address checks at the
    // end.
    CList<Entry, const Entry&> list(7);
    std::list<int> model;
    // One record for each element now in the list, with the address and position it had when it
    // went in. A record is dropped together with its element.
    struct Kept {
        int id;
        const Entry* address;
        POSITION pos;
    };
    std::vector<Kept> kept;
    // With a fixed seed the standard generator gives the same sequence on every run, so a failure
    // can be repeated.
    std::mt19937 rng(12345);
    int nextId = 0;

    auto add = [&](bool front) {
        Entry e{nextId, {nextId * 1.0, nextId * 2.0, nextId * 3.0}};
        POSITION pos = front ? list.AddHead(e) : list.AddTail(e);
        if (front)
            model.push_front(nextId);
        else
            model.push_back(nextId);
        // GetAt returns a reference to the stored element, so this is the address inside the list
        // and not that of the local e, which ends with the call.
        kept.push_back({nextId, &list.GetAt(pos), pos});
        ++nextId;
    };
    // Every third element goes to the front: 0, 3, 6 and so on, 667 in front and 1333 at the back.
    for (int i = 0; i < 2000; ++i)
        add(i % 3 == 0);

    for (int round = 0; round < 20000; ++round) {
        int action = static_cast<int>(rng() % 4);
        // Below ten records a round always adds, so kept is never empty and the remainders by its
        // size below never divide by zero. Actions 2 and 3 both remove, which balances the two
        // that add and keeps the size from steadily growing.
        if (action == 0 || kept.size() < 10) {
            add(rng() % 2 == 0);
        } else if (action == 1) {
            // Insert next to a kept element.
            Kept& k = kept[rng() % kept.size()];
            Entry e{nextId, {0, 0, 0}};
            bool after = rng() % 2 == 0;
            POSITION pos = after ? list.InsertAfter(k.pos, e) : list.InsertBefore(k.pos, e);
            // std::list inserts before the iterator it is given, so inserting after the element
            // needs the next one. The find succeeds because the model holds every id in kept.
            auto it = std::find(model.begin(), model.end(), k.id);
            model.insert(after ? std::next(it) : it, nextId);
            // k refers into kept, and this push_back may move the vector's storage, so k must not
            // be used after it.
            kept.push_back({nextId, &list.GetAt(pos), pos});
            ++nextId;
        } else {
            // Remove a random kept element.
            std::size_t index = rng() % kept.size();
            // The list and the model are changed first, because the next step overwrites the
            // record they read from.
            list.RemoveAt(kept[index].pos);
            model.remove(kept[index].id);
            // The last record fills the gap, so nothing has to be shifted. The order of kept means
            // nothing; the model holds the order.
            kept[index] = kept.back();
            kept.pop_back();
        }
    }

    ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
    for (const Kept& k : kept) {
        ASSERT_EQ(&list.GetAt(k.pos), k.address);
        ASSERT_EQ(k.address->id, k.id);  // the memory still holds the same element
    }
    std::vector<int> order;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        order.push_back(list.GetNext(pos).id);
    EXPECT_EQ(order, std::vector<int>(model.begin(), model.end()));
}

TEST(CListTest, RemovedNodesAreReused)
{
    CList<int, int> list(4);
    std::vector<const int*> addresses;
    // Eight elements in blocks of four fill two blocks and leave no spare node.
    for (int i = 0; i < 8; ++i)
        addresses.push_back(&list.GetAt(list.AddTail(i)));
    const int* freed = &list.GetAt(list.FindIndex(5));
    list.RemoveAt(list.FindIndex(5));
    const int* reused = &list.GetAt(list.AddHead(100));
    EXPECT_EQ(reused, freed);  // the free list gives the node back before a new block is taken

    // Every address ever handed out stays among the two blocks while elements come and go.
    for (int round = 0; round < 50; ++round) {
        // The count is 8 each time this runs, since every round removes one element and adds one.
        // The node just freed is the only spare one, so AddTail must take it.
        list.RemoveAt(list.FindIndex(round % list.GetCount()));
        const int* p = &list.GetAt(list.AddTail(round));
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), p), addresses.end());
    }
    EXPECT_EQ(list.GetCount(), 8);
}

TEST_F(TrackedTest, ListDestroysEveryElementExactlyOnce)
{
    {
        CList<Tracked, const Tracked&> list(3);
        // Each temporary is destroyed at the end of its statement, so only the ten copies in the
        // list still count.
        for (int i = 0; i < 10; ++i)
            list.AddTail(Tracked(i));
        EXPECT_EQ(Tracked::live, 10);
        list.RemoveAt(list.FindIndex(4));
        EXPECT_EQ(Tracked::live, 9);
        // The list drops to 8 elements and the returned object makes 9. It lives until the end of
        // the block, which is why 1 remains after RemoveAll.
        Tracked head = list.RemoveHead();
        EXPECT_EQ(head.value, 0);
        EXPECT_EQ(Tracked::live, 9);  // 8 in the list and the returned copy
        list.RemoveAll();
        EXPECT_EQ(Tracked::live, 1);
        EXPECT_TRUE(list.IsEmpty());
        list.AddTail(Tracked(99));  // usable again after RemoveAll
        list.AddTail(Tracked(98));
        EXPECT_EQ(list.GetCount(), 2);
        list.RemoveTail();
        list.RemoveTail();  // the last removal releases the blocks
        EXPECT_EQ(Tracked::live, 1);
        // One element is left in on purpose, so that the list's destructor has something to
        // destroy. TearDown then expects zero.
        list.AddTail(Tracked(1));
    }  // destructor
}

TEST_F(TrackedTest, ThrowingCopyLeavesTheListIntact)
{
    // Two elements fill a block of two, so the refused insertions below come when the list has no
    // spare node.
    CList<Tracked, const Tracked&> list(2);
    list.AddTail(Tracked(1));
    list.AddTail(Tracked(2));
    Tracked::throwOnCopy = true;
    // Tracked(3) is built from an int, which does not throw. The exception comes from copying it
    // into the list.
    EXPECT_THROW(list.AddTail(Tracked(3)), std::runtime_error);
    EXPECT_THROW(list.InsertAfter(list.GetHeadPosition(), Tracked(4)), std::runtime_error);
    Tracked::throwOnCopy = false;
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetHead().value, 1);
    EXPECT_EQ(list.GetTail().value, 2);
    POSITION pos = list.GetHeadPosition();
    // Walking on from the head gives 2 and then null, so no half-built node was left linked in.
    list.GetNext(pos);
    EXPECT_EQ(list.GetAt(pos).value, 2);
    list.GetNext(pos);
    EXPECT_EQ(pos, nullptr);
}

TEST(CListTest, HoldsPointersAndStrings)
{
    CList<CString, const CString&> names;
    names.AddTail(CString("b"));
    names.AddHead("a");  // converts
    EXPECT_NE(names.Find(CString("b")), nullptr);
    EXPECT_EQ(names.GetHead(), "a");

    int x = 0, y = 0;
    CList<void*, void*> ptrs;
    ptrs.AddTail(&x);
    ptrs.AddTail(&y);
    // Pointers are compared by address. Both ints are 0, so a comparison of what they point to
    // would stop at x.
    EXPECT_EQ(ptrs.GetAt(ptrs.Find(&y)), &y);
}

TEST(CArrayTest, AddInsertRemove)
{
    CArray<int, int> a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.Add(10), 0);
    EXPECT_EQ(a.Add(30), 1);
    // 10, 30 becomes 10, 20, 30, and the next call puts two copies of 5 in front, giving five
    // elements.
    a.InsertAt(1, 20);
    a.InsertAt(0, 5, 2);
    EXPECT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.GetUpperBound(), 4);
    EXPECT_EQ(std::vector<int>(a.GetData(), a.GetData() + a.GetSize()), (std::vector<int>{5, 5, 10, 20, 30}));
    // Leaves 10, 20, 30. The next call drops the 20 at index 1, so 30 moves down to index 1.
    a.RemoveAt(0, 2);
    a.RemoveAt(1);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a.GetAt(1), 30);
    a.SetAt(1, 31);
    a.ElementAt(0) = 11;
    a[1] += 1;
    EXPECT_EQ(a[0], 11);
    EXPECT_EQ(a[1], 32);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(CArrayTest, InsertBeyondTheEndGrows)
{
    CArray<int, int> a;
    a.Add(1);
    // Index 3 is past the single element, so slots 1 and 2 are filled with zeros and the two 9s
    // follow: 3 + 2 = 5 elements.
    a.InsertAt(3, 9, 2);
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 9);
    EXPECT_EQ(a[4], 9);
    a.InsertAt(0, 7, 0);  // nothing
    EXPECT_EQ(a.GetSize(), 5);
}

TEST(CArrayTest, SetSizeAndBounds)
{
    CArray<double, double> a;
    a.SetSize(3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[2], 0.0);
    a[2] = 2.5;
    a.SetSize(5, 16);
    EXPECT_EQ(a[2], 2.5);
    a.SetSize(1);
    EXPECT_EQ(a.GetSize(), 1);
    // After shrinking to 1 only index 0 is valid, even though larger indices were in use before.
    // The size check at the end shows that the refused calls changed nothing.
    EXPECT_THROW(a[1], std::out_of_range);
    EXPECT_THROW(a.GetAt(-1), std::out_of_range);
    EXPECT_THROW(a.SetAt(1, 0.0), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(0, 2), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(-1), std::out_of_range);
    EXPECT_THROW(a.InsertAt(-1, 1.0), std::out_of_range);
    EXPECT_THROW(a.SetSize(-1), std::out_of_range);
    EXPECT_EQ(a.GetSize(), 1);
}

TEST(CArrayTest, AddingItsOwnElementsSurvivesGrowth)
{
    CArray<CString, const CString&> a;
    a.Add(CString("first"));
    for (int i = 0; i < 100; ++i)
        a.Add(a[0]);  // the argument lives in the array being reallocated
    for (int i = 0; i < a.GetSize(); ++i)
        ASSERT_EQ(a[i], "first");
    // The value again lives in the array that is being shifted and grown. 101 elements and 50
    // copies make 151.
    a.InsertAt(1, a[0], 50);
    EXPECT_EQ(a.GetSize(), 151);
    EXPECT_EQ(a[150], "first");

    CArray<int, int> b;
    b.Add(1);
    b.Add(2);
    // Source and target are the same array, so the number to copy must be the size before the
    // call, 2. Reading the size while growing would never reach the end.
    b.Append(b);
    EXPECT_EQ(std::vector<int>(b.GetData(), b.GetData() + b.GetSize()), (std::vector<int>{1, 2, 1, 2}));
}

TEST(CArrayTest, CopyAndAppend)
{
    CArray<int, int> a, b;
    a.Add(1);
    a.Add(2);
    b.Add(9);
    // Append returns the index of the first element it added, here 1 because b already held one.
    EXPECT_EQ(b.Append(a), 1);
    EXPECT_EQ(b.GetSize(), 3);
    EXPECT_EQ(b[2], 2);
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 2);
    EXPECT_EQ(b[0], 1);
    CArray<int, int> c(a);  // copyable
    c[0] = 5;
    EXPECT_EQ(a[0], 1);
    c = b;
    EXPECT_EQ(c[0], 1);
}

TEST(CStringArrayTest, AddsStrings)
{
    CStringArray lines;
    EXPECT_EQ(lines.Add("one"), 0);
    EXPECT_EQ(lines.Add(CString("two")), 1);
    // A null pointer is stored as an entry of its own at index 2. The insertion at the front moves
    // it to index 3, where SetAt replaces it.
    EXPECT_EQ(lines.Add(static_cast<const char*>(nullptr)), 2);
    lines.InsertAt(0, "zero");
    lines.SetAt(3, "three");
    ASSERT_EQ(lines.GetSize(), 4);
    EXPECT_EQ(lines[0], "zero");
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[2], "two");
    EXPECT_EQ(lines[3], "three");
    CStringArray copy(lines);
    copy[0] = "changed";
    EXPECT_EQ(lines[0], "zero");
}

}  // namespace
