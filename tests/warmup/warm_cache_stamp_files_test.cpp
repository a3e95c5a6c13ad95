// The shader cache's stamp as a file: what stands at its path is read only
// when it is a small regular file (a FIFO is never waited on, a huge file
// never read whole, and either is said in the log), and writing it never
// follows a link planted at a name beside it nor leaves a temporary file
// when the disk fails. Each case runs in a child process with its own
// environment and a time limit.
#include "engine/log.h"
#include "engine/lumarack.h"
#include "warmup/warm_cache_stamp.h"
#include "tests/common/bounded_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void collect(const char* text, void* user)
{
    *static_cast<std::string*>(user) += text;
}

// A state directory, a driver's cache index and a data file of their own.
class StampFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("M3917_TEST_TMP");
        root_ = fs::path(base ? base : "/tmp") /
                ("stamp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(state());
        fs::create_directories(root_ / "cache/mesa_shader_cache");
        writeFile(root_ / "cache/mesa_shader_cache/index", "index");
        writeFile(data(), "data");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path state() const { return root_ / "state/m3917"; }
    fs::path stamp() const { return state() / "shader-cache-warm"; }
    std::string data() const { return (root_ / "data.pak").string(); }

    // Runs `body` in a child with this test's environment, the log going to
    // the answer; the answer is what `body` says, then the log.
    boundedchild::Result inChild(const std::function<std::string()>& body) const
    {
        return boundedchild::run(
            [&] {
                ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
                ::setenv("MESA_SHADER_CACHE_DIR", (root_ / "cache").c_str(), 1);
                std::string log;
                lumarack::setLogSink(collect, &log);
                const std::string said = body();
                lumarack::setLogSink(nullptr, nullptr);
                return said + "|" + log;
            },
            20);
    }

    // The stamp names the driver's libraries in the process: one is loaded
    // here as the show's GL context would.
    static bool loadDriverLibrary()
    {
        return ::dlopen("libLLVM-15.so.1", RTLD_NOW | RTLD_LOCAL) != nullptr ||
               ::dlopen("libLLVM-14.so.1", RTLD_NOW | RTLD_LOCAL) != nullptr;
    }

    fs::path root_;
};

struct Planted {
    const char* name;
    void (*plant)(const fs::path& path);
    const char* said;
};

void PrintTo(const Planted& p, std::ostream* os)
{
    *os << p.name;
}

const Planted kPlanted[] = {
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
    {"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "is a character device"},
    {"Directory", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
    // Sparse: it takes no room on the disk, but a reader that trusts it
    // takes its size in memory (and more).
    {"SparseQuarterGigabyte",
     [](const fs::path& p) {
         writeFile(p, "kind x\n");
         fs::resize_file(p, 256ull << 20);
     },
     "more than the 65536"},
};

class StampPlanted : public StampFiles, public ::testing::WithParamInterface<Planted> {};

TEST_P(StampPlanted, IsNotReadAndIsSaidInTheLog)
{
    GetParam().plant(stamp());
    const boundedchild::Result r =
        inChild([&] { return std::string(cacheStampMatches("kind", data()) ? "matches" : "cold"); });
    ASSERT_TRUE(r.finished) << "reading the stamp blocked or was killed";
    EXPECT_EQ(r.answer.rfind("cold|", 0), 0u) << r.answer;
    EXPECT_NE(r.answer.find("\"" + stamp().string() + "\""), std::string::npos) << r.answer;
    EXPECT_NE(r.answer.find(GetParam().said), std::string::npos) << r.answer;
}

INSTANTIATE_TEST_SUITE_P(Kinds, StampPlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StampFiles, WritingFollowsNoLinkPlantedBesideIt)
{
    const fs::path victim = root_ / "the-users-own-file";
    writeFile(victim, "precious\n");
    fs::create_symlink(victim, stamp().string() + ".new");
    const boundedchild::Result r = inChild([&] {
        if (!loadDriverLibrary())
            return std::string("no driver library");
        writeCacheStamp("kind", data());
        return std::string(cacheStampMatches("kind", data()) ? "matches" : "cold");
    });
    ASSERT_TRUE(r.finished);
    ASSERT_NE(r.answer.rfind("no driver library", 0), 0u);
    EXPECT_EQ(readFile(victim), "precious\n") << "the stamp was written through the link";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stamp())));
    EXPECT_EQ(r.answer.rfind("matches|", 0), 0u) << r.answer;
}

TEST_F(StampFiles, AFullDiskLeavesNoTemporaryFile)
{
    const boundedchild::Result r = inChild([&] {
        if (!loadDriverLibrary())
            return std::string("no driver library");
        // A file size limit of nothing fails every write, as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        writeCacheStamp("kind", data());
        return std::string("written");
    });
    ASSERT_TRUE(r.finished);
    ASSERT_NE(r.answer.rfind("no driver library", 0), 0u);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(state()))
        left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left: " << ::testing::PrintToString(left);
    EXPECT_NE(r.answer.find("not written"), std::string::npos) << "the failure is said: " << r.answer;
}

TEST_F(StampFiles, AFifoInItsPlaceIsNotReplaced)
{
    ASSERT_EQ(::mkfifo(stamp().c_str(), 0600), 0);
    const boundedchild::Result r = inChild([&] {
        if (!loadDriverLibrary())
            return std::string("no driver library");
        writeCacheStamp("kind", data());
        return std::string("written");
    });
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(fs::is_fifo(stamp()));
    EXPECT_NE(r.answer.find("is a FIFO"), std::string::npos) << r.answer;
}

} // namespace
