/*
 * Runs the base dialog modally on the IDD_ABOUTBOX template for the given owner.
 */
#include "update/app/about_dialog.h"

#include "update/res/resource.h"

int AboutDialog::DoModal(platform::WindowHandle owner) { return platform::Dialog::DoModal(IDD_ABOUTBOX, owner); }
