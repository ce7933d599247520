// The controls of dialog 100, the About box (the dialog's own number is in main_res.h).
#pragma once

#define IDC_ABOUT_ICON -1
#define IDC_ABOUT_VERSION 1060
#define IDC_ABOUT_LEGAL 1061
#define IDC_ABOUT_SYSTEM 1062
