#pragma once
// The test dialogs' template and control ids (shared with window_test.rc).
#define IDD_TEST_DIALOG 200
#define IDD_TEST_INNER 201
#define IDC_TEST_TEXT 300
#define IDC_TEST_GO 301
#define IDC_TEST_PROGRESS 302
#define IDC_TEST_EDIT 303
