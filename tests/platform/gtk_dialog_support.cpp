/*
 * Lets a test reach a live GTK dialog from inside its main loop: a window is found by title, and a
 * widget below it by a depth-first search on its name. Other helpers rebuild the names controls
 * are searched by, work a font unit back from a measured size, and read the focus order and a
 * combo's text.
 */
#include "gtk_dialog_support.h"

#include <cstring>

GtkWindow* findDialogWindow(const char* title, bool mappedOnly)
{
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        const char* t = gtk_window_get_title(w);
        if (t && std::strcmp(t, title) == 0 && (!mappedOnly || gtk_widget_get_mapped(GTK_WIDGET(w)))) {
            found = w;
        }
    }
    // Frees only the list cells; the windows still belong to GTK, so the returned pointer is
    // borrowed.
    g_list_free(windows);
    return found;
}

namespace {

struct Search {
    const std::string* name;
    GtkWidget* found;
};

void visit(GtkWidget* widget, gpointer data)
{
    auto* s = static_cast<Search*>(data);
    if (s->found) {
        return;
    }
    if (*s->name == gtk_widget_get_name(widget)) {
        s->found = widget;
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        // Unlike foreach, forall also reaches a container's internal children.
        gtk_container_forall(GTK_CONTAINER(widget), visit, data);
    }
}

} // namespace

GtkWidget* findWidget(GtkWidget* root, const std::string& name)
{
    Search s{&name, nullptr};
    visit(root, &s);
    return s.found;
}

std::string controlName(const platform::ControlTemplate& control, std::size_t index)
{
    if (control.id != platform::kNoControlId) {
        return "control-" + std::to_string(control.id);
    }
    // Counts from one, so index 0 without an id gives "control-item-1".
    return "control-item-" + std::to_string(index + 1);
}

int inferBaseUnit(int pixels, int dialogUnits, int divisor)
{
    // Tries units 1 to 199 upwards, so when rounding lets several fit, the smallest is returned.
    for (int unit = 1; unit < 200; ++unit) {
        const platform::Rect r = divisor == 4 ? platform::dialogUnitsToPixels(0, 0, dialogUnits, 0, unit, 1)
                                              : platform::dialogUnitsToPixels(0, 0, 0, dialogUnits, 1, unit);
        if ((divisor == 4 ? r.right : r.bottom) == pixels) {
            return unit;
        }
    }
    return -1;
}

std::vector<std::string> focusChain(GtkWindow* window)
{
    std::vector<std::string> names;
    GtkWidget* container = gtk_bin_get_child(GTK_BIN(window));
    GList* chain = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool set =
        container && GTK_IS_CONTAINER(container) && gtk_container_get_focus_chain(GTK_CONTAINER(container), &chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (set) {
        for (GList* l = chain; l; l = l->next) {
            names.push_back(gtk_widget_get_name(GTK_WIDGET(l->data)));
        }
        g_list_free(chain);
    }
    return names;
}

std::string activeText(GtkWidget* combo)
{
    // GTK returns a newly allocated string, or null with nothing selected, hence the copy and the
    // free.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

DisplayModeEnumerator scriptedModes(std::vector<DisplayMode> modes)
{
    // Captures the modes by copy, so the enumerator outlives this call's argument.
    return [modes](int index, DisplayMode& out) {
        if (index < 0 || index >= static_cast<int>(modes.size())) {
            return false;
        }
        out = modes[static_cast<std::size_t>(index)];
        return true;
    };
}
