// The option table's reader and usage list on a small table of their own: the
// two spellings of a value, switches, commands that do not take an option,
// positional arguments, the setter's refusal, and the list's columns.
#include "common/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The setters in the table write here, so a test can tell which options took effect and with what
// value.
struct Record {
    bool loud = false;
    std::string name;
    std::vector<std::string> files;
};

// Contexts are separate bits, so that a row can name several commands in one mask.
constexpr unsigned kFirst = 1u;
constexpr unsigned kSecond = 2u;

// A setter returns an empty string when it accepts the value and the message for the user when it
// doesn't. A refused value leaves the record as it was.
std::string setName(Record& r, const std::string& value)
{
    if (value == "bad")
        return "--name refuses \"bad\"";
    r.name = value;
    return {};
}

// One row of each kind: a switch with no argument whose setter ignores its string, an option with
// a value, and one with no setter that serves the usage list. Designated initializers must keep
// the order in which the members are declared.
const std::vector<options::Option<Record>> kTable = {
    {.name = "--loud",
     .help = "be loud",
     .overrides = "quiet=true",
     .set =
         [](Record& r, const std::string&) {
             r.loud = true;
             return std::string();
         },
     .contexts = kFirst},
    {.name = "--name", .argument = "TEXT", .help = "the name\nsecond line", .set = setName},
    {.name = "--help", .help = "this text"},
};

// Bare arguments follow the same rule as option values: an empty string means accepted.
std::string takeFile(Record& r, const std::string& argument)
{
    r.files.push_back(argument);
    return {};
}

struct Case {
    std::vector<std::string> args;
    unsigned context;
    bool positional;
    std::string error; // "" when read
    bool loud;
    std::string name;
};

TEST(OptionTable, ReadsEveryRowAndRefusesWithTheReason)
{
    // A value is split off at the first equals sign, so --name=a=b gives a=b. A repeated option
    // keeps its last value. --loud=1 in the second context complains of the value, not the
    // context, which fixes the order of those two checks. A single dash does not make an option.
    const Case cases[] = {
        {{}, kFirst, false, "", false, ""},
        {{"--loud", "--name", "a"}, kFirst, false, "", true, "a"},
        {{"--name=a=b"}, kFirst, false, "", false, "a=b"},
        {{"--name="}, kFirst, false, "", false, ""},
        {{"--name", "a", "--name", "b"}, kFirst, false, "", false, "b"},
        {{"--name", "--loud"}, kFirst, false, "", false, "--loud"}, // a value may look like an option
        {{"--name"}, kFirst, false, "--name needs a value", false, ""},
        {{"--loud=1"}, kFirst, false, "--loud takes no value", false, ""},
        {{"--loud"}, kSecond, false, "--loud does not apply to second", false, ""},
        {{"--loud=1"}, kSecond, false, "--loud takes no value", false, ""},
        {{"--name", "bad"}, kFirst, false, "--name refuses \"bad\"", false, ""},
        {{"--quiet"}, kFirst, false, "unknown option \"--quiet\" here", false, ""},
        {{"-loud"}, kFirst, false, "unexpected argument \"-loud\"", false, ""},
        {{"file"}, kFirst, false, "unexpected argument \"file\"", false, ""},
        {{"file", "--loud"}, kFirst, true, "", true, ""},
    };
    for (const Case& c : cases) {
        Record r;
        options::ReadRules<Record> rules;
        rules.context = c.context;
        rules.contextName = c.context == kFirst ? "first" : "second";
        rules.unknownTail = " here";
        // With no handler set, a bare word is refused as unexpected, as the "file" row shows.
        if (c.positional)
            rules.positional = takeFile;
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        EXPECT_EQ(options::readOptions(kTable, c.args, 0, r, rules), c.error) << joined;
        // A refused line says nothing about what the record should hold, so only accepted ones are
        // compared.
        if (!c.error.empty())
            continue;
        EXPECT_EQ(r.loud, c.loud) << joined;
        EXPECT_EQ(r.name, c.name) << joined;
        EXPECT_EQ(r.files.size(), c.positional ? 1u : 0u) << joined;
    }
}

TEST(OptionTable, ReadingStartsWhereItIsTold)
{
    Record r;
    // Reading from index 1 skips the command word. From index 0 the same list fails, because
    // without rules there is no handler for a bare word.
    EXPECT_EQ(options::readOptions(kTable, {"command", "--loud"}, 1, r), "");
    EXPECT_TRUE(r.loud);
    EXPECT_NE(options::readOptions(kTable, {"command", "--loud"}, 0, r), "");
}

TEST(OptionTable, TheUsageListKeepsItsColumnsAndNamesTheOverriddenChoice)
{
    // Help starts after 19 characters: two spaces and a 17-wide field for the name and its
    // argument. "--name TEXT" takes 11 and is padded by 6. The long option takes 20, so its help
    // moves to the next line at the same indent, as do second lines and the note on overrides.
    const std::vector<options::OptionDoc> docs = {
        {"--loud", "", "be loud", "quiet=true"},
        {"--name", "TEXT", "the name\nsecond line", ""},
        {"--a-very-long-option", "", "help", ""},
    };
    EXPECT_EQ(options::usageList(docs), "  --loud           be loud\n"
                                        "                   (overrides settings.ini's quiet=true)\n"
                                        "  --name TEXT      the name\n"
                                        "                   second line\n"
                                        "  --a-very-long-option\n"
                                        "                   help\n");
}

TEST(OptionTable, DocsCarryEveryRowInOrder)
{
    const std::vector<options::OptionDoc> docs = options::docsOf(kTable);
    // An assertion, because the lines below index the list by position.
    ASSERT_EQ(docs.size(), kTable.size());
    EXPECT_EQ(docs[0].name, "--loud");
    EXPECT_EQ(docs[0].argument, "");
    EXPECT_EQ(docs[0].overrides, "quiet=true");
    EXPECT_EQ(docs[1].argument, "TEXT");
    EXPECT_EQ(docs[1].help, "the name\nsecond line");
    EXPECT_EQ(docs[2].name, "--help");
}

} // namespace
