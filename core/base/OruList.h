// Our own containers: an owning and a non-owning doubly linked list sharing one node type, and a growable owning pointer array.
#pragma once

#include <cstdint>
#include <utility>

#include "core/base/EUtil.h"

// One node of a list; positions handed out by the lists are pointers to these.
class COruPtr {
public:
    COruPtr() = default;
    explicit COruPtr(void* d) : data(d) {}
    virtual ~COruPtr() = default;
    COruPtr(const COruPtr&) = delete;
    COruPtr& operator=(const COruPtr&) = delete;

    COruPtr* prev = nullptr;
    COruPtr* next = nullptr;
    void* data = nullptr;
};

namespace OruListDetail {

// Walking helpers shared by both lists; they know nothing about ownership.
inline void LinkHead(COruPtr*& head, COruPtr*& tail, COruPtr* n)
{
    n->prev = nullptr;
    n->next = head;
    if (head)
        head->prev = n;
    else
        tail = n;
    head = n;
}

inline void LinkTail(COruPtr*& head, COruPtr*& tail, COruPtr* n)
{
    n->next = nullptr;
    n->prev = tail;
    if (tail)
        tail->next = n;
    else
        head = n;
    tail = n;
}

inline void LinkAfter(COruPtr*& head, COruPtr*& tail, COruPtr* pos, COruPtr* n)
{
    if (!pos || pos == tail) {
        LinkTail(head, tail, n);
        return;
    }
    n->prev = pos;
    n->next = pos->next;
    pos->next->prev = n;
    pos->next = n;
}

inline void LinkBefore(COruPtr*& head, COruPtr*& tail, COruPtr* pos, COruPtr* n)
{
    if (!pos || pos == head) {
        LinkHead(head, tail, n);
        return;
    }
    n->next = pos;
    n->prev = pos->prev;
    pos->prev->next = n;
    pos->prev = n;
}

inline void Unlink(COruPtr*& head, COruPtr*& tail, COruPtr* n)
{
    if (n->prev)
        n->prev->next = n->next;
    else
        head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        tail = n->prev;
    n->prev = n->next = nullptr;
}

inline int Count(const COruPtr* head)
{
    int n = 0;
    for (; head; head = head->next)
        ++n;
    return n;
}

inline COruPtr* FindIndex(COruPtr* head, int i)
{
    if (i < 0)
        return nullptr;
    for (; head && i > 0; head = head->next)
        --i;
    return head;
}

inline int IndexOfNode(const COruPtr* head, const COruPtr* pos)
{
    int i = 0;
    for (; head; head = head->next, ++i)
        if (head == pos)
            return i;
    return -1;
}

inline int IndexOfData(const COruPtr* head, const void* p)
{
    int i = 0;
    for (; head; head = head->next, ++i)
        if (head->data == p)
            return i;
    return -1;
}

inline COruPtr* FindData(COruPtr* head, const void* p, COruPtr* start)
{
    for (COruPtr* n = start ? start : head; n; n = n->next)
        if (n->data == p)
            return n;
    return nullptr;
}

} // namespace OruListDetail

// What both lists share: the two ends, walking, counting, searching and linking new nodes.
// Ownership (of nodes only, or of elements too) is the business of the two lists built on it.
template <class T> class COruListBase {
public:
    COruPtr* GetHeadPos() const { return head; }
    COruPtr* GetTailPos() const { return tail; }
    T* GetHead() const { return head ? static_cast<T*>(head->data) : nullptr; }
    T* GetTail() const { return tail ? static_cast<T*>(tail->data) : nullptr; }

    T* GetNext(COruPtr*& pos) const
    {
        if (!pos)
            return nullptr;
        T* p = static_cast<T*>(pos->data);
        pos = pos->next;
        return p;
    }
    T* GetPrev(COruPtr*& pos) const
    {
        if (!pos)
            return nullptr;
        T* p = static_cast<T*>(pos->data);
        pos = pos->prev;
        return p;
    }
    T* GetAt(COruPtr* pos) const { return pos ? static_cast<T*>(pos->data) : nullptr; }

    int GetCount() const { return OruListDetail::Count(head); }
    int IsEmpty() const { return head == nullptr; }
    COruPtr* FindIndex(int i) const { return OruListDetail::FindIndex(head, i); }
    int GetIndex(const COruPtr* pos) const { return OruListDetail::IndexOfNode(head, pos); }
    int GetIndex(const T* p) const { return OruListDetail::IndexOfData(head, p); }
    COruPtr* Find(const T* p, COruPtr* start = nullptr) const { return OruListDetail::FindData(head, p, start); }

    COruPtr* AddHead(T* p)
    {
        COruPtr* n = new COruPtr(p);
        OruListDetail::LinkHead(head, tail, n);
        return n;
    }
    COruPtr* AddTail(T* p)
    {
        COruPtr* n = new COruPtr(p);
        OruListDetail::LinkTail(head, tail, n);
        return n;
    }
    COruPtr* InsertAfter(COruPtr* pos, T* p)
    {
        COruPtr* n = new COruPtr(p);
        OruListDetail::LinkAfter(head, tail, pos, n);
        return n;
    }
    // At the head or with no position the element is prepended (and adopted), as the pointer list does;
    // refusing it would leave the caller holding an element it believed the list now owned.
    COruPtr* InsertBefore(COruPtr* pos, T* p)
    {
        COruPtr* n = new COruPtr(p);
        OruListDetail::LinkBefore(head, tail, pos, n);
        return n;
    }
    // The position is not moved, so it is taken by value (a temporary position works too); the
    // element held before stays with the caller.
    void SetAt(COruPtr* pos, T* p)
    {
        if (pos)
            pos->data = p;
    }

    COruPtr* head = nullptr;
    COruPtr* tail = nullptr;

protected:
    COruListBase() = default;
    ~COruListBase() = default;

    // The moves of both lists: the nodes change hands and o ends empty. Whatever this list held
    // must be let go first, by the rules of the list that holds it.
    void AdoptNodes(COruListBase& o) noexcept
    {
        head = o.head;
        tail = o.tail;
        o.head = o.tail = nullptr;
    }
};

template <class T> class CList_Mgd;

// A doubly linked list of pointers that owns only its nodes; the elements belong to someone else.
template <class T> class CList_Ptr : public COruListBase<T> {
public:
    CList_Ptr() = default;
    // Copies the pointers into nodes of its own, so the two lists never share nodes.
    CList_Ptr(const CList_Ptr& o) { Append(o); }
    CList_Ptr(CList_Ptr&& o) noexcept { this->AdoptNodes(o); }
    virtual ~CList_Ptr() { RemoveAll(); }

    CList_Ptr& operator=(const CList_Ptr& o)
    {
        // Emptying first would lose everything on self-assignment.
        if (this != &o) {
            RemoveAll();
            Append(o);
        }
        return *this;
    }
    CList_Ptr& operator=(CList_Ptr&& o) noexcept
    {
        if (this != &o) {
            RemoveAll();
            this->AdoptNodes(o);
        }
        return *this;
    }

    using COruListBase<T>::head;
    using COruListBase<T>::tail;
    using COruListBase<T>::AddTail;
    using COruListBase<T>::Find;
    using COruListBase<T>::GetCount;

    T* RemoveHead() { return TakeNode(head); }
    T* RemoveTail() { return TakeNode(tail); }
    void RemoveAt(COruPtr* pos) { TakeNode(pos); }
    void Remove(const T* p) { RemoveAt(Find(p)); }
    void RemoveAll()
    {
        while (head) {
            COruPtr* n = head;
            head = n->next;
            delete n;
        }
        tail = nullptr;
    }

    // Moves the element one place towards the tail; the returned node now holds it.
    COruPtr* MoveUp(COruPtr* pos)
    {
        if (!pos || !pos->next)
            return pos;
        std::swap(pos->data, pos->next->data);
        return pos->next;
    }
    // Moves the element one place towards the head; the returned node now holds it.
    COruPtr* MoveDown(COruPtr* pos)
    {
        if (!pos || !pos->prev)
            return pos;
        std::swap(pos->data, pos->prev->data);
        return pos->prev;
    }

private:
    // Unlinks and frees the node; the element stays with the caller.
    T* TakeNode(COruPtr* n)
    {
        if (!n)
            return nullptr;
        T* p = static_cast<T*>(n->data);
        OruListDetail::Unlink(head, tail, n);
        delete n;
        return p;
    }
    void Append(const CList_Ptr& o)
    {
        for (COruPtr* n = o.head; n; n = n->next)
            AddTail(static_cast<T*>(n->data));
    }
};

// A doubly linked list that owns its elements: every element was made with new, and every removal deletes it.
template <class T> class CList_Mgd : public COruListBase<T> {
public:
    CList_Mgd() = default;
    // Copies the elements, so the two lists never share nodes or elements.
    CList_Mgd(const CList_Mgd& o) { *this = o; }
    CList_Mgd(CList_Mgd&& o) noexcept { this->AdoptNodes(o); }
    virtual ~CList_Mgd() { RemoveAll(); }

    CList_Mgd& operator=(const CList_Mgd& o)
    {
        if (this != &o)
            AssignFrom(o.head);
        return *this;
    }
    CList_Mgd& operator=(const CList_Ptr<T>& o)
    {
        AssignFrom(o.head);
        return *this;
    }
    CList_Mgd& operator=(CList_Mgd&& o) noexcept
    {
        if (this != &o) {
            RemoveAll();
            this->AdoptNodes(o);
        }
        return *this;
    }

    using COruListBase<T>::head;
    using COruListBase<T>::tail;
    using COruListBase<T>::AddTail;
    using COruListBase<T>::Find;
    using COruListBase<T>::GetCount;

    void RemoveHead() { RemoveAt(head); }
    void RemoveTail() { RemoveAt(tail); }
    void RemoveAt(COruPtr* pos)
    {
        if (!pos)
            return;
        OruListDetail::Unlink(head, tail, pos);
        delete static_cast<T*>(pos->data);
        delete pos;
    }
    void RemoveBefore(COruPtr* pos) { RemoveAt(pos && pos->prev ? pos->prev : tail); }
    void RemoveAfter(COruPtr* pos) { RemoveAt(pos && pos->next ? pos->next : head); }
    void Remove(const T* p) { RemoveAt(Find(p)); }
    void RemoveAll()
    {
        while (head)
            RemoveAt(head);
    }

    void SetSize(unsigned n)
    {
        unsigned have = static_cast<unsigned>(GetCount());
        for (; have > n; --have)
            RemoveAt(tail);
        for (; have < n; ++have)
            AddTail(new T());
    }
    void Grow(int k)
    {
        for (; k > 0; --k)
            AddTail(new T());
        for (; k < 0 && tail; ++k)
            RemoveAt(tail);
    }

    void Swap(COruPtr* a, COruPtr* b) { std::swap(a->data, b->data); }
    void ShiftUp(COruPtr* pos)
    {
        if (pos->next)
            std::swap(pos->data, pos->next->data);
    }
    void ShiftDn(COruPtr* pos)
    {
        if (pos->prev)
            std::swap(pos->data, pos->prev->data);
    }
    // An exchange with the head, not a move: the former head element takes the place of pos.
    void ShiftToHead(COruPtr* pos)
    {
        if (head)
            std::swap(pos->data, head->data);
    }
    // Moves the node itself, so the others keep their order.
    void ShiftToTail(COruPtr* pos)
    {
        if (!pos || pos == tail)
            return;
        OruListDetail::Unlink(head, tail, pos);
        OruListDetail::LinkTail(head, tail, pos);
    }

    void FillPtrList(CList_Ptr<T>& ptrs) const
    {
        ptrs.RemoveAll();
        for (COruPtr* n = head; n; n = n->next)
            ptrs.AddTail(static_cast<T*>(n->data));
    }

private:
    // Reuses the elements already here, so positions held by callers stay valid up to the new length.
    void AssignFrom(const COruPtr* src)
    {
        COruPtr* dst = head;
        for (; src; src = src->next) {
            T* d;
            if (dst) {
                d = static_cast<T*>(dst->data);
                dst = dst->next;
            } else {
                d = new T();
                AddTail(d);
            }
            *d = *static_cast<const T*>(src->data);
        }
        while (dst) {
            COruPtr* next = dst->next;
            RemoveAt(dst);
            dst = next;
        }
    }
};

// A growable array of element pointers that owns its elements. The pointer block is always exactly
// `count` entries long: no spare capacity.
template <class T> class CDSArray {
public:
    CDSArray() = default;
    CDSArray(const CDSArray& o) { *this = o; }
    virtual ~CDSArray() { SetSize(0); }

    CDSArray& operator=(const CDSArray& o)
    {
        if (this == &o)
            return *this;
        SetSize(o.count);
        for (uint32_t i = 0; i < count; ++i)
            *items[i] = *o.items[i];
        return *this;
    }

    uint32_t GetSize() const { return count; }
    T* GetAt(unsigned i) const { return items[i]; }
    T* operator[](unsigned i) const { return items[i]; }
    T* GetHead() const { return items[0]; }
    T* GetTail() const { return items[count - 1]; }
    int ValidIndex(int i) const { return i >= 0 && static_cast<uint32_t>(i) < count; }
    int GetIndex(const T* p) const
    {
        for (uint32_t i = 0; i < count; ++i)
            if (items[i] == p)
                return static_cast<int>(i);
        return -1;
    }

    void Append(T* p)
    {
        items = static_cast<T**>(EUtil::Realloc(items, sizeof(T*) * (size_t(count) + 1)));
        items[count++] = p;
    }

    void SetSize(unsigned n)
    {
        if (n == count)
            return;
        if (n == 0) {
            for (uint32_t i = 0; i < count; ++i)
                delete items[i];
            EUtil::FreeIt(items);
            items = nullptr;
        } else if (n < count) {
            for (uint32_t i = n; i < count; ++i)
                delete items[i];
            items = static_cast<T**>(EUtil::Realloc(items, sizeof(T*) * size_t(n)));
        } else {
            items = static_cast<T**>(EUtil::Realloc(items, sizeof(T*) * size_t(n)));
            for (uint32_t i = count; i < n; ++i)
                items[i] = new T();
        }
        count = n;
    }
    void Grow(unsigned k) { SetSize(count + k); }
    void Swap(unsigned i, unsigned j) { std::swap(items[i], items[j]); }

    // Count first; then each element in index order when the element type has an archive form.
    // A loaded count is not trusted: self-serializing elements are made one at a time as their
    // data arrives, and loading stops at the first element the archive could not deliver.
    template <class Archive> void Serialize(Archive& ar)
    {
        constexpr bool kSelf = requires(T & t, Archive & a)
        {
            t.Serialize(a);
        };
        if (ar.IsStoring()) {
            ar << static_cast<uint32_t>(count);
            if constexpr (kSelf)
                for (uint32_t i = 0; i < count; ++i)
                    items[i]->Serialize(ar);
            return;
        }
        uint32_t n = 0;
        ar >> n;
        if (ar.Failed())
            return;
        if constexpr (kSelf) {
            if (n < count)
                SetSize(n);
            for (uint32_t i = 0; i < n; ++i) {
                if (i >= count)
                    Append(new T());
                items[i]->Serialize(ar);
                if (ar.Failed()) {
                    SetSize(i);
                    return;
                }
            }
        } else {
            SetSize(n);
        }
    }

    uint32_t count = 0;
    T** items = nullptr;
};
