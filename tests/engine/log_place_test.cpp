// Where the log file goes for each way the environment can name (or fail to
// name) a home: an XDG_STATE_HOME or HOME that is relative must never put the
// log below whatever directory the program happened to start in.
#include "engine/internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// Sets or unsets one variable for the test's length, then puts it back.
class EnvValue {
public:
    EnvValue(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvValue()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string passwdHome()
{
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

struct Place {
    const char* name;
    std::optional<std::string> xdgStateHome;
    std::optional<std::string> home;
    std::string expected; // "@passwd" stands for the password database's home
};

void PrintTo(const Place& p, std::ostream* os)
{
    *os << p.name;
}

const Place kPlaces[] = {
    {"AbsoluteXdg", "/srv/state", "/home/viewer", "/srv/state/m3917"},
    {"RelativeXdgFallsBackToHome", "state", "/home/viewer", "/home/viewer/.local/state/m3917"},
    {"AbsoluteHome", std::nullopt, "/home/viewer", "/home/viewer/.local/state/m3917"},
    {"RelativeHome", std::nullopt, "viewer-home", "@passwd"},
    {"DotHome", std::nullopt, ".", "@passwd"},
    {"EmptyHome", std::nullopt, "", "@passwd"},
    {"NoHome", std::nullopt, std::nullopt, "@passwd"},
};

class LogPlace : public ::testing::TestWithParam<Place> {};

TEST_P(LogPlace, IsAnAbsoluteDirectoryFromTheEnvironmentOrThePasswordDatabase)
{
    const Place& p = GetParam();
    EnvValue xdg("XDG_STATE_HOME", p.xdgStateHome);
    EnvValue home("HOME", p.home);
    std::string expected = p.expected;
    if (expected == "@passwd") {
        const std::string base = passwdHome();
        if (base.empty() || base[0] != '/')
            GTEST_SKIP() << "this user has no absolute home in the password database";
        expected = base + "/.local/state/m3917";
    }
    EXPECT_EQ(lumarack::detail::logDirectory(), expected);
}

INSTANTIATE_TEST_SUITE_P(Environments, LogPlace, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

} // namespace
