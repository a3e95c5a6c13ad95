/*
 * Stores the size unchecked in two file-local integers; the latest set wins.
 */
#include "render/screen_size.h"

namespace {
int g_width = 0;
int g_height = 0;
} // namespace

void setScreenSize(int width, int height)
{
    g_width = width;
    g_height = height;
}

int screenWidth()
{
    return g_width;
}

int screenHeight()
{
    return g_height;
}
