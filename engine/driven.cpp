// The driven-mode switch. The clock half of driven mode lives with the music;
// key injection with the key table.
#include "engine/driven.h"

#include "platform/platform.h"

namespace {

struct Driven {
    bool on = false;
};

Driven driven;

} // namespace

namespace lumarack {

void enableDrivenMode()
{
    driven.on = true;
    // A hidden run must never block on a box nobody can see; a sink the
    // caller installs still takes precedence.
    platform::setMessageBoxesOffScreen(true);
}

bool drivenMode()
{
    return driven.on;
}

} // namespace lumarack
