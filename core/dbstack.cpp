// The database manager stack with which a caller nests work in fresh host databases, and the
// splitting of an alignment suffix off a name. Neither reads or changes the drawing state.
//
// The caller owns the pool (every manager the push made and that is not yet destroyed, in the
// order made) and the stack (the managers pushed and not yet popped, the top last), both
// CList<CQdDataManager*, CQdDataManager*>. The pool owns the managers.
//
// A manager on a stack may also be destroyed by other means (the caller deletes it). The library
// then hears of it from the host (core/entry.cpp): it detaches the manager when it was attached,
// and marks it gone here, so that the next push or pop drops it from the two lists without
// touching or destroying it again. A gone manager's address names nothing to the lists from then
// on, even once a new object takes it, until a push makes a new manager there. (A caller keeping
// two pools, one of which still names a destroyed manager whose address a push for the other
// pool has reused, cannot be told apart from one naming the new manager.)
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/lasterror.h"
#include "core/state.h"
#include "core/textarg.h"

namespace {

typedef CList<CQdDataManager*, CQdDataManager*> MgrList;
typedef std::unordered_set<const CQdDataManager*> MgrSet;

// The managers a push put on a stack and that no pop has destroyed yet, and those of them that
// were destroyed by other means since. Never destroyed themselves: a database may be destroyed
// after the library's static objects.
MgrSet& Held()
{
    static MgrSet* s = new MgrSet;
    return *s;
}
MgrSet& Gone()
{
    static MgrSet* s = new MgrSet;
    return *s;
}

bool OnStack(const MgrList& stack, const CQdDataManager* mgr)
{
    for (POSITION pos = stack.GetHeadPosition(); pos;)
        if (stack.GetNext(pos) == mgr)
            return true;
    return false;
}

// Removes every entry of list that names a gone manager; the pointers are never dereferenced.
// Nothing is allocated, so it cannot fail. A manager stays marked gone until a push makes a new
// manager at its address: another pool may still name it.
void DropGone(MgrList& list)
{
    const MgrSet& gone = Gone();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        POSITION at = pos;
        CQdDataManager* mgr = list.GetNext(pos);
        if (mgr && gone.count(mgr))
            list.RemoveAt(at);
    }
}

void DropGone(MgrList& pool, MgrList& stack)
{
    if (Gone().empty())
        return;
    DropGone(pool);
    DropGone(stack);
}

// Destroys a manager the pool dropped. The library lets go of it first when it is the attached
// database, so that no later call works on a destroyed database.
void DestroyManager(CQdDataManager* mgr)
{
    if (!mgr)
        return;
    Held().erase(mgr);  // destroyed by the pop: not gone behind its back
    if (RadDb() == mgr)
        DetachDrawManager();
    if (CQdDataManager::GetActiveDataManager() == mgr)
        CQdDataManager::SetActiveDataManager(nullptr);
    delete mgr;
}

// Removes entries from the end of the pool, destroying their managers, until its last entry is
// stop or the pool is empty. A manager that is still on the stack is never destroyed: the
// removal stops there (which only a caller that broke the nesting can bring about).
void TrimPool(MgrList& pool, const MgrList& stack, const CQdDataManager* stop)
{
    while (!pool.IsEmpty() && pool.GetTail() != stop) {
        CQdDataManager* mgr = pool.GetTail();
        if (mgr && OnStack(stack, mgr))
            break;
        pool.RemoveTail();
        DestroyManager(mgr);
    }
}

}  // namespace

void radevad_detail::ForgetStackManager(const CQdDataManager* db) noexcept
{
    try {
        if (Held().erase(db))
            Gone().insert(db);
    } catch (...) {
        // Out of memory while a database is destroyed: nothing better can be done here.
    }
}

void RadEvadData::PushDBMgrIntoStack(void* pMgrPool, void* pMgrStack, void*& pCurMgr, bool bReuse)
{
    if (!pMgrPool || !pMgrStack)
        return;
    MgrList& pool = *static_cast<MgrList*>(pMgrPool);
    MgrList& stack = *static_cast<MgrList*>(pMgrStack);
    DropGone(pool, stack);

    // Reuse pushes the manager kept by the last pop. One still on the stack is not pushed a
    // second time (the stack would then hold it twice and the pops would destroy it while it is
    // still on the stack): a new manager is made instead.
    CQdDataManager* mgr = nullptr;
    if (bReuse && pool.GetCount() >= 2 && pool.GetTail() && !OnStack(stack, pool.GetTail()))
        mgr = pool.GetTail();

    CQdDataManager* made = nullptr;
    bool bAddedToPool = false;
    bool bAddedToStack = false;
    try {
        if (!mgr) {
            made = new CQdDataManager;
            pool.AddTail(made);
            bAddedToPool = true;
            mgr = made;
        }
        stack.AddTail(mgr);
        bAddedToStack = true;
        Held().insert(mgr);
        if (made)
            Gone().erase(made);  // a new manager at the address of a gone one is not gone
    } catch (...) {
        radevad_detail::FailFromException("PushDBMgrIntoStack");
        if (bAddedToStack)
            stack.RemoveTail();
        if (bAddedToPool)
            pool.RemoveTail();
        delete made;
        pCurMgr = nullptr;
        CQdDataManager::SetActiveDataManager(nullptr);
        return;
    }
    pCurMgr = mgr;  // not made the host's active database
}

void RadEvadData::PopDBMgrOutFromStack(void* pMgrPool, void* pMgrStack, void*& pCurMgr)
{
    if (!pMgrPool || !pMgrStack)
        return;
    MgrList& pool = *static_cast<MgrList*>(pMgrPool);
    MgrList& stack = *static_cast<MgrList*>(pMgrStack);
    CQdDataManager* old = static_cast<CQdDataManager*>(pCurMgr);

    if (!stack.IsEmpty())
        stack.RemoveTail();  // the top, even when it is gone: it is not dereferenced
    DropGone(pool, stack);

    if (stack.IsEmpty()) {
        // Every manager of the pool goes, in pool order (each once, should the pool name one
        // twice).
        std::vector<CQdDataManager*> doomed;
        while (!pool.IsEmpty()) {
            CQdDataManager* mgr = pool.RemoveHead();
            if (mgr && std::find(doomed.begin(), doomed.end(), mgr) == doomed.end())
                doomed.push_back(mgr);
        }
        CQdDataManager::SetActiveDataManager(nullptr);
        pCurMgr = nullptr;
        for (CQdDataManager* mgr : doomed)
            DestroyManager(mgr);
        return;
    }

    TrimPool(pool, stack, old);
    CQdDataManager* top = stack.GetTail();
    CQdDataManager::SetActiveDataManager(top);
    if (!pool.IsEmpty()) {
        // The last entry (normally the manager just popped) is kept for reuse; what lies between
        // it and the new top goes.
        CQdDataManager* aside = pool.RemoveTail();
        TrimPool(pool, stack, top);
        pool.AddTail(aside);
    }
    pCurMgr = top;
}

namespace {
int ParseGbkNameAndRAlign(CString& text);
}

// In UTF-8 mode the caller's text is converted to GBK, parsed as GBK text and given back in
// UTF-8; a text that the code page refuses is left as it is and gives 2 (the last error says
// why).
int RadEvadData::ParseNameAndRAlign(CString& text)
{
    if (!RadTextIsUtf8())
        return ParseGbkNameAndRAlign(text);
    const TextArg textArg(text, "ParseNameAndRAlign: the text");
    if (!textArg)
        return 2;
    CString gbk(textArg.Get(), static_cast<int>(textArg.Length()));
    const int align = ParseGbkNameAndRAlign(gbk);
    CString back;
    if (!RadTextOut(gbk, back, "ParseNameAndRAlign: the text"))
        return 2;
    text = back;
    return align;
}

namespace {

// The suffix is a bar and one letter at the very end, each a character of its own: the text is
// read character by character (a GBK lead byte 0x81..0xFE takes the byte after it along), so the
// trail byte of a double-byte character is never taken for the bar or the letter, and no
// double-byte character is ever cut.
int ParseGbkNameAndRAlign(CString& text)
{
    const int n = text.GetLength();
    if (n < 2)
        return 2;
    // Start of the last character and of the one before it.
    int last = -1;
    int prev = -1;
    for (int i = 0; i < n;) {
        prev = last;
        last = i;
        const unsigned char c = static_cast<unsigned char>(text.GetAt(i));
        if (_ismbblead(c) && i + 1 < n && text.GetAt(i + 1) != '\0')
            i += 2;
        else
            i += 1;
    }
    if (last != n - 1 || prev != n - 2 || text.GetAt(prev) != '|')
        return 2;
    int align = 2;
    switch (text.GetAt(last)) {
    case 'L':
    case 'l':
        align = 1;
        break;
    case 'R':
    case 'r':
        align = 4;
        break;
    default:
        break;
    }
    text.Delete(n - 2, 2);
    return align;
}

}  // namespace
