/*
 * Keeps size and factor apart and multiplies them at each read, so either setter may come first.
 */
#include "render/screen_size.h"

namespace {
int g_width = 0;
int g_height = 0;
int g_factor = 1;
} // namespace

void setScreenSize(int width, int height)
{
    g_width = width;
    g_height = height;
}

void setSupersampleFactor(int factor)
{
    g_factor = factor >= 1 && factor <= kMaxSupersample ? factor : 1;
}

int supersampleFactor()
{
    return g_factor;
}

int screenWidth()
{
    // A width of 1280 at factor 2 reads 2560.
    return g_width * g_factor;
}

int screenHeight()
{
    return g_height * g_factor;
}
