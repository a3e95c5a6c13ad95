// Effect scheduling: the registered effects, their initialisation, and the
// per-frame draw of every effect whose span holds the engine's time (the music
// position, ms, both ends of the span included).
#include "engine/internal.h"
#include "engine/lumarack.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace QUILLBAR_LUMARACK {

Base::~Base() = default;

bool Base::init(unsigned long start, unsigned long end)
{
    this->start = static_cast<std::uint32_t>(start);
    this->end = static_cast<std::uint32_t>(end);
    return true;
}

void Base::update(float) {}

void Base::release() {}

} // namespace QUILLBAR_LUMARACK

namespace {

struct Scheduled {
    std::uint32_t start;
    std::uint32_t end;
    std::string name;
    QUILLBAR_LUMARACK::Base* effect;
    bool initialised;
    bool failed; // init answered false: the effect is not drawn
};

struct Effects {
    std::vector<Scheduled> scheduled;
};

Effects effects;

} // namespace

namespace lumarack::detail {
// The engine never deletes an effect (its owner may still hold it); it only
// forgets the schedule.
void forgetEffects()
{
    effects.scheduled.clear();
}

unsigned int scheduledEndMs()
{
    std::uint32_t end = 0;
    for (const Scheduled& s : effects.scheduled)
        end = std::max(end, s.end);
    return end;
}
} // namespace lumarack::detail

extern "C" void lrkAddEffect(unsigned int start, unsigned int end, int, const char* name,
                             QUILLBAR_LUMARACK::Base* effect)
{
    if (effect == nullptr) {
        lrkMsg("lrkAddEffect(): effect \"%s\" is null and was not added\n", name != nullptr ? name : "");
        return;
    }
    if (end < start)
        lrkMsg("lrkAddEffect(): effect \"%s\" ends (%u ms) before it starts (%u ms); it will never be drawn\n",
               name != nullptr ? name : "", end, start);
    effects.scheduled.push_back({start, end, name != nullptr ? name : "", effect, false, false});
}

// Each effect is initialised once, so a second call only reaches effects added
// since the first.
extern "C" void lrkInitEffects()
{
    for (Scheduled& s : effects.scheduled) {
        if (s.initialised)
            continue;
        s.initialised = true;
        if (!s.effect->init(s.start, s.end)) {
            s.failed = true;
            lrkMsg("lrkInitEffects(): init of effect \"%s\" failed; it will not be drawn\n", s.name.c_str());
        }
    }
}

extern "C" void lrkRun()
{
    const std::int64_t now = lrkGetModulePosition();
    for (Scheduled& s : effects.scheduled) {
        s.effect->time = static_cast<float>(now);
        if (s.failed || now < std::int64_t(s.start) || now > std::int64_t(s.end))
            continue;
        s.effect->draw();
    }
}
