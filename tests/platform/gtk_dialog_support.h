// gtk_dialog_support.h: finding the real dialog's window and controls from
// inside its own GTK loop, for the GTK test and the screenshot helper.
#pragma once

#include "platform/dialog.h"
#include "setup/display_settings.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The (mapped, unless `mappedOnly` is false) top-level window with this
// title, or null.
GtkWindow* findDialogWindow(const char* title, bool mappedOnly = true);
// The widget of that name (the toolkit names controls "control-<id>", and
// those without an id "control-item-<template order>"), or null.
GtkWidget* findWidget(GtkWidget* root, const std::string& name);
std::string controlName(const platform::ControlTemplate& control, std::size_t index);
// The font unit (pixels per 4 horizontal or 8 vertical dialog units) that
// maps `dialogUnits` to `pixels`; -1 when none does.
int inferBaseUnit(int pixels, int dialogUnits, int divisor);
// The names of the widgets in the keyboard focus chain of the window's
// control container, in order.
std::vector<std::string> focusChain(GtkWindow* window);
// The selected entry of a GtkComboBoxText, "" when none.
std::string activeText(GtkWidget* combo);
DisplayModeEnumerator scriptedModes(std::vector<DisplayMode> modes);
