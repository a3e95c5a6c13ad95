#include "demo/main_effect.h"

#include <cstdint>

MainEffect::MainEffect() = default;

MainEffect::~MainEffect() = default;

bool MainEffect::init(unsigned long start, unsigned long end)
{
    // The Base's own init is deliberately not called: storing the span is all
    // this effect needs.
    this->start = static_cast<std::uint32_t>(start);
    this->end = static_cast<std::uint32_t>(end);
    return true;
}

void MainEffect::draw()
{
    // The span is a 32-bit difference; the rest is worked in double and rounded
    // once, so that a large start is not rounded away as a float would.
    const std::uint32_t span = end - start;
    const double t = (static_cast<double>(time) - static_cast<double>(start)) / static_cast<double>(span);
    render(static_cast<float>(t));
}
