// The database manager stack with which a caller nests work in fresh host databases, and the
// splitting of an alignment suffix off a name. Neither reads or changes the drawing state.
//
// The caller owns the pool (every manager the push made and that is not yet destroyed, in the
// order made) and the stack (the managers pushed and not yet popped, the top last), both
// CList<CQdDataManager*, CQdDataManager*>. The pool owns the managers.
#include <algorithm>
#include <vector>

#include "core/state.h"
#include "core/textarg.h"

namespace {

typedef CList<CQdDataManager*, CQdDataManager*> MgrList;

bool OnStack(const MgrList& stack, const CQdDataManager* mgr)
{
    for (POSITION pos = stack.GetHeadPosition(); pos;)
        if (stack.GetNext(pos) == mgr)
            return true;
    return false;
}

// Destroys a manager the pool dropped. The library lets go of it first when it is the attached
// database, so that no later call works on a destroyed database.
void DestroyManager(CQdDataManager* mgr)
{
    if (!mgr)
        return;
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

void RadEvadData::PushDBMgrIntoStack(void* pMgrPool, void* pMgrStack, void*& pCurMgr, bool bReuse)
{
    if (!pMgrPool || !pMgrStack)
        return;
    MgrList& pool = *static_cast<MgrList*>(pMgrPool);
    MgrList& stack = *static_cast<MgrList*>(pMgrStack);

    // Reuse pushes the manager kept by the last pop. One still on the stack is not pushed a
    // second time (the stack would then hold it twice and the pops would destroy it while it is
    // still on the stack): a new manager is made instead.
    CQdDataManager* mgr = nullptr;
    if (bReuse && pool.GetCount() >= 2 && pool.GetTail() && !OnStack(stack, pool.GetTail()))
        mgr = pool.GetTail();

    CQdDataManager* made = nullptr;
    bool bAddedToPool = false;
    try {
        if (!mgr) {
            made = new CQdDataManager;
            pool.AddTail(made);
            bAddedToPool = true;
            mgr = made;
        }
        stack.AddTail(mgr);
    } catch (...) {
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
        stack.RemoveTail();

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
