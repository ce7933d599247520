// Ids of the restore dialog (dialog 129); the numbers are the system's own.
#pragma once

#define IDD_RESTORE_DIALOG 129

#define IDC_OUTPUT_FOLDER 1000
#define IDC_BROWSE 1001
#define IDC_PIECE_LIST 1002
#define IDC_CHECK_LIST 1003
#define IDC_PASSWORD 1004
#define IDC_CHECK_FREE_SPACE 1010
#define IDC_CHECK_WRITE_ACCESS 1011
#define IDC_VERIFY 1012
#define IDC_CHECK_SUMS 1013
#define IDC_DELETE_PIECES 1014
#define IDC_OPEN_FOLDER 1015
#define IDC_SHOW_MESSAGES 1016
#define IDC_SHOW_PROGRESS 1017
#define IDC_WRITE_LOG 1018
#define IDC_COMMAND 1020
