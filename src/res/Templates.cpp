/*
 * Holds the layout of the program's dialogs and pages as constant tables and hands one out by its
 * resource id. A control row gives the kind, id, text, left, top, width, height and, where needed,
 * flags; a row of kTemplates joins such an array to a dialog's id, title and size. DialogTemplate
 * searches kTemplates only, so a new dialog needs an id in Resource.h, an array of controls and a
 * row there. Positions count from the dialog's top left corner, and a control that no code has to
 * find carries kNoId.
 */
#include "res/Templates.h"

#include "res/Resource.h"

#include <QtGlobal>

namespace Res {
namespace {

using Dlg::Kind;
using Dlg::kNoId;
using K = Kind;
// Short names for the flags in a control row's last field. They are bits to be joined with |, as
// in Digits | AutoScroll for the number of points; a row that ends after its height leaves the
// field at its default.
constexpr unsigned Hidden = Dlg::Hidden;
constexpr unsigned ReadOnly = Dlg::ReadOnly;
constexpr unsigned Digits = Dlg::Digits;
constexpr unsigned AutoScroll = Dlg::AutoScroll;

// About box: the picture, the maker's mark, the version line and OK.
const Dlg::Control kAbout[] = {
    {K::Frame, IDC_ABOUT_PICTURE, "", 0, 0, 347, 197},
    {K::Bitmap, IDC_ABOUT_LOGO, "", 23, 201, 20, 20},
    {K::LabelCenter, kNoId, "Torquell Version 1.2", 129, 206, 90, 8},
    {K::DefPushButton, Dlg::IdOk, "OK", 148, 236, 50, 14},
};

// Each label comes right before the field it describes, and a group box before its contents;
// nothing but position ties them together. Moving a group means moving every row inside it: the
// Accelerating ramp box spans 104 to 337 from top to bottom, and its plot, at 146 with height 184,
// ends at 330, just inside. Of the fields here only the number of points is limited to digits, as
// the times and duty cycles may need a decimal point.
const Dlg::Control kMotorProperties[] = {
    {K::GroupBox, kNoId, "Positioning ramp", 7, 7, 337, 96},
    {K::Label, kNoId, "Settling time (s) :", 15, 19, 52, 8},
    {K::Edit, IDC_SETTLING_TIME, "", 82, 18, 40, 14, AutoScroll},
    {K::Label, kNoId, "End duty cycle (%) :", 15, 43, 63, 8},
    {K::Edit, IDC_END_DUTY_CYCLE, "", 82, 40, 40, 14, AutoScroll},
    {K::Label, kNoId, "Profile :", 15, 66, 24, 8},
    {K::ComboBox, IDC_PROFILE, "", 82, 62, 63, 106},
    {K::Frame, IDC_DUTY_PLOT, "", 150, 16, 187, 81},
    {K::GroupBox, kNoId, "Ramp-Up Parameters", 353, 7, 136, 74},
    {K::Label, kNoId, "Start Duty-Cycle (%) :", 356, 23, 67, 8},
    {K::Edit, IDC_RAMPUP_START, "", 425, 21, 51, 14, AutoScroll},
    {K::Label, kNoId, "End Duty-Cycle (%) :", 355, 44, 65, 8},
    {K::Edit, IDC_RAMPUP_END, "", 426, 41, 51, 14, AutoScroll},
    {K::Label, kNoId, "Time (s) :", 370, 62, 30, 8},
    {K::Edit, IDC_RAMPUP_TIME, "", 426, 60, 51, 14, AutoScroll},
    {K::GroupBox, kNoId, "Accelerating ramp", 7, 104, 482, 233},
    {K::Label, kNoId, "Number of points in table :", 15, 129, 83, 8},
    {K::Edit, IDC_NB_POINTS, "", 107, 126, 40, 14, Digits | AutoScroll},
    {K::Label, kNoId, "Number of events before locking :", 166, 129, 108, 8},
    {K::Edit, IDC_LOCKING_EVENTS, "", 282, 126, 40, 14, AutoScroll},
    {K::Label, kNoId, "Number of events non sampled :", 335, 129, 104, 8},
    {K::Edit, IDC_NON_SAMPLED_EVENTS, "", 442, 126, 40, 14, AutoScroll},
    {K::PushButton, IDC_CLEAR_CURVES, "Clear Curves", 25, 153, 50, 14},
    {K::PushButton, IDC_USE_CURVES, "Use Curves", 25, 175, 50, 14},
    {K::PushButton, IDC_CLEAR_TABLE, "Clear Table", 25, 199, 50, 14},
    {K::Frame, IDC_SPEED_PLOT_RAMP, "", 99, 146, 384, 184},
};

// Main page: the motor status in its two groups, the direction, the port and the speed.
const Dlg::Control kMain[] = {
    {K::GroupBox, kNoId, "Motor Status", 7, 7, 353, 84},
    {K::GroupBox, IDC_STOPPED_GROUP, "Stopped", 15, 19, 164, 64},
    {K::CheckBox, IDC_USER_STOP, "User Stop", 25, 33, 80, 10},
    {K::CheckBox, IDC_HARDWARE_STOP, "Hardware Stop", 25, 48, 80, 10},
    {K::CheckBox, IDC_TIMEOUT, "TimeOut", 25, 63, 80, 10},
    {K::GroupBox, IDC_RUNNING_GROUP, "Running", 188, 19, 164, 64},
    {K::CheckBox, IDC_POSITIONING, "Positioning", 198, 33, 80, 10},
    {K::CheckBox, IDC_ACCELERATING, "Accelerating", 198, 48, 80, 10},
    {K::CheckBox, IDC_LOCKED, "Locked", 198, 63, 80, 10},
    {K::GroupBox, kNoId, "Rotating Direction", 7, 96, 172, 36},
    {K::Radio, IDC_CLOCKWISE, "Clockwise", 17, 112, 62, 10},
    {K::Radio, IDC_COUNTER_CLOCKWISE, "Counter Clockwise", 84, 112, 88, 10},
    {K::GroupBox, kNoId, "RS232", 188, 96, 172, 36},
    {K::Label, kNoId, "Port :", 197, 112, 22, 8},
    {K::ComboBox, IDC_PORT, "", 221, 109, 54, 70},
    {K::LabelRight, IDC_RX_COUNT, "0", 282, 112, 70, 8},
    {K::GroupBox, kNoId, "Speed", 7, 137, 353, 205},
    {K::Label, kNoId, "Actual speed (rpm) :", 17, 154, 70, 8},
    {K::Edit, IDC_ACTUAL_SPEED, "", 90, 151, 55, 14, ReadOnly},
    {K::Label, kNoId, "Duty Cycle (%) :", 188, 154, 56, 8},
    {K::Edit, IDC_DUTY_CYCLE, "", 247, 151, 55, 14, ReadOnly},
    {K::Spin, IDC_SPIN_FINE, "", 305, 151, 11, 14},
    {K::Spin, IDC_SPIN_COARSE, "", 320, 151, 11, 14},
    {K::Frame, IDC_SPEED_PLOT, "", 15, 172, 337, 162},
};

// Rows here do not follow the order on the page: most group boxes come after the buttons they
// enclose, so a box has to be matched by its coordinates. The four Hidden rows (the number of
// states with its label and spin, and the note) lie in the area of the states list, 15, 18 to 355,
// 111, and would collide with it if shown. Comparators and Diagnosis start at the same point, 427,
// 238, so showing both at once would put one on top of the other. The pole pairs field is
// read-only, unlike the PWM frequency, which also takes typed digits.
const Dlg::Control kSystemProperties[] = {
    {K::GroupBox, kNoId, "States", 7, 7, 355, 327},
    {K::Label, kNoId, "Number of states:", 14, 23, 56, 8, Hidden},
    {K::Edit, IDC_NB_STATES, "", 72, 20, 22, 14, Hidden | ReadOnly | Digits},
    {K::Spin, IDC_NB_STATES_SPIN, "", 94, 20, 10, 14, Hidden},
    {K::ListView, IDC_STATES_LIST, "", 15, 18, 340, 93},
    {K::Frame, IDC_STATES_DIAGRAM, "", 16, 117, 339, 127},
    {K::Radio, IDC_MODULATION_LOW, "Low Side", 429, 65, 47, 10},
    {K::Radio, IDC_MODULATION_HIGH, "High Side", 371, 65, 47, 10},
    {K::GroupBox, kNoId, "Bridge Modulation", 365, 52, 124, 31},
    {K::Radio, IDC_INACTIVE_HIGH_HIGH, "High", 371, 111, 47, 10},
    {K::Radio, IDC_INACTIVE_HIGH_LOW, "Low", 371, 125, 47, 10},
    {K::GroupBox, kNoId, "Inactive State", 365, 85, 124, 54},
    {K::Radio, IDC_HALL_SENSORS, "Hall Sensors", 371, 226, 47, 10},
    {K::Radio, IDC_SENSORLESS, "Sensorless", 371, 239, 47, 10},
    {K::GroupBox, kNoId, "BLDC Mode (*)", 365, 215, 124, 39},
    {K::Frame, IDC_PHASE_DIAGRAM, "", 16, 249, 339, 77},
    {K::Radio, IDC_INACTIVE_LOW_HIGH, "High", 424, 112, 33, 10},
    {K::Radio, IDC_INACTIVE_LOW_LOW, "Low", 424, 126, 37, 10},
    {K::Label, kNoId, "High Side :", 371, 97, 36, 8},
    {K::Label, kNoId, "Low Side :", 423, 97, 34, 8},
    {K::Label, kNoId, "Note: If you change the number of states you will have to regenerate and recompile T452 code",
     110, 20, 195, 20, Hidden},
    {K::CheckBox, IDC_RECORD, "Record", 427, 226, 39, 10},
    {K::Edit, IDC_POLE_PAIRS, "", 371, 303, 40, 14, ReadOnly},
    {K::Spin, IDC_POLE_PAIRS_SPIN, "", 412, 303, 11, 14},
    {K::GroupBox, kNoId, "Number of Pole-Pairs", 365, 292, 124, 31},
    {K::Edit, IDC_PWM_FREQUENCY, "", 371, 189, 40, 14, Digits},
    {K::Spin, IDC_PWM_FREQUENCY_SPIN, "", 412, 189, 11, 14},
    {K::GroupBox, kNoId, "PWM Frequency (kHz)", 365, 178, 124, 31},
    {K::CheckBox, IDC_COMPARATORS, "Comparators", 427, 238, 55, 10},
    {K::Radio, IDC_CLOCK_10667, "10.667 MHz", 426, 272, 56, 10},
    {K::Radio, IDC_CLOCK_10, "10 MHz", 371, 272, 41, 10},
    {K::GroupBox, kNoId, "Clock Frequency (*)", 365, 259, 124, 28},
    {K::Label, kNoId, "(*) : Reload T452 if you change this", 371, 325, 118, 9},
    {K::Radio, IDC_DRIVER_ZELGATE, "Zelgate", 429, 156, 47, 10},
    {K::Radio, IDC_DRIVER_STANDARD, "Standard", 371, 156, 45, 10},
    {K::GroupBox, kNoId, "Driver (*)", 365, 142, 124, 31},
    {K::Radio, IDC_BRIDGE_INVERTED, "COUT6x -> Low / CC6x -> High", 371, 35, 111, 10},
    {K::Radio, IDC_BRIDGE_NORMAL, "COUT6x -> High / CC6x -> Low", 371, 20, 112, 10},
    {K::GroupBox, kNoId, "Bridge Configuration", 365, 7, 124, 44},
    {K::CheckBox, IDC_DIAGNOSIS, "Diagnosis", 427, 238, 47, 10},
};

// The link's message counters; the program builds this page but does not show it.
const Dlg::Control kDebug[] = {
    {K::GroupBox, kNoId, "Serial Activity", 7, 7, 353, 186},
    {K::GroupBox, kNoId, "Status Message", 15, 20, 164, 70},
    {K::Label, kNoId, "Count:", 23, 37, 25, 8},
    {K::Edit, IDC_STATUS_COUNT, "", 50, 34, 40, 14, ReadOnly},
    {K::Edit, IDC_STATUS_TEXT, "", 23, 56, 148, 14, ReadOnly | AutoScroll},
    {K::GroupBox, kNoId, "Speed Message", 188, 20, 164, 70},
    {K::Label, kNoId, "Count:", 196, 37, 25, 8},
    {K::Edit, IDC_SPEED_COUNT, "", 223, 34, 40, 14, ReadOnly},
    {K::Edit, IDC_SPEED_TEXT, "", 196, 56, 148, 14, ReadOnly | AutoScroll},
    {K::GroupBox, kNoId, "Control Value Message", 15, 96, 164, 70},
    {K::Label, kNoId, "Count:", 23, 113, 25, 8},
    {K::Edit, IDC_CONTROL_COUNT, "", 50, 110, 40, 14, ReadOnly},
    {K::Edit, IDC_CONTROL_TEXT, "", 23, 132, 148, 14, ReadOnly | AutoScroll},
    {K::GroupBox, kNoId, "Debug Buffer Message", 188, 96, 164, 70},
    {K::Label, kNoId, "Count:", 196, 113, 25, 8},
    {K::Edit, IDC_BUFFER_COUNT, "", 223, 110, 40, 14, ReadOnly},
    {K::Edit, IDC_BUFFER_TEXT, "", 196, 132, 148, 14, ReadOnly | AutoScroll},
    {K::PushButton, IDC_RESET_COUNTERS, "Reset Counters", 15, 172, 60, 14},
};

// The status label has an id, unlike other labels, so that its text can be changed while the bar
// moves. Abort carries the standard cancel id rather than one of its own.
const Dlg::Control kDownload[] = {
    {K::GroupBox, kNoId, "Status", 7, 7, 317, 27},
    {K::Label, IDC_DOWNLOAD_STATUS, "Static", 13, 20, 229, 8},
    {K::Progress, IDC_DOWNLOAD_PROGRESS, "", 7, 40, 317, 14},
    {K::PushButton, Dlg::IdCancel, "Abort", 140, 63, 50, 14},
};

// The sizes leave a margin round the contents and must grow with them: on Main the widest box ends
// at 7 + 353 = 360 and the page is 367 wide, the lowest ends at 137 + 205 = 342 and the page is
// 349 high. The ids must be unique here, since the search stops at the first match.
const Dlg::Template kTemplates[] = {
    {IDD_ABOUTBOX, "About Torquell", 347, 257, 8, kAbout},
    {IDD_MOTOR_PROPERTIES, "Motor Properties", 496, 341, 8, kMotorProperties},
    {IDD_MAIN, "Main", 367, 349, 8, kMain},
    {IDD_SYSTEM_PROPERTIES, "System Properties", 496, 341, 8, kSystemProperties},
    {IDD_DEBUG, "Debug", 367, 200, 8, kDebug},
    {IDD_DOWNLOAD, "Download", 331, 85, 8, kDownload},
};

} // namespace

// Returns a reference into kTemplates, which lives as long as the program, so a caller may keep it
// and must not free it. The search is linear, which is enough for so few rows.
const Dlg::Template& DialogTemplate(int id)
{
    for (const Dlg::Template& dialog : kTemplates)
        if (dialog.id == id)
            return dialog;
    // An unknown id is a programming error, not a condition to recover from: qFatal prints the
    // message and ends the program. It does not return, so no value has to follow.
    qFatal("no dialog template %d", id);
}

} // namespace Res
