#include "record/ui/DebugPage.h"

#include "protocol/Protocol.h"
#include "res/Resource.h"
#include "res/Templates.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

struct KindIds {
    uint8_t type;
    int countId;
    int textId;
};
// The kinds in the order of CBLDCDebugPage::Kind.
constexpr KindIds kKindIds[] = {
    {Protocol::MotorStatus, Res::IDC_STATUS_COUNT, Res::IDC_STATUS_TEXT},
    {Protocol::Speed, Res::IDC_SPEED_COUNT, Res::IDC_SPEED_TEXT},
    {Protocol::ControlValue, Res::IDC_CONTROL_COUNT, Res::IDC_CONTROL_TEXT},
    {Protocol::RecordBuffer, Res::IDC_BUFFER_COUNT, Res::IDC_BUFFER_TEXT},
};

} // namespace

CBLDCDebugPage::CBLDCDebugPage(QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_DEBUG), parent)
{
    BuildTemplate();
    for (int kind = 0; kind < KindCount; ++kind) {
        m_kinds[kind].countEdit = Item<QLineEdit>(kKindIds[kind].countId);
        m_kinds[kind].textEdit = Item<QLineEdit>(kKindIds[kind].textId);
    }
    m_resetButton = Item<QPushButton>(Res::IDC_RESET_COUNTERS);
    m_resetButton->setAutoDefault(false);
    connect(m_resetButton, &QPushButton::clicked, this, &CBLDCDebugPage::OnResetCounters);
    for (KindState& kind : m_kinds)
        Show(kind);
}

void CBLDCDebugPage::OnLinkMessage(int type, const QByteArray& data)
{
    for (int i = 0; i < KindCount; ++i) {
        if (kKindIds[i].type != type)
            continue;
        KindState& kind = m_kinds[i];
        kind.text = QString::fromLatin1(data.first(std::min<qsizetype>(data.size(), kShownBytes)).toHex());
        ++kind.count;
        // Shown at the next ShowPending, or when a page out of sight shows: the link does not
        // wait for edits.
        kind.shown = false;
        return;
    }
}

void CBLDCDebugPage::ShowPending()
{
    if (!isVisible())
        return;
    for (KindState& kind : m_kinds)
        if (!kind.shown)
            Show(kind);
}

void CBLDCDebugPage::OnResetCounters()
{
    for (KindState& kind : m_kinds) {
        kind.count = 0;
        kind.text.clear();
        Show(kind);
    }
}

void CBLDCDebugPage::OnShowWindow(bool show)
{
    if (!show)
        return;
    for (KindState& kind : m_kinds)
        if (!kind.shown)
            Show(kind);
}

void CBLDCDebugPage::Show(KindState& kind)
{
    kind.countEdit->setText(QString::asprintf("%d", kind.count));
    kind.textEdit->setText(kind.text);
    kind.shown = true;
}
