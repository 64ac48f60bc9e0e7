#include "platform/ui/DialogBuilder.h"

#include "platform/ui/SpinButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

namespace {

QWidget* NewGroupBox(const QString& text, QWidget* host)
{
    auto* box = new QGroupBox(text, host);
    // The classic form: the caption sits on the frame's top line.
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; }"));
    // A group box only frames: clicks go to what lies under it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->lower();
    return box;
}

QWidget* NewLabel(const Dlg::Control& control, const QString& text, QWidget* host)
{
    auto* label = new QLabel(text, host);
    const Qt::Alignment horizontal = control.kind == Dlg::Kind::LabelRight ? Qt::AlignRight
        : control.kind == Dlg::Kind::LabelCenter                          ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap(control.cy > 12);
    return label;
}

QWidget* NewEdit(const Dlg::Control& control, const QString& text, QWidget* host)
{
    auto* edit = new QLineEdit(text, host);
    edit->setReadOnly(control.style & Dlg::ReadOnly);
    if (control.style & Dlg::Digits)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QWidget* NewPushButton(const Dlg::Control& control, const QString& text, QWidget* host)
{
    auto* button = new QPushButton(text, host);
    button->setDefault(control.kind == Dlg::Kind::DefPushButton);
    button->setAutoDefault(false);
    return button;
}

} // namespace

QFont CDialogBuilder::DialogFont(int pointSize)
{
    QFont font = QApplication::font();
    // Templates were laid out for an 8 point face; a desktop that asks for larger text gets
    // everything scaled with it, since every position follows the font's base units.
    const qreal desktop = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    // A desktop font sized in pixels reports no point size, hence the fallback to 9, which leaves
    // the template's size unchanged. With a 12 point desktop an 8 point template gets 8 * 12 / 9,
    // about 10.7 points.
    font.setPointSizeF(pointSize * desktop / 9.0);
    return font;
}

QSize CDialogBuilder::BaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average letter width, rounded: 52 letters over 26 is twice the average, and (n + 1) / 2
    // halves it. An advance of 338 gives 13, then 7.
    const int width = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    return {qMax(1, width), qMax(1, metrics.height())};
}

void CDialogBuilder::Bind(int id, QWidget* widget)
{
    m_items[id] = widget;
}

QRect CDialogBuilder::MapDialogRect(int x, int y, int cx, int cy) const
{
    // Horizontal units are quarters of the base width, vertical ones eighths of the height; adding
    // half the divisor rounds. At a base width of 7, 50 units give 352 / 4 = 88 pixels. Position
    // and size round separately, so touching controls can end up a pixel apart or overlapping.
    const auto mapX = [this](int v) { return (v * m_units.width() + 2) / 4; };
    const auto mapY = [this](int v) { return (v * m_units.height() + 4) / 8; };
    return {mapX(x), mapY(y), mapX(cx), mapY(cy)};
}

QSize CDialogBuilder::MapDialogSize(int cx, int cy) const
{
    return MapDialogRect(0, 0, cx, cy).size();
}

void CDialogBuilder::Build(QWidget* host, const Dlg::Template& dialog)
{
    const QFont font = DialogFont(dialog.pointSize);
    m_units = BaseUnits(font);
    // Set before any child exists, so that children inherit it and the size hints FitTexts reads
    // match the scaled layout.
    host->setFont(font);
    host->setFixedSize(MapDialogSize(dialog.cx, dialog.cy));
    std::vector<Placed> placed;
    for (const Dlg::Control& control : dialog.controls) {
        QWidget* widget = Create(host, control);
        QRect place = MapDialogRect(control.x, control.y, control.cx, control.cy);
        // A combo box's template height includes its drop-down list; the box itself is one line.
        if (control.kind == Dlg::Kind::ComboBox)
            place.setHeight(qMin(place.height(), MapDialogSize(0, 14).height()));
        widget->setGeometry(place);
        // Must follow Create, which shows an adopted widget.
        if (control.style & Dlg::Hidden)
            widget->hide();
        if (control.style & Dlg::Disabled)
            widget->setEnabled(false);
        // Registered at once, so a later control with the same id gets this widget back from
        // Create and moves it.
        if (control.id != Dlg::kNoId)
            m_items[control.id] = widget;
        placed.push_back({control.kind, widget});
    }
    FitTexts(host, placed);
}

// Templates were measured for a face with narrower check marks and tighter text than ours: a
// text that does not fit grows to the right into free space (up to the next control beside
// it, or its group's frame), so nothing is cut where the template leaves room.
void CDialogBuilder::FitTexts(QWidget* host, const std::vector<Placed>& placed)
{
    for (const Placed& item : placed) {
        // Right-aligned and centred labels are left out: growing to the right would shift their
        // text.
        const bool text = item.kind == Dlg::Kind::Label || item.kind == Dlg::Kind::CheckBox
            || item.kind == Dlg::Kind::Radio;
        QWidget* widget = item.widget;
        const int need = widget->sizeHint().width();
        // Tests isHidden because no child counts as visible while the host itself is not yet
        // shown.
        if (!text || widget->isHidden() || need <= widget->width())
            continue;
        const QRect place = widget->geometry();
        int limit = host->width() - 2;
        for (const Placed& other : placed) {
            const QRect rect = other.widget->geometry();
            if (other.widget == widget || other.widget->isHidden())
                continue;
            if (other.kind == Dlg::Kind::GroupBox) {
                // A group holding the text's centre limits it by its frame; with nested groups the
                // smallest limit wins. Groups never count as neighbours.
                if (rect.contains(place.center()))
                    limit = qMin(limit, rect.right() - 3);
                continue;
            }
            // Beside means the rows overlap and the other control starts further right. Left edges
            // never change here, so the order of widening does not affect the result.
            const bool beside = rect.top() <= place.bottom() && rect.bottom() >= place.top();
            if (beside && rect.left() > place.left())
                limit = qMin(limit, rect.left() - 2);
        }
        // Never shrinks a text, even if the limit is already passed. At left 10, width 60 and need
        // 90, a neighbour at 95 sets the limit to 93, so the width becomes 84.
        widget->resize(qMax(place.width(), qMin(need, limit - place.left() + 1)), place.height());
    }
}

QWidget* CDialogBuilder::Item(int id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second.data();
}

QWidget* CDialogBuilder::Create(QWidget* host, const Dlg::Control& control)
{
    const QString text = QString::fromLatin1(control.text ? control.text : "");
    if (control.id != Dlg::kNoId) {
        if (QWidget* bound = Item(control.id)) {
            bound->setParent(host);
            bound->show();
            return bound;
        }
    }
    switch (control.kind) {
    case Dlg::Kind::GroupBox: return NewGroupBox(text, host);
    case Dlg::Kind::Label:
    case Dlg::Kind::LabelRight:
    case Dlg::Kind::LabelCenter: return NewLabel(control, text, host);
    case Dlg::Kind::Edit: return NewEdit(control, text, host);
    case Dlg::Kind::PushButton:
    case Dlg::Kind::DefPushButton: return NewPushButton(control, text, host);
    case Dlg::Kind::CheckBox: return new QCheckBox(text, host);
    case Dlg::Kind::Radio: {
        auto* radio = new QRadioButton(text, host);
        // Every radio is a group of its own; pages set the checks themselves.
        radio->setAutoExclusive(false);
        return radio;
    }
    case Dlg::Kind::ComboBox: {
        auto* combo = new QComboBox(host);
        return combo;
    }
    case Dlg::Kind::ListView: {
        auto* list = new QTreeWidget(host);
        list->setRootIsDecorated(false);
        list->setHeaderHidden(true); // the list's owner sets its columns
        return list;
    }
    case Dlg::Kind::Frame: {
        auto* frame = new QFrame(host);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return frame;
    }
    case Dlg::Kind::Bitmap: {
        auto* label = new QLabel(host);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case Dlg::Kind::Spin: return new CSpinButton(host);
    case Dlg::Kind::Progress: {
        auto* bar = new QProgressBar(host);
        bar->setTextVisible(false);
        return bar;
    }
    }
    return new QWidget(host);
}
