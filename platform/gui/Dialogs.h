// The common dialogs: open and save a file, choose a folder, choose a colour.
//
// Modal, on the main thread; each returns true when the user confirmed, and only then changes its
// in-out argument. Filters are pairs of a description and patterns, as our callers give them
// ("CSV Files (*.csv)", "*.csv"; several patterns separated by ";"). The file dialogs start in the
// folder of path (or path itself when it is a folder) with its file name part as the proposed name,
// where "*.csv" means none.
#pragma once

#include "platform/gui/Geom.h"

#include <string>
#include <vector>

class CWnd;

namespace Gui {

struct FileFilter {
    std::string description;
    std::string patterns;
};

bool OpenFileDialog(const std::string& title, std::string& path, const std::vector<FileFilter>& filters,
                    CWnd* parent = nullptr);
// Several existing files at once: on confirmation paths holds them in the order chosen.
bool OpenFilesDialog(const std::string& title, const std::string& path, std::vector<std::string>& paths,
                     const std::vector<FileFilter>& filters, CWnd* parent = nullptr);
// Asks before replacing an existing file when promptOverwrite is set.
bool SaveFileDialog(const std::string& title, std::string& path, const std::vector<FileFilter>& filters,
                    bool promptOverwrite = true, CWnd* parent = nullptr);
bool FolderDialog(const std::string& title, std::string& folder, CWnd* parent = nullptr);
bool ColourDialog(const std::string& caption, COLORREF& colour, CWnd* parent = nullptr);

} // namespace Gui
