// Texts of the archive (the GLSL sources). Each is read once, kept with a
// terminating NUL for the life of the process, and answered by pointer.
#include "engine/internal.h"
#include "engine/lumarack.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Texts {
    std::map<std::string, std::unique_ptr<std::vector<char>>> byName;
    std::set<std::string> missingReported;
    // Texts of an archive that was closed: callers may still hold the pointers.
    std::vector<std::unique_ptr<std::vector<char>>> retired;
};

Texts texts;

} // namespace

namespace lumarack::detail {
void forgetTexts()
{
    for (auto& entry : texts.byName)
        texts.retired.push_back(std::move(entry.second));
    texts.byName.clear();
    texts.missingReported.clear();
}
} // namespace lumarack::detail

extern "C" const char* lrkGetText(const char* name)
{
    const std::string key = name != nullptr ? name : "";
    if (auto it = texts.byName.find(key); it != texts.byName.end())
        return it->second->data();

    std::vector<unsigned char> bytes;
    std::string problem;
    if (!lumarack::detail::readArchiveFile(key.c_str(), lumarack::detail::kMaxTextBytes, bytes, problem)) {
        if (!texts.missingReported.insert(key).second)
            return nullptr;
        if (lumarack::detail::archiveHasFile(key.c_str()))
            lrkMsg("lrkGetText(): \"%s\" cannot be read: %s\n", key.c_str(), problem.c_str());
        else
            lrkMsg("lrkGetText(): \"%s\" is not in the data archive\n", key.c_str());
        return nullptr;
    }
    auto text = std::make_unique<std::vector<char>>(bytes.begin(), bytes.end());
    text->push_back('\0');
    const char* data = text->data();
    texts.byName.emplace(key, std::move(text));
    return data;
}

extern "C" std::size_t lrkGetTextLength(const char* text)
{
    for (const auto& entry : texts.byName) {
        if (entry.second->data() == text)
            return entry.second->size() - 1;
    }
    for (const auto& retired : texts.retired) {
        if (retired->data() == text)
            return retired->size() - 1;
    }
    return text != nullptr ? std::strlen(text) : 0;
}
