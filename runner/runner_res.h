// Resource numbers of the split runner; the dialog and control ids are the system's fixed numbers.
#pragma once

#define IDD_PROGRESS 120

#define IDC_PROGRESS_MESSAGE 1221
#define IDC_INDIVIDUAL_BAR 1222
#define IDC_OVERALL_BAR 1223
#define IDC_ROW_LIST 1224
#define IDC_CANCEL_BUTTON 1225
#define IDC_PAUSE_BUTTON 1226
