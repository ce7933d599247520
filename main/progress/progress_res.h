// Dialog 110: the main program's progress window (the computer-stop countdown, file moves), with its
// two bar pictures.
#pragma once

#define IDD_MAIN_PROGRESS 110
#define IDC_MAIN_PROGRESS_FIRST_LINE 9010
#define IDC_MAIN_PROGRESS_SECOND_LINE 9011
#define IDC_MAIN_PROGRESS_CLOCK 9012
#define IDC_MAIN_PROGRESS_BAR 9013
#define IDC_MAIN_PROGRESS_CANCEL 9014
#define IDC_MAIN_PROGRESS_PAUSE 9015
#define IDB_MAIN_PROGRESS_PRIMARY 140
#define IDB_MAIN_PROGRESS_SECONDARY 141
