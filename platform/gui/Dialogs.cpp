// Common dialogs on Qt's file and colour dialogs.
#include "platform/gui/Dialogs.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

namespace Gui {

namespace {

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

bool RunFileDialog(bool open, const std::string& title, std::string& path, const std::vector<FileFilter>& filters,
                   bool promptOverwrite, CWnd* parent)
{
    QFileDialog dlg(GuiPriv::WidgetOf(parent), QString::fromStdString(title), StartOf(path), FilterText(filters));
    dlg.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!open && !promptOverwrite)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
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
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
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
    QString chosen = QFileDialog::getExistingDirectory(GuiPriv::WidgetOf(parent), QString::fromStdString(title),
                                                       QString::fromStdString(folder));
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

bool ColourDialog(const std::string& caption, COLORREF& colour, CWnd* parent)
{
    QColor c = QColorDialog::getColor(GuiPriv::Colour(colour), GuiPriv::WidgetOf(parent), QString::fromStdString(caption));
    if (!c.isValid())
        return false;
    colour = GuiPriv::ColourRef(c);
    return true;
}

} // namespace Gui
