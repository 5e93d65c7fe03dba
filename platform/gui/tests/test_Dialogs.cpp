// The common dialogs return what the user chose and leave their argument alone on cancel.
#include "platform/gui/App.h"
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Answers the next modal dialog from inside its own loop.
template <typename Dialog, typename Fn> void Answer(Fn fn)
{
    // Queued before the dialog is opened: the dialog call blocks in its own loop, and that loop
    // runs this function. So Answer must come before the call it answers. The function object is
    // copied, but what it captures by reference must live until the dialog returns.
    Gui::PostToMain([fn] {
        auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        fn(dlg);
    });
}

TEST(Dialogs, OpenFileReturnsTheChosenFile)
{
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "lumaro_pick.clt";
    std::ofstream(file) << "x";
    // Goes in as a folder plus a pattern and comes out as the full path of the chosen file.
    std::string path = dir + "*.clt";
    Answer<QFileDialog>([&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Select palette to load"));
        // A label that already shows its pattern is left as it is, while the bare "All Files" gets
        // its pattern appended in brackets.
        EXPECT_EQ(dlg->nameFilters().value(0), QStringLiteral("CLT Files (*.clt)"));
        EXPECT_EQ(dlg->nameFilters().value(1), QStringLiteral("All Files (*.*)"));
        dlg->selectFile(QString::fromStdString(file));
        // QFileDialog makes accept() protected, QDialog has it public. The call is virtual, so the
        // file dialog's own accept() still runs.
        static_cast<QDialog*>(dlg)->accept();
    });
    ASSERT_TRUE(
        Gui::OpenFileDialog("Select palette to load", path, {{"CLT Files (*.clt)", "*.clt"}, {"All Files", "*.*"}}));
    EXPECT_EQ(path, file);

    Answer<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
    std::string kept = "unchanged";
    EXPECT_FALSE(Gui::SaveFileDialog("Save", kept, {{"CSV Files (*.csv)", "*.csv"}}));
    EXPECT_EQ(kept, "unchanged");
    std::remove(file.c_str());
}

TEST(Dialogs, OpenFilesReturnsEveryChosenFile)
{
    const std::string dir = ::testing::TempDir();
    const std::string a = dir + "lumaro_a.sdf", b = dir + "lumaro_b.sdf";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    // Filled beforehand to show that a successful call replaces the list instead of adding to it.
    std::vector<std::string> paths = {"kept"};
    Answer<QFileDialog>([&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Select Data Files"));
        // Several files are given as quoted names side by side, without a folder; the expected
        // paths show them resolved against the folder of the pattern.
        dlg->selectFile(QStringLiteral("\"lumaro_a.sdf\" \"lumaro_b.sdf\""));
        static_cast<QDialog*>(dlg)->accept();
    });
    ASSERT_TRUE(Gui::OpenFilesDialog("Select Data Files", dir + "*.sdf", paths, {{"Data Files (*.sdf)", "*.sdf"}}));
    EXPECT_EQ(paths, (std::vector<std::string>{a, b}));

    Answer<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
    EXPECT_FALSE(Gui::OpenFilesDialog("Select Data Files", dir + "*.sdf", paths, {{"Data Files (*.sdf)", "*.sdf"}}));
    // The cancelled call leaves the two paths from the first one in place.
    EXPECT_EQ(paths.size(), 2u);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

TEST(Dialogs, ColourComesBackAsAColourWord)
{
    COLORREF c = 0x000000;
    Answer<QColorDialog>([](QColorDialog* dlg) {
        dlg->setCurrentColor(QColor(255, 0, 0));
        dlg->accept();
    });
    ASSERT_TRUE(Gui::ColourDialog("Target colour", c));
    // A colour word holds red in its lowest byte, so QColor(255, 0, 0) comes back as 0x0000FF, not
    // 0xFF0000.
    EXPECT_EQ(c, 0x0000FFu);
}

} // namespace
