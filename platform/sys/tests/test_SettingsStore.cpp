// Tests of the INI settings store: user values, the read-only machine file and its override.
#include "platform/sys/SettingsStore.h"

#include "platform/sys/Paths.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

// Runs the INI store on real files in a scratch folder, with the variables that lead to the user
// and machine settings pointed into it. Values are written through one store and read back through
// the same one, through a second one or as the raw text of the file. The order of the members
// matters: the two variables take their paths from t, so t must be built before them.
class SettingsStoreTest : public ::testing::Test {
protected:
    TempDir t;
    ScopedEnv xdg{"XDG_CONFIG_HOME", (t / "config").c_str()};
    ScopedEnv mach{"LUMARO_MACHINE_CONFIG", (t / "machine").c_str()};
};

TEST_F(SettingsStoreTest, UserValuesRoundTripInTheXdgFolder)
{
    CSettingsStore s(CSettingsStore::Scope::User);
    EXPECT_EQ(s.WritableFile(), t / "config/Varnoch/Lumaro.ini");
    EXPECT_EQ(s.GetInt("Options", "Mode", 7), 7); // nothing yet
    EXPECT_EQ(s.GetString("Options", "Mode", "def"), "def");
    ASSERT_TRUE(s.SetInt("Options", "Mode", 2));
    EXPECT_EQ(s.GetInt("Options", "Mode", 7), 2);
    EXPECT_EQ(s.GetInt("options", "MODE", 7), 2); // names ignore case, as the registry did
    // The exact file text below proves the replacement: one Mode line, with the old 2 gone.
    ASSERT_TRUE(s.SetInt("Options", "Mode", -3)); // replaces, does not add
    EXPECT_EQ(t.Read("config/Varnoch/Lumaro.ini"), "[Options]\nMode=-3\n");

    // Another object (or process) sees the value at once.
    EXPECT_EQ(CSettingsStore(CSettingsStore::Scope::User).GetInt("Options", "Mode"), -3);
    // The second argument sets a store apart: "Other" does not see the -3 and gives the fallback
    // 9.
    EXPECT_EQ(CSettingsStore(CSettingsStore::Scope::User, "Other").GetInt("Options", "Mode", 9), 9);
}

TEST_F(SettingsStoreTest, AnyValueRoundTrips)
{
    CSettingsStore s(CSettingsStore::Scope::User);
    // Each value holds something a line-based file could lose or misread: blanks at the ends, line
    // breaks, quotes, a closing backslash, or text that looks like a section or a comment. The
    // last is a backslash and an n, which must not come back as a line break.
    const std::string values[] = {
        "",
        "  padded  ",
        "C:\\Lumaro\\",
        "two\nlines\r\n",
        "\"quoted\"",
        "\"half",
        "tail\"",
        "a=b=c",
        "[Not] a section",
        "; not a comment",
        "\xC3\xBCn\xC3\xAF \xE2\x82\xAC",
        "tab\there",
        "\\n literally",
    };
    int i = 0;
    for (const std::string& v : values)
        ASSERT_TRUE(s.SetString("Texts", "k" + std::to_string(i++), v)) << v;
    // Counts from 0 again so that each value meets the key it was stored under.
    i = 0;
    for (const std::string& v : values) {
        // Tells a stored empty text, as under k0, from a value that was not filled in.
        std::string got = "unset";
        EXPECT_TRUE(s.GetString("Texts", "k" + std::to_string(i++), got));
        EXPECT_EQ(got, v);
    }
    const std::vector<uint8_t> wp = {0x2C, 0, 0, 0, 0xFF, 0x80, 3};
    ASSERT_TRUE(s.SetBinary("Workspace", "WP", wp));
    std::vector<uint8_t> back;
    ASSERT_TRUE(s.GetBinary("Workspace", "WP", back));
    EXPECT_EQ(back, wp);
    EXPECT_FALSE(s.GetBinary("Texts", "k1", back)); // not hex
}

TEST_F(SettingsStoreTest, RefusesNamesThatCannotBeStored)
{
    CSettingsStore s(CSettingsStore::Scope::User);
    // Written out, such names would read as something else: key "a=b" with value "v" would give
    // the line a=b=v.
    const std::pair<std::string, std::string> bad[] = {
        {"", "k"}, {"S", ""}, {"S", "a=b"}, {"S]", "k"}, {"S", "two\nlines"}, {"S", "[k"}, {"S", ";k"}, {" S", "k"},
    };
    for (const auto& [sec, key] : bad)
        EXPECT_FALSE(s.SetString(sec, key, "v")) << sec << "/" << key;
    // A refusal comes before any writing, so not even an empty file appears.
    EXPECT_FALSE(Sys::Exists(s.WritableFile()));
}

TEST_F(SettingsStoreTest, HandWrittenFilesAreReadAndKeptOnRewrite)
{
    t.Write("config/Varnoch/Lumaro.ini",
            "; written by hand\n[Options]\r\n  Mode = 0x10 \r\n\n[Workspace]\nWP=00\n[Options]\nLate=1\n");
    CSettingsStore s(CSettingsStore::Scope::User);
    // Hexadecimal is accepted here and blanks around name and value do not count: " 0x10 " gives
    // 16.
    EXPECT_EQ(s.GetInt("Options", "Mode"), 16);
    EXPECT_EQ(s.GetInt("Options", "Late"), 1); // a section may come twice
    ASSERT_TRUE(s.SetString("Options", "New", "x"));
    ASSERT_TRUE(s.SetString("Fresh", "K", "y"));
    // The new key goes to the end of the first [Options] block, ahead of its blank line, and a new
    // section goes to the end of the file. Kept lines retain their blanks, but \r\n becomes \n.
    EXPECT_EQ(t.Read("config/Varnoch/Lumaro.ini"),
              "; written by hand\n[Options]\n  Mode = 0x10 \nNew=x\n\n[Workspace]\nWP=00\n[Options]\nLate=1\n"
              "\n[Fresh]\nK=y\n");
    EXPECT_TRUE(s.Remove("Options", "Mode"));
    EXPECT_EQ(s.GetInt("Options", "Mode", -1), -1);
    EXPECT_EQ(Sys::ListDir(t / "config/Varnoch").size(), 1u); // no temporary left
}

TEST_F(SettingsStoreTest, MachineValuesAreReadOnlyWithAPerUserOverride)
{
    t.Write("machine/Lumaro.ini", "[Data]\nProject Dir=/srv/lumaro\nWelcome Msg=Getting Started\n");
    const std::string machineBefore = t.Read("machine/Lumaro.ini");
    CSettingsStore m(CSettingsStore::Scope::Machine);
    EXPECT_EQ(m.MachineFile(), t / "machine/Lumaro.ini");
    EXPECT_EQ(m.GetString("Data", "Welcome Msg"), "Getting Started");

    // The welcome topic is shown once: emptying it must stick without touching the machine file.
    ASSERT_TRUE(m.SetString("Data", "Welcome Msg", ""));
    // An empty override is still a value: neither the fallback nor the machine's text shows
    // through.
    EXPECT_EQ(m.GetString("Data", "Welcome Msg", "def"), "");
    EXPECT_EQ(CSettingsStore(CSettingsStore::Scope::Machine).GetString("Data", "Welcome Msg", "def"), "");
    EXPECT_EQ(t.Read("machine/Lumaro.ini"), machineBefore);
    EXPECT_EQ(m.WritableFile(), t / "config/Varnoch/Lumaro-machine.ini");
    // User values and machine values are apart.
    EXPECT_EQ(CSettingsStore(CSettingsStore::Scope::User).GetString("Data", "Welcome Msg", "none"), "none");

    ASSERT_TRUE(m.SetString("Data", "Extra", "1"));
    const auto values = m.Values("Data");
    // Three and not four, since the override takes the place of the machine's Welcome Msg. Machine
    // keys come first in file order, then those only the user's file has.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Project Dir", "/srv/lumaro"}));
    EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"Welcome Msg", ""}));
    EXPECT_EQ(values[2], (std::pair<std::string, std::string>{"Extra", "1"}));

    // Has to be unset, because the variable would win over the machine's Project Dir.
    ScopedEnv data("LUMARO_DATA", nullptr);
    EXPECT_EQ(Sys::DataDir(), "/srv/lumaro/");
}

TEST_F(SettingsStoreTest, DefaultFolders)
{
    ScopedEnv home("HOME", (t / "home").c_str());
    {
        ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(CSettingsStore::UserFolder(), t / "home/.config/Varnoch/");
    }
    {
        ScopedEnv relXdg("XDG_CONFIG_HOME", "relative/path"); // ignored, as the XDG rules say
        EXPECT_EQ(CSettingsStore::UserFolder(), t / "home/.config/Varnoch/");
    }
    // The fixture points this variable at the scratch folder, so the built-in default shows only
    // without it.
    ScopedEnv noMach("LUMARO_MACHINE_CONFIG", nullptr);
    EXPECT_EQ(CSettingsStore::MachineFolder(), "/etc/xdg/Varnoch/");
}
