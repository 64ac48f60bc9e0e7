#pragma once

#include <QSize>

#include <span>

// Dialog resources as data: one row per control, positions and sizes in dialog units, as the
// resource editor wrote them. CDialogBuilder turns a template into widgets.
namespace Dlg {

enum class Kind {
    GroupBox,
    Label,       // left-aligned static text
    LabelRight,  // right-aligned static text
    LabelCenter, // centred static text
    Edit,
    PushButton,
    DefPushButton,
    CheckBox,
    Radio,
    ComboBox, // drop-down list of fixed entries
    ListView, // report-style list
    Frame,    // etched-frame static, usually the place of a painted control
    Bitmap,   // static bitmap; sizes itself to its picture
    Spin,     // up-down arrows (CSpinButton)
    Progress,
};

enum Style : unsigned {
    None = 0,
    Hidden = 1u << 0,
    ReadOnly = 1u << 1,
    Digits = 1u << 2,
    AutoScroll = 1u << 3,
    Disabled = 1u << 4,
    TabStop = 1u << 5,
};

inline constexpr int kNoId = -1;
// The framework's ids of the standard buttons.
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;

struct Control {
    Kind kind;
    int id;
    const char* text;
    int x, y, cx, cy;
    unsigned style = None;
};

struct Template {
    int id;
    const char* caption;
    int cx, cy;     // client size in dialog units
    int pointSize;  // font size of the dialog
    std::span<const Control> controls;
};

} // namespace Dlg
