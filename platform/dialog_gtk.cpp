// The dialog toolkit on GTK 3: a non-resizable top-level window holding a
// GtkFixed, on which every control of the template sits at its rectangle in
// dialog units mapped to pixels through the dialog font. GTK's signals are
// turned into the handler's messages here, and only here. Every control the
// viewer acts on has a mnemonic (Alt and a letter of its text, mnemonics.h);
// a drop-down list takes the one of the group box around it.
#include "platform/dialog.h"
#include "platform/display_connection.h"
#include "platform/mnemonics.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace platform {

namespace {

// Doubles as the CSS id of the window, because GTK matches "#name" selectors against widget names.
// The literal rules in dialogCss repeat this text, so both must change together or the rules stop
// matching.
constexpr const char* kWindowName = "m3917-dialog";

// Initialises GTK at most once and remembers the outcome: -1 is untried, 0 failed, 1 ready. A
// failure is kept too, so a later call answers false without trying the display again. The static
// is plain and unlocked, which fits the rule that dialogs run on the main thread.
bool gtkReady()
{
    static int state = -1;
    if (state < 0) {
        // GTK would otherwise switch the whole process to the user's locale,
        // and the show after the dialog formats and parses numbers with the C
        // library ("0.5" must not become "0,5").
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        // GTK's own handler for a lost X server ends the process silently.
        if (state == 1)
            sayWhenDisplayIsLost();
    }
    return state == 1;
}

// Win32 draws dialog controls small and tight; GTK's theme pads them for a
// touch screen. Keep the controls inside the rectangles the template gives.
std::string dialogCss(const DialogTemplate& t)
{
    // Only this first rule depends on the template. A null font name falls back to sans-serif and
    // a size of zero or less to 8, so the rule always has a usable family and size; build later
    // measures its base units with this font.
    char font[256];
    std::snprintf(font, sizeof font, "#%s { font-family: \"%s\", sans-serif; font-size: %dpt; }\n", kWindowName,
                  t.fontName ? t.fontName : "sans-serif", t.fontPoints > 0 ? t.fontPoints : 8);
    std::string css = font;
    css += "#m3917-dialog button { padding: 0px 6px; min-height: 0px; min-width: 0px; }\n"
           "#m3917-dialog combobox button { padding: 1px 4px; min-height: 0px; }\n"
           "#m3917-dialog combobox arrow { min-width: 10px; min-height: 10px; }\n"
           "#m3917-dialog checkbutton { padding: 0px; min-height: 0px; }\n"
           "#m3917-dialog checkbutton check { margin: 0px 3px 0px 0px; min-width: 12px;"
           " min-height: 12px; }\n"
           "#m3917-dialog frame > label { margin: 0px 2px; }\n";
    return css;
}

// Ties a template entry to the widget made for it. Both pointers are borrowed: layout points into
// the template's control array, and the widget belongs to its GTK container, so neither may be
// used once the window is destroyed.
struct Control {
    const ControlTemplate* layout = nullptr;
    GtkWidget* widget = nullptr;
    int entries = 0; // drop-down lists: how many entries were added
};

// Serves one dialog from start to end: build once, then run once if build answered true. The
// signal handlers get `this` as their user data, so the object must not move or die while the
// window exists; run destroys the window before it returns.
class GtkDialog final : public DialogWindow {
public:
    GtkDialog(const DialogTemplate& t, DialogProc proc) : template_(t), proc_(proc) {}

    // The style provider was added for the whole screen, not just this window, so it has to be
    // taken off again or it would go on applying to later GTK windows of the process. loop_ is
    // still null when the handler ended the dialog during kDialogInit, and css_ is null when build
    // found no screen.
    ~GtkDialog() override
    {
        if (loop_) {
            g_main_loop_unref(loop_);
        }
        if (css_) {
            gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
            g_object_unref(css_);
        }
    }

    bool build();
    std::intptr_t run(std::intptr_t initParam);

    // DialogWindow
    void setUserData(void* data) override { userData_ = data; }
    void* userData() const override { return userData_; }
    bool desktopRect(Rect& out) const override;
    // Answers from the position last given to moveTopmost and the client size worked out in build,
    // without asking GTK. It therefore works before the window is shown, and starts at 0, 0, where
    // build puts the window.
    Rect windowRect() const override { return Rect{x_, y_, x_ + pixelWidth_, y_ + pixelHeight_}; }
    bool workArea(Rect& out) const override;
    Rect frameMargins() const override;
    void moveTopmost(int x, int y) override;
    void showAndActivate() override;
    void setLargeIcon(const unsigned char* rgba, int width, int height) override;
    int addString(int id, const char* text) override;
    void resetContent(int id) override;
    int entryCount(int id) const override;
    void setCurSel(int id, int index) override;
    int curSel(int id) const override;
    void setCheck(int id, bool checked) override;
    bool isChecked(int id) const override;
    void enableControl(int id, bool enabled) override;
    void endDialog(std::intptr_t result) override;
    std::intptr_t sendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // Calls the handler directly, with no queue, so a message sent from inside the handler is
        // finished before the sending call returns. Neither quiet_ nor ended_ is looked at here;
        // callers that need those checks make them first.
        return proc_(*this, message, wParam, lParam);
    }

private:
    Control* find(int id, ControlKind kind);
    const Control* find(int id, ControlKind kind) const;
    GtkWidget* makeWidget(const ControlTemplate& c);
    const ControlTemplate* groupAround(const ControlTemplate& list) const;
    void chooseMnemonics();
    std::string labelText(const ControlTemplate& c) const;
    const DialogBitmap* bitmap(int id) const;
    // The gate for what the user does to controls: a notification is dropped while the dialog
    // changes a control itself (quiet_ above 0) and once endDialog was called. Esc, close and
    // destroy do not pass through here.
    void command(int id, int notification)
    {
        if (quiet_ == 0 && !ended_) {
            sendMessage(kDialogCommand, makeCommandParam(id, notification), 0);
        }
    }

    static void onClicked(GtkButton* button, gpointer self);
    static void onToggled(GtkToggleButton* button, gpointer self);
    static void onChanged(GtkComboBox* combo, gpointer self);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static void onDestroy(GtkWidget*, gpointer self);

    // Held by reference, and the maps below use addresses of its controls as keys, so the template
    // and its control array must stay in place as long as this object lives.
    const DialogTemplate& template_;
    DialogProc proc_;
    void* userData_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    GtkWidget* window_ = nullptr;
    // Holds only controls with an id. One made with kNoControlId is on screen but cannot be found
    // here, so it sends no messages and cannot be changed through DialogWindow.
    std::map<int, Control> controls_;
    // In the order the template lists them, unlike the Tab chain, which follows tabOrder; the
    // first entry is the one that gets the focus in showAndActivate.
    std::vector<GtkWidget*> tabStops_;
    // The texts of the controls that have a mnemonic, in GTK's form; a group
    // box's is for the list inside it.
    std::map<const ControlTemplate*, std::string> mnemonicTexts_;
    // Maps a group box to the list that its letter leads to. chooseMnemonics fills it and
    // makeWidget reads it to decide whether the frame needs a mnemonic label.
    std::map<const ControlTemplate*, const ControlTemplate*> listInGroup_;
    // Kept until all the widgets exist, since a group box may be created before its list and the
    // label can only be pointed at a widget that is there.
    std::vector<std::pair<GtkWidget*, int>> groupLabels_; // a group's label and its list's id
    int charWidth_ = 0;
    int charHeight_ = 0;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    int x_ = 0;
    int y_ = 0;
    int quiet_ = 0; // > 0 while the dialog changes its own controls
    bool ended_ = false;
    // GTK may emit "destroy" more than once for a widget; this keeps the handler to a single
    // kDialogDestroy.
    bool destroySent_ = false;
    std::intptr_t result_ = 0;
    GMainLoop* loop_ = nullptr;
};

// Keeps GTK's change signals from reaching the handler while the dialog
// itself changes a control, as Win32 sends nothing for CB_SETCURSEL and
// BM_SETCHECK.
class Quiet {
public:
    // GTK emits its change signals inside the call that makes the change, so holding one of these
    // for the scope is enough. A counter rather than a flag lets scopes nest: the inner one ending
    // leaves the count at 1, still quiet.
    explicit Quiet(int& counter) : counter_(counter) { ++counter_; }
    ~Quiet() { --counter_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int& counter_;
};

const DialogBitmap* GtkDialog::bitmap(int id) const
{
    for (std::size_t i = 0; i < template_.bitmapCount; ++i) {
        if (template_.bitmaps[i].id == id) {
            return &template_.bitmaps[i];
        }
    }
    return nullptr;
}

// The named group box whose rectangle holds the list's.
const ControlTemplate* GtkDialog::groupAround(const ControlTemplate& list) const
{
    for (std::size_t i = 0; i < template_.controlCount; ++i) {
        const ControlTemplate& g = template_.controls[i];
        // Left, top and right edges must fit, but at the bottom only the list's top is checked,
        // because its height counts the dropped-down part. A list at y 20 with height 80 still
        // belongs to a group from y 10 to 40. The first match in template order wins.
        if (g.kind == ControlKind::GroupBox && g.text != nullptr && g.x <= list.x && g.y <= list.y &&
            list.x + list.width <= g.x + g.width && list.y <= g.y + g.height)
            return &g;
    }
    return nullptr;
}

// In the order Tab goes, so that the first controls get the first letters of
// their words.
void GtkDialog::chooseMnemonics()
{
    // One picker serves the whole dialog, so each pick can take account of the letters handed out
    // before it.
    MnemonicPicker picker;
    for (const std::size_t index : tabOrder(template_)) {
        const ControlTemplate& c = template_.controls[index];
        const ControlTemplate* labelled = nullptr;
        if (c.kind == ControlKind::PushButton || c.kind == ControlKind::CheckBox)
            labelled = &c;
        else if (c.kind == ControlKind::DropDownList)
            labelled = groupAround(c);
        // The count check covers a group box around two lists: the first list in tab order gets
        // the group's letter, and the second is passed over so that it does not replace it.
        if (labelled == nullptr || labelled->text == nullptr || mnemonicTexts_.count(labelled) != 0)
            continue;
        mnemonicTexts_[labelled] = withMnemonic(labelled->text, picker.pick(labelled->text));
        if (labelled != &c)
            listInGroup_[labelled] = &c;
    }
}

// The control's text in GTK's mnemonic form (the same text shown).
std::string GtkDialog::labelText(const ControlTemplate& c) const
{
    const auto it = mnemonicTexts_.find(&c);
    if (it != mnemonicTexts_.end())
        return it->second;
    // Text without a letter goes through withMnemonic as well, because the widgets are made with
    // GTK's "_with_mnemonic" constructors, which read an underscore in the text as a marker.
    return withMnemonic(c.text ? c.text : "", std::string::npos);
}

// Needs chooseMnemonics to have run, as the labels and the choice of frame depend on its maps. The
// signals are connected here, but their handlers find a widget only once build has entered it in
// controls_.
GtkWidget* GtkDialog::makeWidget(const ControlTemplate& c)
{
    const char* text = c.text ? c.text : "";
    switch (c.kind) {
    case ControlKind::PushButton: {
        GtkWidget* w = gtk_button_new_with_mnemonic(labelText(c).c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(onClicked), this);
        return w;
    }
    case ControlKind::CheckBox: {
        GtkWidget* w = gtk_check_button_new_with_mnemonic(labelText(c).c_str());
        g_signal_connect(w, "toggled", G_CALLBACK(onToggled), this);
        return w;
    }
    case ControlKind::DropDownList: {
        GtkWidget* w = gtk_combo_box_text_new();
        g_signal_connect(w, "changed", G_CALLBACK(onChanged), this);
        return w;
    }
    case ControlKind::GroupBox: {
        const auto list = listInGroup_.find(&c);
        if (list == listInGroup_.end())
            return gtk_frame_new(c.text);
        GtkWidget* frame = gtk_frame_new(nullptr);
        GtkWidget* label = gtk_label_new_with_mnemonic(labelText(c).c_str());
        gtk_frame_set_label_widget(GTK_FRAME(frame), label);
        groupLabels_.emplace_back(label, list->second->id);
        return frame;
    }
    case ControlKind::Label: {
        GtkWidget* w = gtk_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        return w;
    }
    case ControlKind::Picture: {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        const DialogBitmap* b = bitmap(c.bitmapId);
        if (b && b->rgb && b->width > 0 && b->height > 0) {
            // The pixbuf uses the caller's bytes without copying them and has no function to free
            // them, which is why the bitmap must outlive the dialog. The image takes its own
            // reference, so ours is dropped straight away.
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(b->rgb, GDK_COLORSPACE_RGB, FALSE, 8, b->width, b->height,
                                                         b->width * 3, nullptr, nullptr);
            GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
            g_object_unref(pixbuf);
            gtk_container_add(GTK_CONTAINER(frame), image);
            // A centred Win32 bitmap fills the rest of its box with the colour
            // of its top left pixel, so the picture reads as one piece.
            char css[128];
            // The first three bytes are the top left pixel: 0, 128, 255 gives "#0080ff". The
            // provider is added to this frame's own style context, so other frames, the group
            // boxes among them, keep their background.
            std::snprintf(css, sizeof css, "frame { background-color: #%02x%02x%02x; }", b->rgb[0], b->rgb[1],
                          b->rgb[2]);
            GtkCssProvider* provider = gtk_css_provider_new();
            gtk_css_provider_load_from_data(provider, css, -1, nullptr);
            gtk_style_context_add_provider(gtk_widget_get_style_context(frame), GTK_STYLE_PROVIDER(provider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(provider);
        }
        return frame;
    }
    }
    // Reached only with a kind outside the enum; build skips such a control.
    return nullptr;
}

// Creates the window hidden. The order matters: the style sheet goes in before the text is
// measured, the measure gives the pixel sizes, and the mnemonics are chosen before the widgets
// that show them. The screen is checked before anything is made, so a false answer leaves nothing
// to undo.
bool GtkDialog::build()
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) {
        return false;
    }
    css_ = gtk_css_provider_new();
    const std::string css = dialogCss(template_);
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, kWindowName);
    gtk_window_set_title(GTK_WINDOW(window_), template_.caption ? template_.caption : "");
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);

    // The dialog's base units, as Win32 takes them: the average width of the
    // 52 Latin letters, and the font's full height.
    PangoLayout* layout =
        gtk_widget_create_pango_layout(window_, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    g_object_unref(layout);
    // Halves the width per letter pair with rounding, as the text has 52 letters. A width of 312
    // gives 12 per pair and (12 + 1) / 2 = 6; a width of 338 gives 13 and (13 + 1) / 2 = 7.
    charWidth_ = (textWidth / 26 + 1) / 2;
    charHeight_ = textHeight;
    // Without a usable measure every control would shrink to nothing, so a fixed 6 x 13 pixel
    // character stands in.
    if (charWidth_ <= 0 || charHeight_ <= 0) {
        charWidth_ = 6;
        charHeight_ = 13;
    }

    // With the origin at 0, 0 the right and bottom edges are the width and height. A dialog 200
    // units wide with a 6 pixel character comes to 200 * 6 / 4 = 300 pixels.
    const Rect client = dialogUnitsToPixels(0, 0, template_.width, template_.height, charWidth_, charHeight_);
    pixelWidth_ = client.right;
    pixelHeight_ = client.bottom;

    chooseMnemonics();
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, pixelWidth_, pixelHeight_);
    gtk_container_add(GTK_CONTAINER(window_), fixed);

    for (std::size_t i = 0; i < template_.controlCount; ++i) {
        const ControlTemplate& c = template_.controls[i];
        GtkWidget* w = makeWidget(c);
        if (!w) {
            continue;
        }
        const Rect r = dialogUnitsToPixels(c.x, c.y, c.width, c.height, charWidth_, charHeight_);
        // A drop-down list's height counts the dropped part; the closed box
        // keeps its natural height.
        const int height = c.kind == ControlKind::DropDownList ? -1 : r.bottom - r.top;
        gtk_widget_set_size_request(w, r.right - r.left, height);
        char name[48];
        if (c.id != kNoControlId) {
            std::snprintf(name, sizeof name, "control-%d", c.id);
        } else {
            std::snprintf(name, sizeof name, "control-item-%zu", i + 1);
        }
        gtk_widget_set_name(w, name);
        gtk_fixed_put(GTK_FIXED(fixed), w, r.left, r.top);
        if (c.tabStop) {
            tabStops_.push_back(w);
        } else {
            // A control that is not a tab stop cannot take the keyboard focus at all, so clicking
            // it leaves the focus where it was.
            gtk_widget_set_can_focus(w, FALSE);
        }
        if (c.id != kNoControlId) {
            // Ids must be unique within a template: a second control with the same id would
            // replace the first here, and the first widget could then no longer be found.
            controls_[c.id] = Control{&c, w, 0};
        }
    }

    // A group's letter moves the focus to the list inside it.
    for (const auto& [label, listId] : groupLabels_) {
        const auto it = controls_.find(listId);
        if (it != controls_.end())
            gtk_label_set_mnemonic_widget(GTK_LABEL(label), it->second.widget);
    }

    // Tab goes through the controls in the order they stand; GTK's own order
    // inside a GtkFixed is by child position in ways that differ from
    // reading order, so the chain is given explicitly.
    GList* chain = nullptr;
    for (const std::size_t index : tabOrder(template_)) {
        const ControlTemplate& c = template_.controls[index];
        const auto it = c.id != kNoControlId ? controls_.find(c.id) : controls_.end();
        // Tab stops without an id are not in controls_ and so do not join the chain.
        if (it != controls_.end()) {
            chain = g_list_append(chain, it->second.widget);
        }
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);

    // Enter presses the first push button (Win32's IDOK), unless a button has the focus.
    const auto ok = controls_.find(1);
    // The kind is checked because only a button makes sense as the default; id 1 on another
    // control leaves Enter without one. GTK needs the widget marked as able to be the default
    // before the window accepts it.
    if (ok != controls_.end() && ok->second.layout->kind == ControlKind::PushButton) {
        gtk_widget_set_can_default(ok->second.widget, TRUE);
        gtk_window_set_default(GTK_WINDOW(window_), ok->second.widget);
    }

    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    // Realizing creates the underlying window without showing it, so the handler can already ask
    // for the work area of its monitor during kDialogInit.
    gtk_widget_realize(window_);
    return true;
}

// Sends kDialogInit, waits in the loop and then takes the window down. A handler that calls
// endDialog during kDialogInit skips both the showing and the loop, and its result is answered all
// the same.
std::intptr_t GtkDialog::run(std::intptr_t initParam)
{
    sendMessage(kDialogInit, 0, initParam);
    if (!ended_ && !gtk_widget_get_visible(window_)) {
        // A modal dialog shows itself even when its handler did not.
        gtk_widget_show_all(window_);
    }
    if (!ended_) {
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop_);
    }
    // Emits "destroy", so the handler gets kDialogDestroy in this call. window_ and controls_ are
    // cleared only afterwards, because both must still be there while it handles that message.
    gtk_widget_destroy(window_);
    window_ = nullptr;
    controls_.clear();
    // Let the X server take the window down before the show opens its own.
    while (gtk_events_pending()) {
        // FALSE means do not block: the loop handles what is pending and stops. The flush after it
        // sends requests still in the client's buffer, which no main loop is left to send.
        gtk_main_iteration_do(FALSE);
    }
    gdk_display_flush(gdk_display_get_default());
    return result_;
}

// Matching the kind as well as the id lets the callers cast the widget without a further check.
// The pointer stays good while controls are added, as a std::map does not move its entries.
Control* GtkDialog::find(int id, ControlKind kind)
{
    const auto it = controls_.find(id);
    if (it == controls_.end() || it->second.layout->kind != kind) {
        return nullptr;
    }
    return &it->second;
}

const Control* GtkDialog::find(int id, ControlKind kind) const
{
    const auto it = controls_.find(id);
    if (it == controls_.end() || it->second.layout->kind != kind) {
        return nullptr;
    }
    return &it->second;
}

bool GtkDialog::desktopRect(Rect& out) const
{
    GdkScreen* screen = gdk_screen_get_default();
    GdkWindow* root = screen ? gdk_screen_get_root_window(screen) : nullptr;
    if (!root) {
        return false;
    }
    out = Rect{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
    return out.right > 0 && out.bottom > 0;
}

bool GtkDialog::workArea(Rect& out) const
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        return false;
    }
    // Prefers the monitor the dialog is on, then the primary one, then the first; with none, or
    // with an empty work area, the whole desktop is answered. On a second monitor the rectangle
    // need not start at 0, 0.
    GdkWindow* own = window_ ? gtk_widget_get_window(window_) : nullptr;
    GdkMonitor* monitor =
        own ? gdk_display_get_monitor_at_window(display, own) : gdk_display_get_primary_monitor(display);
    if (!monitor) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) {
        return desktopRect(out);
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width <= 0 || area.height <= 0) {
        return desktopRect(out);
    }
    out = Rect{area.x, area.y, area.x + area.width, area.y + area.height};
    return true;
}

Rect GtkDialog::frameMargins() const
{
    GdkWindow* own = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!own || !gtk_widget_get_mapped(window_)) {
        return Rect{};
    }
    // The frame's rectangle against the client area's, both in root
    // coordinates; equal without a window manager.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(own, &x, &y);
    const int width = gdk_window_get_width(own);
    const int height = gdk_window_get_height(own);
    Rect m;
    // For a frame at 100, 50 of 410 x 330 around a client area at 105, 75 of 400 x 300, this gives
    // left 5, top 25, right 510 - 505 = 5 and bottom 380 - 375 = 5. Clamping keeps a frame
    // reported smaller than the client area from giving negative margins.
    m.left = std::max(0, x - frame.x);
    m.top = std::max(0, y - frame.y);
    m.right = std::max(0, frame.x + frame.width - (x + width));
    m.bottom = std::max(0, frame.y + frame.height - (y + height));
    return m;
}

void GtkDialog::moveTopmost(int x, int y)
{
    if (!window_) {
        return;
    }
    x_ = x;
    y_ = y;
    gtk_window_move(GTK_WINDOW(window_), x, y);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
}

void GtkDialog::showAndActivate()
{
    if (!window_) {
        return;
    }
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    if (!tabStops_.empty()) {
        // Done after showing, and with the first tab stop the template lists, which need not be
        // the topmost one on the dialog.
        gtk_widget_grab_focus(tabStops_.front());
    }
}

void GtkDialog::setLargeIcon(const unsigned char* rgba, int width, int height)
{
    if (!window_ || !rgba || width <= 0 || height <= 0) {
        return;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pixbuf) {
        return;
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Copied row by row because GdkPixbuf chooses its own row length, while the source rows are
    // packed at width * 4 bytes. After the copy the caller may free its data.
    for (int row = 0; row < height; ++row) {
        const unsigned char* from = rgba + static_cast<std::size_t>(row) * width * 4;
        std::copy(from, from + width * 4, pixels + static_cast<std::size_t>(row) * stride);
    }
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
}

int GtkDialog::addString(int id, const char* text)
{
    Control* c = find(id, ControlKind::DropDownList);
    if (!c) {
        return -1;
    }
    Quiet quiet(quiet_);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c->widget), text ? text : "");
    // The count before the addition is the new entry's index: 0 for the first, 1 for the second.
    // Null text is added as an empty entry, so the count stays in step with the list.
    return c->entries++;
}

void GtkDialog::resetContent(int id)
{
    Control* c = find(id, ControlKind::DropDownList);
    if (!c) {
        return;
    }
    // Emptying a list with a selection clears that selection, which GTK signals as a change; the
    // handler must not take it for the viewer's choice.
    Quiet quiet(quiet_);
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->widget));
    c->entries = 0;
}

int GtkDialog::entryCount(int id) const
{
    const Control* c = find(id, ControlKind::DropDownList);
    return c ? c->entries : -1;
}

void GtkDialog::setCurSel(int id, int index)
{
    Control* c = find(id, ControlKind::DropDownList);
    if (!c) {
        return;
    }
    Quiet quiet(quiet_);
    // With 3 entries, indices 0 to 2 select; 3 or -5 becomes -1, GTK's value for no selection.
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), index >= 0 && index < c->entries ? index : -1);
}

int GtkDialog::curSel(int id) const
{
    const Control* c = find(id, ControlKind::DropDownList);
    return c ? gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget)) : -1;
}

void GtkDialog::setCheck(int id, bool checked)
{
    Control* c = find(id, ControlKind::CheckBox);
    if (!c) {
        return;
    }
    Quiet quiet(quiet_);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), checked);
}

bool GtkDialog::isChecked(int id) const
{
    const Control* c = find(id, ControlKind::CheckBox);
    return c && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget));
}

void GtkDialog::enableControl(int id, bool enabled)
{
    // Looks in the map directly instead of through find, since any kind of control can be enabled
    // or disabled.
    const auto it = controls_.find(id);
    if (it != controls_.end()) {
        gtk_widget_set_sensitive(it->second.widget, enabled);
    }
}

// Only records the result and asks the loop to stop; the window stays until run destroys it, so
// the handler can go on using the dialog in the same message. Before the loop exists, ended_ alone
// tells run not to start it.
void GtkDialog::endDialog(std::intptr_t result)
{
    if (ended_) {
        return;
    }
    ended_ = true;
    result_ = result;
    if (loop_) {
        g_main_loop_quit(loop_);
    }
}

// The signals hand over only the widget, so the template entry is found by comparing pointers.
// Null means that the control has no id or is not entered yet, and the callers then send nothing.
Control* controlOf(std::map<int, Control>& controls, GtkWidget* widget)
{
    for (auto& [id, c] : controls) {
        if (c.widget == widget) {
            return &c;
        }
    }
    return nullptr;
}

void GtkDialog::onClicked(GtkButton* button, gpointer self)
{
    auto* d = static_cast<GtkDialog*>(self);
    if (const Control* c = controlOf(d->controls_, GTK_WIDGET(button))) {
        d->command(c->layout->id, kButtonClicked);
    }
}

// GTK has already changed the box when "toggled" arrives, so isChecked gives the handler the new
// state. setCheck raises the same signal, and command drops it through quiet_.
void GtkDialog::onToggled(GtkToggleButton* button, gpointer self)
{
    auto* d = static_cast<GtkDialog*>(self);
    if (const Control* c = controlOf(d->controls_, GTK_WIDGET(button))) {
        d->command(c->layout->id, kButtonClicked);
    }
}

void GtkDialog::onChanged(GtkComboBox* combo, gpointer self)
{
    auto* d = static_cast<GtkDialog*>(self);
    if (const Control* c = controlOf(d->controls_, GTK_WIDGET(combo))) {
        d->command(c->layout->id, kComboSelChange);
    }
}

gboolean GtkDialog::onDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* d = static_cast<GtkDialog*>(self);
    if (!d->ended_) {
        d->sendMessage(kDialogClose, 0, 0);
    }
    return TRUE; // the dialog goes away when the handler ends it, not before
}

gboolean GtkDialog::onKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* d = static_cast<GtkDialog*>(self);
    if (event->keyval == GDK_KEY_Escape && !d->ended_) {
        // Sent without looking for a control 2, so Esc works even in a template that has no cancel
        // button. TRUE stops GTK from handling the key any further; other keys go on to GTK, which
        // needs them for Tab, Enter and the mnemonics.
        d->sendMessage(kDialogCommand, makeCommandParam(2, kButtonClicked), 0);
        return TRUE;
    }
    return FALSE;
}

void GtkDialog::onDestroy(GtkWidget*, gpointer self)
{
    auto* d = static_cast<GtkDialog*>(self);
    if (d->destroySent_) {
        return;
    }
    d->destroySent_ = true;
    d->sendMessage(kDialogDestroy, 0, 0);
}

} // namespace

// A null handler and a missing screen also give -1, so a handler should not use -1 as a result of
// its own if the caller has to tell the two apart. The dialog lives on this stack frame, which is
// enough because run blocks until the window is gone.
std::intptr_t runModalDialog(const DialogTemplate& dialogTemplate, DialogProc proc, std::intptr_t initParam)
{
    if (!proc || !gtkReady()) {
        return -1;
    }
    GtkDialog dialog(dialogTemplate, proc);
    if (!dialog.build()) {
        return -1;
    }
    return dialog.run(initParam);
}

} // namespace platform
