// The engine's effect base class, for tests that link the effect without the
// engine library. Behaves as the engine's (init stores the span and answers
// true, update and release do nothing) and counts the calls of init, so a test
// can tell whether a derived init went through it.
#include "effect_base_stub.h"

#include "host/lumarack.h"

namespace scripted {
int baseInitCalls = 0;
} // namespace scripted

namespace QUILLBAR_LUMARACK {

Base::~Base() = default;

bool Base::init(unsigned long start, unsigned long end)
{
    ++scripted::baseInitCalls;
    this->start = static_cast<std::uint32_t>(start);
    this->end = static_cast<std::uint32_t>(end);
    return true;
}

void Base::update(float) {}

void Base::release() {}

} // namespace QUILLBAR_LUMARACK
