// effect_base_stub.h: the engine's effect base class for tests that link the
// effect without the engine library (see effect_base_stub.cpp).
#pragma once

namespace scripted {

// How often the stand-in QUILLBAR_LUMARACK::Base::init has run.
extern int baseInitCalls;

} // namespace scripted
