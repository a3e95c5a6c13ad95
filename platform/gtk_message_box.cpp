// The on-screen message box on GTK 3: a modal GTK message dialog owned by the
// engine's window (kept above it and handed back the keyboard when it closes).
// The live show installs it with setOnScreenBox at the start of main;
// platform::messageBox calls it from the thread that runs the show.
//
// GTK rather than SDL's own box: SDL's X11 box needs the X core fonts, is not
// kept above an "always on top" owner, and without a window manager it takes
// no keys.
//
// While the box is open the show neither draws nor reads its events, so the
// box itself watches for what would end the show: a termination signal, or
// the owner's window asked to close. Either closes the box, and the show,
// going on, takes the request as it does without a box and fades out.
#include "platform/gtk_message_box.h"

#include "platform/display_connection.h"
#include "platform/termination.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Xlib's None (0) would shadow BoxIcon::None; nothing here needs it.
#undef None

namespace platform {

namespace {

// The setup dialog may have started GTK already; it is started once here
// otherwise. Asking for the locale to be left alone after GTK started would
// only warn, so that is asked only before.
bool gtkStarted()
{
    static int state = -1;
    if (state >= 0)
        return state == 1;
    if (gdk_display_get_default() == nullptr) {
        // The show formats and parses numbers with the C library: "0.5" must
        // not become "0,5".
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        // GTK's own handler for a lost X server ends the process silently.
        if (state == 1)
            sayWhenDisplayIsLost();
    } else {
        state = 1;
    }
    return state == 1;
}

GtkMessageType gtkType(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error: return GTK_MESSAGE_ERROR;
    case BoxIcon::Warning: return GTK_MESSAGE_WARNING;
    case BoxIcon::Information: return GTK_MESSAGE_INFO;
    case BoxIcon::None: break;
    }
    return GTK_MESSAGE_OTHER;
}

// The owner's X window, or 0 when there is no owner or it is not on X11.
Window ownerXWindow(void* owner)
{
    if (owner == nullptr)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(owner), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// The keys already down when the box comes up (the Space that asked for it,
// say). Their auto-repeats would otherwise reach the box and press its OK
// button at once; they are passed over until let go.
struct HeldKeys {
    char down[32] = {}; // one bit per X key code, as XQueryKeymap gives it

    bool held(guint16 code) const { return code < 256 && (down[code / 8] & (1 << (code % 8))) != 0; }
    void release(guint16 code)
    {
        if (code < 256)
            down[code / 8] = static_cast<char>(down[code / 8] & ~(1 << (code % 8)));
    }
};

gboolean onBoxKey(GtkWidget*, GdkEventKey* event, gpointer user)
{
    HeldKeys& keys = *static_cast<HeldKeys*>(user);
    if (!keys.held(event->hardware_keycode))
        return FALSE;
    if (event->type == GDK_KEY_RELEASE)
        keys.release(event->hardware_keycode);
    return TRUE;
}

// Without a window manager nothing gives a new window the keyboard, and
// GTK's request (gtk_window_present) comes before the box is on the screen,
// when the X server refuses it: the keys would go on to the show. Asked again
// once the box is mapped; with a window manager this asks for what it does
// anyway. Refused only if the box is not viewable yet (its frame still being
// mapped), when the window manager is about to give it the focus itself.
gboolean onBoxMapped(GtkWidget* box, GdkEvent*, gpointer)
{
    GdkWindow* window = gtk_widget_get_window(box);
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(gdk_x11_display_get_xdisplay(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    return FALSE;
}

// What ends the show while the box is open (see the top of the file).
struct BoxWatch {
    GtkWidget* box = nullptr;
    SDL_Window* owner = nullptr;
};

bool ownerAskedToClose(SDL_Window* owner)
{
    if (owner == nullptr)
        return false;
    // The close stays queued: the show takes it as its quit once the box is
    // gone.
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

gboolean onWatch(gpointer user)
{
    const BoxWatch& watch = *static_cast<const BoxWatch*>(user);
    if (terminationSignal() != 0 || ownerAskedToClose(watch.owner))
        gtk_dialog_response(GTK_DIALOG(watch.box), GTK_RESPONSE_CLOSE);
    return G_SOURCE_CONTINUE;
}

// How often the box looks: soon enough that a signal's fade starts at once
// to a person, seldom enough to cost nothing.
constexpr guint kWatchMilliseconds = 100;

// Lets GTK finish what it has queued (the box's unmapping above all) so that
// the server has done it before the show goes on.
void drainGtk()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

} // namespace

bool showGtkMessageBox(void* owner, const char* text, const char* caption, BoxIcon icon)
{
    if (!gtkStarted())
        return false;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return false;
    // On a Wayland display GTK's box still shows, though not owned by the
    // show's window (SDL's is on X11 there, through XWayland).
    const bool onX11 = GDK_IS_X11_DISPLAY(display);

    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, gtkType(icon), GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), caption);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

    // Owned by the show's window: a window manager keeps the box above it,
    // in its layer (an "always on top" or fullscreen window's), and gives the
    // focus back to it when the box closes.
    GdkWindow* ownerWindow = nullptr;
    if (const Window xid = onX11 ? ownerXWindow(owner) : 0) {
        gdk_x11_display_error_trap_push(display);
        ownerWindow = gdk_x11_window_foreign_new_for_display(display, xid);
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    gtk_widget_realize(box);
    if (ownerWindow != nullptr)
        gdk_window_set_transient_for(gtk_widget_get_window(box), ownerWindow);

    HeldKeys heldKeys;
    if (onX11)
        XQueryKeymap(gdk_x11_display_get_xdisplay(display), heldKeys.down);
    g_signal_connect(box, "key-press-event", G_CALLBACK(onBoxKey), &heldKeys);
    g_signal_connect(box, "key-release-event", G_CALLBACK(onBoxKey), &heldKeys);
    if (onX11)
        g_signal_connect(box, "map-event", G_CALLBACK(onBoxMapped), nullptr);

    BoxWatch watch;
    watch.box = box;
    watch.owner = static_cast<SDL_Window*>(owner);
    const guint watching = g_timeout_add(kWatchMilliseconds, onWatch, &watch);

    // Shown and given the focus, then waited on.
    gtk_window_present(GTK_WINDOW(box));
    gtk_dialog_run(GTK_DIALOG(box));
    g_source_remove(watching);
    gtk_widget_destroy(box);
    drainGtk();

    // With no window manager nobody else hands the keyboard back.
    if (ownerWindow != nullptr) {
        gdk_x11_display_error_trap_push(display);
        gdk_window_focus(ownerWindow, GDK_CURRENT_TIME);
        gdk_display_flush(display);
        gdk_x11_display_error_trap_pop_ignored(display);
        g_object_unref(ownerWindow);
    }
    return true;
}

} // namespace platform
