// A stand-in for the single-file open and save dialogs of windows whose dialog is a replaceable hook: it records what it was asked and gives a set answer.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"

class CWnd;

namespace TestGui {

struct FileDialogStub {
    static inline int calls = 0;
    static inline std::string title, initial, answer;
    static inline std::vector<Gui::FileFilter> filters;
    static void Reset()
    {
        calls = 0;
        title.clear();
        initial.clear();
        answer.clear();
        filters.clear();
    }
    // An empty answer is a cancelled dialog.
    static bool Open(const std::string& t, std::string& path, const std::vector<Gui::FileFilter>& f, CWnd*)
    {
        ++calls;
        title = t;
        initial = path;
        filters = f;
        if (answer.empty())
            return false;
        path = answer;
        return true;
    }
    // The save dialog asks the same; whether it would warn before overwriting changes nothing here.
    static bool Save(const std::string& t, std::string& path, const std::vector<Gui::FileFilter>& f, bool, CWnd* w)
    {
        return Open(t, path, f, w);
    }
};

} // namespace TestGui
