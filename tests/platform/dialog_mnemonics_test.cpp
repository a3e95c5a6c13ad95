// The real setup dialog's keyboard mnemonics on GTK under Xvfb: every control
// the viewer acts on (the buttons, the check boxes, and each drop-down list
// through the group box around it) has its own Alt letter, the labels still
// show the texts as they were, and the letters act: a check box's toggles it,
// a list's moves the focus to it, Quit's ends the dialog storing nothing.
#include "gtk_dialog_support.h"
#include "own_x_server.h"
#include "platform/dialog.h"
#include "setup/display_settings.h"
#include "setup/setup_dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// In sanitizer builds: fontconfig keeps its font cache until exit by design.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr const char* kTitle = "Quillbar - M3917";

struct Mnemonic {
    std::string control; // the widget's name
    std::string expectedText;
    std::string shownText;
    guint key = GDK_KEY_VoidSymbol;
};

struct Seen {
    bool found = false;
    bool watchdogFired = false;
    std::vector<Mnemonic> mnemonics;
    std::vector<std::string> unlabelled; // controls without a mnemonic label
    bool lowResBefore = false;
    bool lowResToggledByItsLetter = false;
    std::string focusAfterAspectLetter;
    std::string focusAfterResolutionLetter;
};

struct LabelSearch {
    GtkWidget* target;
    GtkLabel* found;
};

void findLabelFor(GtkWidget* widget, gpointer data)
{
    auto* search = static_cast<LabelSearch*>(data);
    if (search->found != nullptr)
        return;
    if (GTK_IS_LABEL(widget) && gtk_label_get_mnemonic_widget(GTK_LABEL(widget)) == search->target) {
        search->found = GTK_LABEL(widget);
        return;
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), findLabelFor, data);
}

// The label whose mnemonic acts on `target`, or null.
GtkLabel* mnemonicLabelOf(GtkWidget* root, GtkWidget* target)
{
    LabelSearch search{target, nullptr};
    findLabelFor(root, &search);
    return search.found;
}

// The group box's text around the list, as the template places it.
std::string groupTextAround(const platform::DialogTemplate& t, const platform::ControlTemplate& list)
{
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const platform::ControlTemplate& g = t.controls[i];
        if (g.kind == platform::ControlKind::GroupBox && g.text != nullptr && g.x <= list.x && g.y <= list.y &&
            list.x + list.width <= g.x + g.width && list.y <= g.y + g.height)
            return g.text;
    }
    return "";
}

std::string focusedControl(GtkWindow* window)
{
    for (GtkWidget* w = gtk_window_get_focus(window); w; w = gtk_widget_get_parent(w)) {
        const std::string name = gtk_widget_get_name(w);
        if (name.rfind("control-", 0) == 0)
            return name;
    }
    return "";
}

guint keyOf(const Seen& seen, const std::string& control)
{
    for (const Mnemonic& m : seen.mnemonics)
        if (m.control == control)
            return m.key;
    return GDK_KEY_VoidSymbol;
}

// Once the check box's press is over: its state, then Quit by its letter.
gboolean afterThePress(gpointer data)
{
    auto* seen = static_cast<Seen*>(data);
    GtkWindow* window = findDialogWindow(kTitle);
    if (window == nullptr)
        return G_SOURCE_REMOVE;
    if (GtkWidget* lowRes = findWidget(GTK_WIDGET(window), "control-1008"))
        seen->lowResToggledByItsLetter = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lowRes)) != seen->lowResBefore;
    gtk_window_mnemonic_activate(window, keyOf(*seen, "control-2"), GDK_MOD1_MASK);
    return G_SOURCE_REMOVE;
}

gboolean actOnDialog(gpointer data)
{
    auto* seen = static_cast<Seen*>(data);
    GtkWindow* window = findDialogWindow(kTitle);
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window)))
        return G_SOURCE_CONTINUE;
    seen->found = true;
    const platform::DialogTemplate& t = setupDialogTemplate();
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const platform::ControlTemplate& c = t.controls[i];
        const bool acted = c.kind == platform::ControlKind::PushButton || c.kind == platform::ControlKind::CheckBox ||
                           c.kind == platform::ControlKind::DropDownList;
        if (!acted)
            continue;
        const std::string name = controlName(c, i);
        GtkWidget* widget = findWidget(GTK_WIDGET(window), name);
        GtkLabel* label = widget ? mnemonicLabelOf(GTK_WIDGET(window), widget) : nullptr;
        if (label == nullptr) {
            seen->unlabelled.push_back(name);
            continue;
        }
        const std::string expected =
            c.kind == platform::ControlKind::DropDownList ? groupTextAround(t, c) : std::string(c.text);
        seen->mnemonics.push_back({name, expected, gtk_label_get_text(label), gtk_label_get_mnemonic_keyval(label)});
    }

    // Alt and the letter, as GTK's key handling takes them. A list's letter
    // moves the focus at once; a button's shows the press for a moment first.
    gtk_window_mnemonic_activate(window, keyOf(*seen, "control-1022"), GDK_MOD1_MASK);
    seen->focusAfterAspectLetter = focusedControl(window);
    gtk_window_mnemonic_activate(window, keyOf(*seen, "control-1023"), GDK_MOD1_MASK);
    seen->focusAfterResolutionLetter = focusedControl(window);
    if (GtkWidget* lowRes = findWidget(GTK_WIDGET(window), "control-1008")) {
        seen->lowResBefore = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lowRes));
        gtk_window_mnemonic_activate(window, keyOf(*seen, "control-1008"), GDK_MOD1_MASK);
    }
    g_timeout_add(600, afterThePress, seen);
    return G_SOURCE_REMOVE;
}

gboolean watchdog(gpointer data)
{
    if (GtkWindow* window = findDialogWindow(kTitle, false)) {
        static_cast<Seen*>(data)->watchdogFired = true;
        gtk_window_close(window);
    }
    return G_SOURCE_CONTINUE;
}

TEST(DialogMnemonics, EveryControlHasItsOwnLetterAndTheLettersAct)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // A server of its own: on the shared one, keys another test types reach
    // the window under the pointer, and the dialog opens right under it.
    OwnXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    DisplaySettings settings(scriptedModes({{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}}));
    Seen seen;
    const guint act = g_timeout_add(20, actOnDialog, &seen);
    const guint guard = g_timeout_add_seconds(10, watchdog, &seen);
    settings.runDialog();
    g_source_remove(guard);
    if (!seen.found)
        g_source_remove(act);

    ASSERT_TRUE(seen.found) << "the dialog never appeared";
    for (const std::string& name : seen.unlabelled)
        ADD_FAILURE() << name << " has no mnemonic label";
    // Play, Quit, three lists, four check boxes.
    EXPECT_EQ(seen.mnemonics.size(), 9u);
    std::set<guint> keys;
    for (const Mnemonic& m : seen.mnemonics) {
        SCOPED_TRACE(m.control);
        EXPECT_NE(m.key, static_cast<guint>(GDK_KEY_VoidSymbol)) << "no letter";
        EXPECT_TRUE(keys.insert(gdk_keyval_to_lower(m.key)).second) << "a letter two controls share";
        EXPECT_EQ(m.shownText, m.expectedText) << "the text shown is not the control's own";
        const std::string text = m.expectedText;
        bool inText = false;
        for (char ch : text)
            inText = inText || gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<unsigned char>(ch))) ==
                                   gdk_keyval_to_lower(m.key);
        EXPECT_TRUE(inText) << "the letter is not one of its text";
    }
    EXPECT_TRUE(seen.lowResToggledByItsLetter);
    EXPECT_EQ(seen.focusAfterAspectLetter, "control-1022");
    EXPECT_EQ(seen.focusAfterResolutionLetter, "control-1023");
    EXPECT_FALSE(seen.watchdogFired) << "Quit's letter did not end the dialog";
    EXPECT_FALSE(settings.startRequested);
}

} // namespace
