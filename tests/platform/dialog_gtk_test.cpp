// The real setup dialog on GTK under Xvfb: it opens centred with every control
// where the template puts it, takes the viewer's changes through GTK's own
// signals, and Play, pressed through GTK, stores them.
#include "gtk_dialog_support.h"
#include "own_x_server.h"
#include "platform/dialog.h"
#include "setup/display_settings.h"
#include "setup/setup_dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// In sanitizer builds: fontconfig keeps its font cache until exit by design.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

struct Seen {
    bool found = false;
    std::string title;
    int x = -1, y = -1;
    int width = 0, height = 0;
    int rootWidth = 0, rootHeight = 0;
    int iconWidth = 0;
    std::vector<std::string> missing;   // controls not found as widgets
    std::vector<std::string> misplaced; // found elsewhere than the template says
    std::string resolutionOnOpen, refreshOnOpen;
    bool alwaysOnTopSensitiveOnOpen = true;
    bool alwaysOnTopSensitiveAfterFullscreenOff = false;
    std::string refreshAfterPick;
    std::vector<std::string> tabOrder;
    std::string focusOnOpen;
    std::vector<std::string> tabWalk; // where each Tab press put the focus
    int ticks = 0;
    bool watchdogFired = false;
};

// The control that holds the focus: a drop-down list's focus sits on a
// button inside it.
std::string focusedControl(GtkWindow* window)
{
    for (GtkWidget* w = gtk_window_get_focus(window); w; w = gtk_widget_get_parent(w)) {
        const std::string name = gtk_widget_get_name(w);
        if (name.rfind("control-", 0) == 0) {
            return name;
        }
    }
    return "";
}

// Runs inside the dialog's own loop: looks, then acts as a viewer would.
gboolean actOnDialog(gpointer data)
{
    auto* seen = static_cast<Seen*>(data);
    GtkWindow* window = findDialogWindow("Quillbar - M3917");
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) {
        return G_SOURCE_CONTINUE;
    }
    // Mapped is not yet laid out: wait for the first size allocation.
    GtkWidget* first = findWidget(GTK_WIDGET(window), "control-1");
    if (first && gtk_widget_get_allocated_width(first) <= 1) {
        return G_SOURCE_CONTINUE;
    }
    seen->found = true;
    seen->title = gtk_window_get_title(window);
    gtk_window_get_position(window, &seen->x, &seen->y);
    seen->width = gtk_widget_get_allocated_width(GTK_WIDGET(window));
    seen->height = gtk_widget_get_allocated_height(GTK_WIDGET(window));
    GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
    seen->rootWidth = gdk_window_get_width(root);
    seen->rootHeight = gdk_window_get_height(root);
    if (GdkPixbuf* icon = gtk_window_get_icon(window)) {
        seen->iconWidth = gdk_pixbuf_get_width(icon);
    }

    // The base units follow from the client size in dialog units.
    const platform::DialogTemplate& t = setupDialogTemplate();
    const int charWidth = inferBaseUnit(seen->width, t.width, 4);
    const int charHeight = inferBaseUnit(seen->height, t.height, 8);
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const platform::ControlTemplate& c = t.controls[i];
        const std::string name = controlName(c, i);
        GtkWidget* w = findWidget(GTK_WIDGET(window), name);
        if (!w) {
            seen->missing.push_back(name);
            continue;
        }
        const platform::Rect r = platform::dialogUnitsToPixels(c.x, c.y, c.width, c.height, charWidth, charHeight);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        const bool text = c.kind == platform::ControlKind::CheckBox || c.kind == platform::ControlKind::Label;
        const bool widthOk = text ? a.width >= r.right - r.left // a label may need a little more than Win32's font
                                  : a.width == r.right - r.left;
        const bool heightOk = c.kind == platform::ControlKind::DropDownList || text || a.height == r.bottom - r.top;
        if (a.x != r.left || a.y != r.top || !widthOk || !heightOk || a.x + a.width > seen->width ||
            a.y + a.height > seen->height) {
            seen->misplaced.push_back(name + " at " + std::to_string(a.x) + "," + std::to_string(a.y) + " " +
                                      std::to_string(a.width) + "x" + std::to_string(a.height));
        }
    }

    seen->tabOrder = focusChain(window);
    seen->focusOnOpen = focusedControl(window);
    // Tab, as the key binding moves it, once round the dialog.
    for (int press = 0; press < 8; ++press) {
        g_signal_emit_by_name(window, "move-focus", GTK_DIR_TAB_FORWARD);
        seen->tabWalk.push_back(focusedControl(window));
    }

    GtkWidget* resolution = findWidget(GTK_WIDGET(window), "control-1023");
    GtkWidget* refresh = findWidget(GTK_WIDGET(window), "control-1024");
    GtkWidget* aspect = findWidget(GTK_WIDGET(window), "control-1022");
    GtkWidget* fullscreen = findWidget(GTK_WIDGET(window), "control-1005");
    GtkWidget* alwaysOnTop = findWidget(GTK_WIDGET(window), "control-1007");
    GtkWidget* lowRes = findWidget(GTK_WIDGET(window), "control-1008");
    GtkWidget* play = findWidget(GTK_WIDGET(window), "control-1");
    if (!resolution || !refresh || !aspect || !fullscreen || !alwaysOnTop || !lowRes || !play) {
        gtk_window_close(window);
        return G_SOURCE_REMOVE;
    }
    seen->resolutionOnOpen = activeText(resolution);
    seen->refreshOnOpen = activeText(refresh);
    seen->alwaysOnTopSensitiveOnOpen = gtk_widget_get_sensitive(alwaysOnTop);

    // As the viewer would: another resolution, its lower rate, a window
    // instead of fullscreen, low-resolution targets, 16:10; then Play.
    gtk_combo_box_set_active(GTK_COMBO_BOX(resolution), 1); // "800 x 600"
    seen->refreshAfterPick = activeText(refresh);
    gtk_combo_box_set_active(GTK_COMBO_BOX(refresh), 0);
    gtk_button_clicked(GTK_BUTTON(fullscreen));
    seen->alwaysOnTopSensitiveAfterFullscreenOff = gtk_widget_get_sensitive(alwaysOnTop);
    gtk_button_clicked(GTK_BUTTON(lowRes));
    gtk_combo_box_set_active(GTK_COMBO_BOX(aspect), 1);
    gtk_button_clicked(GTK_BUTTON(play));
    return G_SOURCE_REMOVE;
}

// Closes a dialog that did not close itself, so a fault fails the test
// instead of hanging it.
gboolean watchdog(gpointer data)
{
    if (GtkWindow* window = findDialogWindow("Quillbar - M3917", false)) {
        static_cast<Seen*>(data)->watchdogFired = true;
        gtk_window_close(window);
    }
    return G_SOURCE_CONTINUE;
}

TEST(SetupDialogGtk, OpensCentredWithEveryControlInPlaceAndPlayStoresTheChoices)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
    // A server of its own: on the shared one, keys another test types reach
    // the window under the pointer, and the dialog opens right under it.
    OwnXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    // There is no accessibility bus under Xvfb; GTK would only warn about it.
    setenv("NO_AT_BRIDGE", "1", 0);
    DisplaySettings settings(scriptedModes(
        {{640, 480, 32, 60}, {800, 600, 32, 60}, {800, 600, 32, 75}, {1024, 768, 32, 60}, {1024, 768, 32, 75}}));
    Seen seen;
    const guint act = g_timeout_add(20, actOnDialog, &seen);
    const guint guard = g_timeout_add_seconds(10, watchdog, &seen);
    settings.runDialog();
    g_source_remove(guard);
    if (!seen.found) {
        g_source_remove(act);
    }

    ASSERT_TRUE(seen.found) << "the dialog never appeared";
    EXPECT_FALSE(seen.watchdogFired) << "Play did not close the dialog";
    EXPECT_EQ(seen.title, "Quillbar - M3917");
    EXPECT_EQ(seen.x, seen.rootWidth / 2 - seen.width / 2);
    EXPECT_EQ(seen.y, seen.rootHeight / 2 - seen.height / 2);
    EXPECT_EQ(seen.iconWidth, 32);
    EXPECT_TRUE(seen.missing.empty()) << seen.missing.front();
    for (const std::string& m : seen.misplaced) {
        ADD_FAILURE() << "misplaced: " << m;
    }
    // Tab goes through the controls in the order they stand, row by row;
    // the focus starts on Play, so Enter plays.
    EXPECT_EQ(seen.tabOrder,
              (std::vector<std::string>{"control-1023", "control-1024", "control-1022", "control-1005", "control-1007",
                                        "control-1008", "control-1009", "control-1", "control-2"}));
    EXPECT_EQ(seen.focusOnOpen, "control-1");
    // "Always on top" is disabled while Fullscreen is checked: Tab passes it.
    EXPECT_EQ(seen.tabWalk, (std::vector<std::string>{"control-2", "control-1023", "control-1024", "control-1022",
                                                      "control-1005", "control-1008", "control-1009", "control-1"}));
    EXPECT_EQ(seen.resolutionOnOpen, "1024 x 768");
    EXPECT_EQ(seen.refreshOnOpen, "75 hz");
    EXPECT_FALSE(seen.alwaysOnTopSensitiveOnOpen);
    EXPECT_EQ(seen.refreshAfterPick, "75 hz");
    EXPECT_TRUE(seen.alwaysOnTopSensitiveAfterFullscreenOff);

    EXPECT_TRUE(settings.startRequested);
    EXPECT_EQ(settings.width(), 800);
    EXPECT_EQ(settings.height(), 600);
    EXPECT_EQ(settings.refreshRate, 60);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_TRUE(settings.alwaysOnTop);
    EXPECT_TRUE(settings.lowResRenderTargets);
    EXPECT_EQ(settings.aspectRatioIndex, 1);

    // Closed and gone once runDialog has returned.
    EXPECT_EQ(findDialogWindow("Quillbar - M3917"), nullptr);
}

} // namespace
