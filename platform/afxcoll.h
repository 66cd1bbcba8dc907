// The MFC collections: CList (a linked list whose elements never move), CArray and CStringArray.
#ifndef RADEVAD_PLATFORM_AFXCOLL_H
#define RADEVAD_PLATFORM_AFXCOLL_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "afxstr.h"
#include "wintypes.h"

// ---- CList ----
//
// A doubly-linked list. Nodes are carved out of blocks of nBlockSize nodes; a removed node goes
// to a free list and is reused by the next insertion, and the blocks themselves are released when
// the list becomes empty (RemoveAll, removal of the last element, destruction). An element stays
// at the same address for as long as it is in the list, so other code may keep pointers to it.
// A node costs two pointers beside the element.
//
// A POSITION names one element of this list; it stays valid until that element is removed. A
// null POSITION passed where an element is required, and RemoveHead, RemoveTail, GetHead or
// GetTail on an empty list, throw std::logic_error. Not copyable.
template <class TYPE, class ARG_TYPE>
class CList {
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        alignas(TYPE) unsigned char data[sizeof(TYPE)];
        TYPE& Value() { return *std::launder(reinterpret_cast<TYPE*>(data)); }
    };
    static_assert(alignof(CNode) <= alignof(std::max_align_t), "over-aligned list element");
    struct CBlock {
        CBlock* pNext;
    };
    static constexpr std::size_t kNodesOffset = (sizeof(CBlock) + alignof(CNode) - 1) / alignof(CNode) * alignof(CNode);

public:
    // nBlockSize: how many nodes each allocation holds (values below 1 count as 1).
    explicit CList(int nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 1) {}
    ~CList() { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The first / last element; the list must not be empty.
    TYPE& GetHead() { return NonEmpty(m_pNodeHead)->Value(); }
    const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->Value(); }
    TYPE& GetTail() { return NonEmpty(m_pNodeTail)->Value(); }
    const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->Value(); }

    // Removes the first / last element and returns its value; the list must not be empty.
    TYPE RemoveHead()
    {
        CNode* pNode = NonEmpty(m_pNodeHead);
        TYPE value(std::move(pNode->Value()));
        RemoveAt(Pos(pNode));
        return value;
    }
    TYPE RemoveTail()
    {
        CNode* pNode = NonEmpty(m_pNodeTail);
        TYPE value(std::move(pNode->Value()));
        RemoveAt(Pos(pNode));
        return value;
    }

    // Insert a copy of newElement at the front / back; return its position.
    POSITION AddHead(ARG_TYPE newElement) { return Pos(Link(NewNode(newElement), nullptr, m_pNodeHead)); }
    POSITION AddTail(ARG_TYPE newElement) { return Pos(Link(NewNode(newElement), m_pNodeTail, nullptr)); }

    // Exchanges the elements (and the node blocks that hold them) with other's. No element
    // moves, so every POSITION and element address stays valid, now in the other list.
    void Swap(CList& other) noexcept
    {
        std::swap(m_pNodeHead, other.m_pNodeHead);
        std::swap(m_pNodeTail, other.m_pNodeTail);
        std::swap(m_pNodeFree, other.m_pNodeFree);
        std::swap(m_pBlocks, other.m_pBlocks);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nBlockSize, other.m_nBlockSize);
    }

    // Removes every element and releases all node blocks.
    void RemoveAll()
    {
        for (CNode* pNode = m_pNodeHead; pNode; pNode = pNode->pNext)
            pNode->Value().~TYPE();
        for (CBlock* pBlock = m_pBlocks; pBlock;) {
            CBlock* pNext = pBlock->pNext;
            ::operator delete(pBlock);
            pBlock = pNext;
        }
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        m_pBlocks = nullptr;
        m_nCount = 0;
    }

    // Positions of the first / last element; null when the list is empty.
    POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
    POSITION GetTailPosition() const { return Pos(m_pNodeTail); }

    // The element at rPosition; rPosition moves to the next (previous) element, null past the end.
    TYPE& GetNext(POSITION& rPosition)
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pNext);
        return pNode->Value();
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pNext);
        return pNode->Value();
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pPrev);
        return pNode->Value();
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* pNode = Node(rPosition);
        rPosition = Pos(pNode->pPrev);
        return pNode->Value();
    }

    TYPE& GetAt(POSITION position) { return Node(position)->Value(); }
    const TYPE& GetAt(POSITION position) const { return Node(position)->Value(); }
    void SetAt(POSITION position, ARG_TYPE newElement) { Node(position)->Value() = newElement; }

    // Removes the element at position; other positions and elements are unaffected.
    void RemoveAt(POSITION position)
    {
        CNode* pNode = Node(position);
        (pNode->pPrev ? pNode->pPrev->pNext : m_pNodeHead) = pNode->pNext;
        (pNode->pNext ? pNode->pNext->pPrev : m_pNodeTail) = pNode->pPrev;
        FreeNode(pNode);
    }

    // Insert a copy of newElement before / after the element at position (a null position means
    // the front / the back); return the new element's position.
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddHead(newElement);
        CNode* pOld = Node(position);
        return Pos(Link(NewNode(newElement), pOld->pPrev, pOld));
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddTail(newElement);
        CNode* pOld = Node(position);
        return Pos(Link(NewNode(newElement), pOld, pOld->pNext));
    }

    // Position of the first element equal (operator==) to searchValue, searching from the head or
    // from the element after startAfter; null when there is none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        CNode* pNode = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
        for (; pNode; pNode = pNode->pNext)
            if (pNode->Value() == searchValue)
                return Pos(pNode);
        return nullptr;
    }

    // Position of the element with 0-based index nIndex; null when out of range.
    POSITION FindIndex(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode* pNode = m_pNodeHead;
        while (nIndex--)
            pNode = pNode->pNext;
        return Pos(pNode);
    }

private:
    static POSITION Pos(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* Node(POSITION position)
    {
        if (!position)
            throw std::logic_error("CList: null POSITION");
        return reinterpret_cast<CNode*>(position);
    }
    static CNode* NonEmpty(CNode* pNode)
    {
        if (!pNode)
            throw std::logic_error("CList: the list is empty");
        return pNode;
    }

    // Takes a node from the free list (allocating a block when it is empty) and copies
    // newElement into it. Nothing changes when the copy throws.
    CNode* NewNode(ARG_TYPE newElement)
    {
        if (!m_pNodeFree) {
            void* pRaw = ::operator new(kNodesOffset + sizeof(CNode) * static_cast<std::size_t>(m_nBlockSize));
            CBlock* pBlock = static_cast<CBlock*>(pRaw);
            pBlock->pNext = m_pBlocks;
            m_pBlocks = pBlock;
            CNode* pNodes = reinterpret_cast<CNode*>(static_cast<unsigned char*>(pRaw) + kNodesOffset);
            for (int i = m_nBlockSize - 1; i >= 0; --i) {  // lowest address handed out first
                pNodes[i].pNext = m_pNodeFree;
                m_pNodeFree = &pNodes[i];
            }
        }
        CNode* pNode = m_pNodeFree;
        ::new (static_cast<void*>(pNode->data)) TYPE(newElement);
        m_pNodeFree = pNode->pNext;
        return pNode;
    }

    CNode* Link(CNode* pNode, CNode* pPrev, CNode* pNext)
    {
        pNode->pPrev = pPrev;
        pNode->pNext = pNext;
        (pPrev ? pPrev->pNext : m_pNodeHead) = pNode;
        (pNext ? pNext->pPrev : m_pNodeTail) = pNode;
        ++m_nCount;
        return pNode;
    }

    void FreeNode(CNode* pNode)
    {
        pNode->Value().~TYPE();
        pNode->pNext = m_pNodeFree;
        m_pNodeFree = pNode;
        if (--m_nCount == 0)
            RemoveAll();
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    CNode* m_pNodeFree = nullptr;
    CBlock* m_pBlocks = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
};

// ---- CArray ----
//
// A growable array on std::vector. Indexes are 0-based ints; an index out of range throws
// std::out_of_range (where MFC would assert). Copyable. Elements move when the array grows, so
// pointers into it are valid only until the next change of size.
template <class TYPE, class ARG_TYPE>
class CArray {
    static_assert(!std::is_same<TYPE, bool>::value, "CArray<bool> is not supported");

public:
    CArray() = default;

    // Exchanges the elements with other's.
    void Swap(CArray& other) noexcept { m_v.swap(other.m_v); }

    int GetSize() const { return static_cast<int>(m_v.size()); }
    int GetCount() const { return static_cast<int>(m_v.size()); }
    int GetUpperBound() const { return static_cast<int>(m_v.size()) - 1; }
    BOOL IsEmpty() const { return m_v.empty(); }

    // Makes the array nNewSize elements long (new ones value-initialised, excess ones destroyed).
    // nGrowBy is accepted for compatibility; growth is geometric. nNewSize < 0 throws.
    void SetSize(int nNewSize, int /* nGrowBy */ = -1)
    {
        if (nNewSize < 0)
            throw std::out_of_range("CArray::SetSize: negative size");
        m_v.resize(static_cast<std::size_t>(nNewSize));
    }
    void RemoveAll() { m_v.clear(); }

    const TYPE& GetAt(int nIndex) const { return m_v[Check(nIndex)]; }
    void SetAt(int nIndex, ARG_TYPE newElement) { m_v[Check(nIndex)] = newElement; }
    TYPE& ElementAt(int nIndex) { return m_v[Check(nIndex)]; }
    const TYPE& ElementAt(int nIndex) const { return m_v[Check(nIndex)]; }
    TYPE& operator[](int nIndex) { return m_v[Check(nIndex)]; }
    const TYPE& operator[](int nIndex) const { return m_v[Check(nIndex)]; }

    // Appends a copy of newElement (which may be an element of this array); returns its index.
    int Add(ARG_TYPE newElement)
    {
        m_v.insert(m_v.end(), 1, newElement);  // copies newElement before the array grows
        return static_cast<int>(m_v.size()) - 1;
    }
    // Appends copies of every element of src (src may be this array); returns the index of the
    // first appended element.
    int Append(const CArray& src)
    {
        int nOld = GetSize();
        int nAdd = src.GetSize();  // fixed before the loop: src may be this array
        for (int i = 0; i < nAdd; ++i)
            m_v.insert(m_v.end(), 1, src.m_v[static_cast<std::size_t>(i)]);
        return nOld;
    }
    // Makes this array a copy of src.
    void Copy(const CArray& src)
    {
        if (&src != this)
            m_v = src.m_v;
    }

    // Inserts nCount copies of newElement before index nIndex. An index at or beyond the end
    // first grows the array to nIndex elements, as MFC does. nIndex < 0 throws; nCount <= 0 does
    // nothing.
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1)
    {
        if (nIndex < 0)
            throw std::out_of_range("CArray::InsertAt: negative index");
        if (nCount <= 0)
            return;
        TYPE value(newElement);  // newElement may refer into this array
        if (static_cast<std::size_t>(nIndex) > m_v.size())
            m_v.resize(static_cast<std::size_t>(nIndex));
        m_v.insert(m_v.begin() + nIndex, static_cast<std::size_t>(nCount), value);
    }
    // Removes nCount elements from nIndex; the range must lie inside the array.
    void RemoveAt(int nIndex, int nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nIndex > GetSize() || nCount > GetSize() - nIndex)
            throw std::out_of_range("CArray::RemoveAt: range outside the array");
        m_v.erase(m_v.begin() + nIndex, m_v.begin() + nIndex + nCount);
    }

    // The elements in one contiguous block (null when the array is empty).
    TYPE* GetData() { return m_v.empty() ? nullptr : m_v.data(); }
    const TYPE* GetData() const { return m_v.empty() ? nullptr : m_v.data(); }

private:
    std::size_t Check(int nIndex) const
    {
        if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_v.size())
            throw std::out_of_range("CArray: index out of range");
        return static_cast<std::size_t>(nIndex);
    }

    std::vector<TYPE> m_v;
};

// CArray's storage for strings is instantiated once, in libqdhost.so, so that the modules using
// CStringArray share that code instead of each exporting a copy. (CArray calls only members of
// std::vector that this instantiation covers.)
extern template class std::vector<CString>;

// An array of CString.
class CStringArray : public CArray<CString, const CString&> {
public:
    using CArray<CString, const CString&>::Add;
    // Appends psz (null gives ""); returns its index.
    int Add(const char* psz) { return CArray<CString, const CString&>::Add(CString(psz)); }
};

#endif
