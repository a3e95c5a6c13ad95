// A dialog run apart (platform/dialog_apart.h): what the work writes comes
// back whole; a child that ends without an answer is told apart, with its
// status; and the memory the work takes (as GTK and the dialog's pictures
// take theirs) is not kept by the calling process.
#include "platform/dialog_apart.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// A "Vm...:" figure of this process, in kB.
long statusKb(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, n) == 0)
            kb = std::atol(line + n);
    }
    std::fclose(f);
    return kb;
}

struct ApartCase {
    const char* name;
    std::function<std::string()> work;
    platform::ApartOutcome outcome;
    std::string answer;
    int status;
};

TEST(DialogApart, HandsBackTheAnswerOrTellsHowTheChildEnded)
{
    const std::string big(200000, 'x'); // more than a pipe holds at once
    const ApartCase cases[] = {
        {"answer", [] { return std::string("play\n1920x1080"); }, platform::ApartOutcome::Answered, "play\n1920x1080",
         0},
        {"bytes", [] { return std::string("a\0b", 3); }, platform::ApartOutcome::Answered, std::string("a\0b", 3), 0},
        {"large", [&big] { return big; }, platform::ApartOutcome::Answered, big, 0},
        {"nothing", [] { return std::string(); }, platform::ApartOutcome::Ended, "", 1},
        // As a lost display ends the dialog: said there, status 1.
        {"exited", []() -> std::string { std::_Exit(1); }, platform::ApartOutcome::Ended, "", 1},
        {"exited 3", []() -> std::string { std::_Exit(3); }, platform::ApartOutcome::Ended, "", 3},
        {"thrown", []() -> std::string { throw std::bad_alloc(); }, platform::ApartOutcome::Ended, "", 1},
        {"killed",
         []() -> std::string {
             ::kill(::getpid(), SIGKILL);
             return "never";
         },
         platform::ApartOutcome::Ended, "", 128 + SIGKILL},
    };
    for (const ApartCase& c : cases) {
        std::string answer = "stale";
        int status = -1;
        EXPECT_EQ(platform::runApart(c.work, answer, status), c.outcome) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST(DialogApart, WhatTheWorkTakesIsNotKeptByTheCaller)
{
    constexpr std::size_t kBytes = 64u << 20;
    const long before = statusKb("VmHWM:");
    ASSERT_GT(before, 0);
    std::string answer;
    int status = 0;
    const auto work = [] {
        // Touched page by page, as a toolkit's buffers are.
        char* block = static_cast<char*>(std::malloc(kBytes));
        if (block == nullptr)
            return std::string();
        for (std::size_t at = 0; at < kBytes; at += 4096)
            static_cast<volatile char*>(block)[at] = 1;
        const std::string said = "took " + std::to_string(kBytes);
        std::free(block);
        return said;
    };
    ASSERT_EQ(platform::runApart(work, answer, status), platform::ApartOutcome::Answered);
    EXPECT_EQ(answer, "took " + std::to_string(kBytes));
    const long after = statusKb("VmHWM:");
    EXPECT_LT(after - before, static_cast<long>(kBytes / 1024 / 4))
        << "the caller's high-water mark grew from " << before << " to " << after << " kB";
}

} // namespace
