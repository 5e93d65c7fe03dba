// CEMenu and CEMEnt: the owner-drawn pop-up menu (commands, check and radio entries, separators, submenus) that deletes itself when done.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/controls/ECtrl.h"

class CEMenu;
class CSafeInt;
class CSafeDbl;

// The type of a check or radio entry's value for a variable of type V: the variable's own type, and
// the guarded number of a lock-guarded value.
template <class V> struct CEMenuValue {
    using type = V;
};
template <> struct CEMenuValue<CSafeInt> {
    using type = int;
};
template <> struct CEMenuValue<CSafeDbl> {
    using type = double;
};

// One menu row.
class CEMEnt : public CEVal {
public:
    enum Kind { SEP = 0, SUB = 1, CMD = 2, CHECK = 3, RADIO = 4 };

    CEMEnt() = default;
    ~CEMEnt() override;
    // An entry owns its submenu: copying would delete it twice.
    CEMEnt(const CEMEnt&) = delete;
    CEMEnt& operator=(const CEMEnt&) = delete;

    // A check entry's bits are all set, or a radio entry's variable holds its value.
    bool IsMarked() const;
    void Clicked();
    // A command entry's member function with its registered argument.
    void RunCommand();

    int m_kind = SEP;
    std::string m_label;
    void* m_ptrVal = nullptr;
    double m_val = 0.0;
    std::string m_valText;
    uint32_t m_mask = 1;
    CEMenu* m_sub = nullptr;
};

class CEMenu : public CECtrl {
public:
    CEMenu() = default;
    ~CEMenu() override;

    void AddSep();
    CEMenu* AddSubMenu(const std::string& text);
    template <class T> CEMEnt* AddCmd(const std::string& text, T* obj, void (T::*fn)())
    {
        CEMEnt* e = Add(CEMEnt::CMD, text);
        e->SetCallback(obj, fn);
        return e;
    }
    template <class T> CEMEnt* AddCmd(const std::string& text, T* obj, void (T::*fn)(int), int arg)
    {
        CEMEnt* e = Add(CEMEnt::CMD, text);
        e->SetCallback(obj, fn);
        e->m_val = arg;
        return e;
    }
    template <class T> CEMEnt* AddCmd(const std::string& text, T* obj, void (T::*fn)(double), double arg)
    {
        CEMEnt* e = Add(CEMEnt::CMD, text);
        e->SetCallback(obj, fn);
        e->m_val = arg;
        return e;
    }
    template <class T> CEMEnt* AddCmd(const std::string& text, T* obj, void (T::*fn)(void*), void* arg)
    {
        CEMEnt* e = Add(CEMEnt::CMD, text);
        e->SetCallback(obj, fn);
        e->m_ptrVal = arg;
        return e;
    }
    // A check (3) or radio (4) entry bound to var; value is the radio value (an int for a CSafeInt,
    // a double for a CSafeDbl, whose own lock then guards every access).
    template <class V, class T>
    CEMEnt* AddEnt(int kind, const std::string& text, V& var, typename CEMenuValue<V>::type value, T* obj,
                   void (T::*fn)())
    {
        CEMEnt* e = Add(kind, text);
        e->Init(&var);
        SetValue(e, value);
        if (obj && fn)
            e->SetCallback(obj, fn);
        return e;
    }
    template <class V> CEMEnt* AddEnt(int kind, const std::string& text, V& var, typename CEMenuValue<V>::type value)
    {
        CEMEnt* e = Add(kind, text);
        e->Init(&var);
        SetValue(e, value);
        return e;
    }

    CSize GetMenuSize();
    void Popup(CPoint screen);
    void CloseChildren();
    void Close();
    void Draw(CDC* dc) override;
    // The row shows the highlight (the hovered row, unless it is a separator).
    bool IsHighlighted(int row) const;
    int Count() const { return int(m_ents.size()); }
    CEMEnt* Entry(int i) { return i >= 0 && i < Count() ? m_ents[size_t(i)].get() : nullptr; }

    int m_hover = -1;
    int m_rowH = 16;
    int m_popped = 0;
    CEMenu* m_parent = nullptr;

    static std::string s_class;
    // Open root menus, for tests and for closing at exit.
    static int s_live;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnRButtonDown(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;
    // Escape closes the whole chain, as a click outside does.
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;

private:
    CEMEnt* Add(int kind, const std::string& text);
    static void SetValue(CEMEnt* e, void* v) { e->m_ptrVal = v; }
    static void SetValue(CEMEnt* e, const std::string& v) { e->m_valText = v; }
    template <class V> static void SetValue(CEMEnt* e, V v) { e->m_val = double(v); }
    // Passes a point of this menu's client area to the parent's, converted.
    CPoint ToParent(CPoint p) const;

    std::vector<std::unique_ptr<CEMEnt>> m_ents;
    bool m_deleting = false;
};
