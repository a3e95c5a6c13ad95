// dialog_shot: opens the real setup dialog, saves a picture of the whole
// screen to the PNG named on the command line once it is up, then closes it
// through its close box. For looking at the dialog; not a test.
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./m3917_platform_dialog_shot shot.png [crop]
#include "gtk_dialog_support.h"
#include "setup/display_settings.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

struct Shot {
    const char* path;
    bool crop;
    bool saved = false;
    int ticks = 0;
};

gboolean take(gpointer data)
{
    auto* shot = static_cast<Shot*>(data);
    GtkWindow* window = findDialogWindow("Quillbar - M3917");
    // Give the server a few frames to draw the mapped window.
    if (!window || ++shot->ticks < 10) {
        return G_SOURCE_CONTINUE;
    }
    GdkWindow* root = gdk_get_default_root_window();
    int x = 0, y = 0;
    int w = gdk_window_get_width(root);
    int h = gdk_window_get_height(root);
    if (shot->crop) {
        gtk_window_get_position(window, &x, &y);
        x -= 20;
        y -= 20;
        w = gtk_widget_get_allocated_width(GTK_WIDGET(window)) + 40;
        h = gtk_widget_get_allocated_height(GTK_WIDGET(window)) + 40;
    }
    if (GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, x, y, w, h)) {
        shot->saved = gdk_pixbuf_save(pixels, shot->path, "png", nullptr, nullptr);
        g_object_unref(pixels);
    }
    gtk_window_close(window); // as the close box does
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png> [crop]\n", argv[0]);
        return 2;
    }
    DisplaySettings settings(scriptedModes({{640, 480, 32, 60},
                                            {800, 600, 32, 60},
                                            {1024, 768, 32, 60},
                                            {1024, 768, 32, 75},
                                            {1280, 1024, 32, 60},
                                            {1920, 1080, 32, 60}}));
    Shot shot{argv[1], argc > 2 && std::strcmp(argv[2], "crop") == 0};
    g_timeout_add(30, take, &shot);
    settings.runDialog();
    std::printf("saved %s: %s; startRequested after the close box: %s\n", shot.path, shot.saved ? "yes" : "no",
                settings.startRequested ? "true" : "false");
    return shot.saved && !settings.startRequested ? 0 : 1;
}
