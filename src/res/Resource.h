/*
 * Numbers the dialogs, pictures, strings and controls, so that the tables and the code that looks
 * things up agree on one value. DialogTemplate, LoadBitmap, LoadIcon and LoadString each search
 * their own set, while the control numbers stand in the rows of the templates. Control numbers are
 * unique only within one dialog: 1065 is IDC_RX_COUNT on Main and IDC_HALL_SENSORS on System
 * Properties. A control must therefore be looked up within its own dialog, and a new one needs a
 * number which that dialog does not use yet.
 */
#pragma once

// Resource ids: dialogs, bitmaps, the icon, strings and the controls of every template.
namespace Res {

// dialogs
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MOTOR_PROPERTIES = 109;
inline constexpr int IDD_MAIN = 110;
inline constexpr int IDD_SYSTEM_PROPERTIES = 133;
inline constexpr int IDD_DEBUG = 134;
inline constexpr int IDD_DOWNLOAD = 140;

// pictures
inline constexpr int IDR_MAINFRAME = 128; // the icon
inline constexpr int IDB_ABOUT = 136;     // the About box's picture, 535 x 300
inline constexpr int IDB_LOGO = 138;      // the maker's mark, 138 x 68

// strings
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_SHEET_CAPTION = 106;
inline constexpr int IDS_APP_TITLE = 0xE000;

// About box (100)
inline constexpr int IDC_ABOUT_PICTURE = 1090;
inline constexpr int IDC_ABOUT_LOGO = 1092;

// Motor Properties (109)
inline constexpr int IDC_SETTLING_TIME = 1007;
inline constexpr int IDC_END_DUTY_CYCLE = 1008;
inline constexpr int IDC_PROFILE = 1009;
inline constexpr int IDC_DUTY_PLOT = 1011;
inline constexpr int IDC_CLEAR_CURVES = 1030;
inline constexpr int IDC_SPEED_PLOT_RAMP = 1031;
// 1055 is IDC_PORT on the Main page as well; the two stand in different templates, so neither has
// to change for the other.
inline constexpr int IDC_LOCKING_EVENTS = 1055;
inline constexpr int IDC_NON_SAMPLED_EVENTS = 1056;
inline constexpr int IDC_NB_POINTS = 1102;
inline constexpr int IDC_RAMPUP_START = 1105;
inline constexpr int IDC_RAMPUP_END = 1106;
inline constexpr int IDC_RAMPUP_TIME = 1107;
inline constexpr int IDC_USE_CURVES = 1108;
inline constexpr int IDC_CLEAR_TABLE = 1109;

// Main (110)
inline constexpr int IDC_ACTUAL_SPEED = 1017;
inline constexpr int IDC_DUTY_CYCLE = 1018;
inline constexpr int IDC_SPEED_PLOT = 1029;
inline constexpr int IDC_HARDWARE_STOP = 1043;
inline constexpr int IDC_USER_STOP = 1044;
inline constexpr int IDC_POSITIONING = 1045;
inline constexpr int IDC_ACCELERATING = 1046;
inline constexpr int IDC_LOCKED = 1047;
inline constexpr int IDC_TIMEOUT = 1048;
inline constexpr int IDC_MSCOMM = 1049;
inline constexpr int IDC_STOPPED_GROUP = 1052;
inline constexpr int IDC_RUNNING_GROUP = 1053;
inline constexpr int IDC_PORT = 1055;
// The fine and the coarse spin stand side by side, right of the duty cycle field, which is
// read-only: nothing can be typed there.
inline constexpr int IDC_SPIN_FINE = 1060;
inline constexpr int IDC_SPIN_COARSE = 1061;
inline constexpr int IDC_RX_COUNT = 1065;
inline constexpr int IDC_CLOCKWISE = 1087;
inline constexpr int IDC_COUNTER_CLOCKWISE = 1088;

// System Properties (133)
inline constexpr int IDC_SENSORLESS = 1064;
inline constexpr int IDC_HALL_SENSORS = 1065;
inline constexpr int IDC_NB_STATES = 1067;
inline constexpr int IDC_NB_STATES_SPIN = 1068;
inline constexpr int IDC_STATES_LIST = 1069;
inline constexpr int IDC_STATES_DIAGRAM = 1070;
inline constexpr int IDC_MODULATION_LOW = 1071;
inline constexpr int IDC_MODULATION_HIGH = 1072;
// In these four names the first word is the side of the bridge and the second its level when
// inactive: INACTIVE_HIGH_LOW is the button "Low" under the label "High Side :".
inline constexpr int IDC_INACTIVE_HIGH_HIGH = 1073;
inline constexpr int IDC_INACTIVE_HIGH_LOW = 1074;
inline constexpr int IDC_CLOCK_10667 = 1075;
inline constexpr int IDC_PHASE_DIAGRAM = 1076;
inline constexpr int IDC_INACTIVE_LOW_HIGH = 1077;
inline constexpr int IDC_INACTIVE_LOW_LOW = 1078;
inline constexpr int IDC_POLE_PAIRS = 1079;
inline constexpr int IDC_POLE_PAIRS_SPIN = 1080;
inline constexpr int IDC_CLOCK_10 = 1081;
inline constexpr int IDC_PWM_FREQUENCY = 1083;
inline constexpr int IDC_PWM_FREQUENCY_SPIN = 1084;
inline constexpr int IDC_DRIVER_ZELGATE = 1086;
inline constexpr int IDC_DRIVER_STANDARD = 1087;
inline constexpr int IDC_BRIDGE_INVERTED = 1088;
inline constexpr int IDC_BRIDGE_NORMAL = 1089;
inline constexpr int IDC_RECORD = 1093;
inline constexpr int IDC_COMPARATORS = 1094;
inline constexpr int IDC_DIAGNOSIS = 1095;

// Debug (134)
inline constexpr int IDC_RESET_COUNTERS = 1109;
inline constexpr int IDC_STATUS_COUNT = 1110;
inline constexpr int IDC_SPEED_COUNT = 1111;
inline constexpr int IDC_SPEED_TEXT = 1112;
inline constexpr int IDC_CONTROL_COUNT = 1113;
inline constexpr int IDC_CONTROL_TEXT = 1114;
inline constexpr int IDC_STATUS_TEXT = 1115;
inline constexpr int IDC_BUFFER_COUNT = 1116;
inline constexpr int IDC_BUFFER_TEXT = 1117;

// Download (140)
inline constexpr int IDC_DOWNLOAD_PROGRESS = 1095;
inline constexpr int IDC_DOWNLOAD_STATUS = 1097;

} // namespace Res
