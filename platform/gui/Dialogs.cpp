// Common dialogs on Qt's file and colour dialogs.
#include "platform/gui/Dialogs.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

// Runs Qt's file, folder and colour dialogs modally for the Gui functions. Each of them builds its
// dialog on the stack from the caller's start value, passes it through Accepted to ExecOnTop, and
// writes the result back only after acceptance with a usable selection. Single-file open and save
// share RunFileDialog; the others set up their own dialog. ExecOnTop must set the window flag
// before the dialog is shown, and its ModalLoop object has to live until exec returns.
int GuiPriv::ExecOnTop(QDialog& dialog)
{
    // Topmost as our held bars and tooltips are, and raised over them once mapped: a window manager
    // keeps a dialog that is not topmost under them, where it cannot be seen while it blocks them.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    GuiPriv::RaiseWhenMapped(&dialog, true);
    const GuiPriv::ModalLoop modal(&dialog);
    return dialog.exec();
}

namespace Gui {

namespace {

// Cuts each description at its first parenthesis and appends the patterns separated by spaces:
// "CSV Files (*.csv)" with "*.csv;*.txt" becomes "CSV Files (*.csv *.txt)". Filters are joined
// with ";;", the separator Qt expects.
QString FilterText(const std::vector<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& f : filters) {
        QString patterns = QString::fromStdString(f.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString desc = QString::fromStdString(f.description);
        // Qt reads the patterns from the last parentheses of the description.
        parts << QStringLiteral("%1 (%2)").arg(desc.section(QLatin1Char('('), 0, 0).trimmed(), patterns);
    }
    return parts.join(QStringLiteral(";;"));
}

// The folder and proposed name of a dialog's start.
QString StartOf(const std::string& path)
{
    QString p = QString::fromStdString(path);
    QFileInfo info(p);
    if (info.isDir())
        return p;
    if (info.fileName().contains(QLatin1Char('*')))
        return info.path();
    return p;
}

bool Accepted(QDialog& dlg)
{
    return GuiPriv::ExecOnTop(dlg) == QDialog::Accepted;
}

bool RunFileDialog(bool open, const std::string& title, std::string& path, const std::vector<FileFilter>& filters,
                   bool promptOverwrite, CWnd* parent)
{
    QFileDialog dlg(GuiPriv::WidgetOf(parent), QString::fromStdString(title), StartOf(path), FilterText(filters));
    dlg.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so only a save that must not ask needs the option;
    // when opening, promptOverwrite has no effect.
    if (!open && !promptOverwrite)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!Accepted(dlg) || dlg.selectedFiles().isEmpty())
        return false;
    path = dlg.selectedFiles().first().toStdString();
    return true;
}

} // namespace

bool OpenFileDialog(const std::string& title, std::string& path, const std::vector<FileFilter>& filters, CWnd* parent)
{
    return RunFileDialog(true, title, path, filters, false, parent);
}

bool OpenFilesDialog(const std::string& title, const std::string& path, std::vector<std::string>& paths,
                     const std::vector<FileFilter>& filters, CWnd* parent)
{
    QFileDialog dlg(GuiPriv::WidgetOf(parent), QString::fromStdString(title), StartOf(path), FilterText(filters));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    if (!Accepted(dlg) || dlg.selectedFiles().isEmpty())
        return false;
    // Cleared only after confirmation, so a cancelled dialog leaves the caller's earlier list
    // intact.
    paths.clear();
    for (const QString& f : dlg.selectedFiles())
        paths.push_back(f.toStdString());
    return true;
}

bool SaveFileDialog(const std::string& title, std::string& path, const std::vector<FileFilter>& filters,
                    bool promptOverwrite, CWnd* parent)
{
    return RunFileDialog(false, title, path, filters, promptOverwrite, parent);
}

bool FolderDialog(const std::string& title, std::string& folder, CWnd* parent)
{
    // The folder goes in without StartOf, since it has no file name part to separate.
    QFileDialog dlg(GuiPriv::WidgetOf(parent), QString::fromStdString(title), QString::fromStdString(folder));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (!Accepted(dlg) || dlg.selectedFiles().isEmpty() || dlg.selectedFiles().first().isEmpty())
        return false;
    folder = dlg.selectedFiles().first().toStdString();
    return true;
}

bool ColourDialog(const std::string& caption, COLORREF& colour, CWnd* parent)
{
    QColorDialog dlg(GuiPriv::Colour(colour), GuiPriv::WidgetOf(parent));
    dlg.setWindowTitle(QString::fromStdString(caption));
    // selectedColor is set only when the user confirms, unlike currentColor, which follows every
    // click.
    if (!Accepted(dlg) || !dlg.selectedColor().isValid())
        return false;
    colour = GuiPriv::ColourRef(dlg.selectedColor());
    return true;
}

} // namespace Gui
