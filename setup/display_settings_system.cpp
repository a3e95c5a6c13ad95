// The system's mode enumeration and the process-wide instance. Kept apart from
// the mode list itself so that code using a scripted enumeration needs no
// display.
#include "platform/platform.h"
#include "setup/display_settings.h"

namespace {

bool enumerateSystemMode(int index, DisplayMode& out)
{
    platform::DisplayModeRecord record;
    if (!platform::enumDisplaySettings(index, record)) {
        return false;
    }
    out.width = record.width;
    out.height = record.height;
    out.bitsPerPixel = record.bitsPerPixel;
    out.refreshRate = record.refreshRate;
    return true;
}

DisplaySettings* installed = nullptr;

} // namespace

DisplaySettings::DisplaySettings() : DisplaySettings(DisplayModeEnumerator(enumerateSystemMode)) {}

DisplaySettings& displaySettings()
{
    if (!installed) {
        // Never destroyed: readers may run until the process ends.
        installed = new DisplaySettings();
    }
    return *installed;
}

void installDisplaySettings(DisplaySettings* settings)
{
    installed = settings;
}
