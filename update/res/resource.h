#pragma once
// Resource ids of Update (the .rc and the code share them).
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDS_UPDATE_URL 102
#define IDS_CLIENT_PATH 103
#define IDS_PROBE_HOST 105
#define IDS_PUBLIC_KEY 106
#define IDS_OUTCOME_FILE 107
#define IDD_UPDATE_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_SKIN 131
#define IDC_PROGRESS 1005
#define IDC_MESSAGE 1007
#define IDC_UPDATE 1011
#define IDC_SKIN 1012
#define IDM_ABOUTBOX 0x0010
