// Resource numbers of the restore tool (the dialog's own ids are in restore_dialog_res.h).
#pragma once

#define IDS_RESTORE_CAPTION 103
#define IDS_RESTORE_CLASS 109
#define IDA_RESTORE 109
#define IDI_RESTORE 128

#define IDD_RESTORE_PROGRESS 106
#define IDC_PROGRESS_FIRST_LINE 1050
#define IDC_PROGRESS_SECOND_LINE 1051
#define IDC_PROGRESS_CLOCK 1052
#define IDC_PROGRESS_BAR 1053
#define IDC_PROGRESS_PAUSE 1054
#define IDC_PROGRESS_CANCEL 1055
#define IDB_PROGRESS_PRIMARY 140
#define IDB_PROGRESS_SECONDARY 142
