// Resource and control ids of the main dialog, shared by dosilink.rc and
// the code. Plain #defines only: windres reads this file too.
#pragma once

#define IDD_MAIN_DIALOG 100
#define IDI_PROGRAM 128
#define IDW_CLICK 129

// Measurement frame, panel and mode row
#define IDC_MEASURE_TIME_BOX 40012
#define IDC_MEASURE_TIME_LABEL 40011
#define IDC_MEASURE_FRAME 1008
#define IDC_PANEL 1010
#define IDC_SUB_BACKGROUND 1011
#define IDC_CLEAR_DOSE 1015
#define IDC_MODE_LIST 1009
#define IDC_THRESHOLD_LABEL 1012
#define IDC_THRESHOLD_UNIT 1014
#define IDC_THRESHOLD_UNIT_SQUARED 1114
#define IDC_RESET 1033
#define IDC_MEASURE_TIME 1035

// Local diary group
#define IDC_LOCAL_DIARY_FRAME 1016
#define IDC_RECORD_PERIOD_ON 40002
#define IDC_DIARY_CLEAR 1021
#define IDC_DIARY_WRITE 1022
#define IDC_DIARY_RECORDS_LABEL 40008
#define IDC_DIARY_COUNT 40006
#define IDC_DIARY_OPEN 40007
#define IDC_DIARY_CHOOSE 40004
#define IDC_DIARY_PATH_LABEL 40009
#define IDC_DIARY_PATH 40005
#define IDC_RECORD_PERIOD 40001
#define IDC_RECORD_PERIOD_UNIT 40003

// Instrument's diary group
#define IDC_DEVICE_DIARY_FRAME 5000
#define IDC_DEVICE_DIARY_PERIOD_LABEL 5001
#define IDC_DEVICE_DIARY_PERIOD 5002
#define IDC_DEVICE_DIARY_RECORDS_LABEL 5003
#define IDC_DEVICE_DIARY_COUNT 5004
#define IDC_DEVICE_DIARY_CLEAR 5005
#define IDC_DEVICE_DIARY_WRITE 5006

// Language and clock
#define IDC_LANGUAGE_FRAME 1023
#define IDC_RUSSIAN 1028
#define IDC_ENGLISH 1029
#define IDC_TIME_FRAME 40000
#define IDC_SYNC_CLOCK 1037
#define IDC_CLOCK_HOUR 1038
#define IDC_CLOCK_MINUTE 1039
#define IDC_DATE_DAY 1040
#define IDC_DATE_MONTH 1041
#define IDC_DATE_YEAR 1042

// Buttons of the bottom row
#define IDC_EXIT 1031
#define IDC_EXPAND 1036
#define IDC_ENTER 2000

// Created at run time, last in the z-order
#define IDC_THRESHOLD_EDIT 1999

// Unnamed statics (the rule, the clock separators)
#define IDC_NONE 0
