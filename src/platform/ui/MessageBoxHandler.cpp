#include "platform/ui/MessageBoxHandler.h"

#include "platform/Message.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <vector>

namespace {
// The boxes waiting for the user, the newest last.
std::vector<QPointer<QMessageBox>>& showing()
{
    static std::vector<QPointer<QMessageBox>> boxes;
    return boxes;
}
} // namespace

void InstallMessageBoxHandler()
{
    Msg::SetCloser([](int answer) {
        if (showing().empty() || !showing().back())
            return;
        QMessageBox* box = showing().back();
        box->done(answer == Msg::IdYes ? QMessageBox::Yes : answer == Msg::IdNo ? QMessageBox::No
                                                          : answer == Msg::IdCancel ? QMessageBox::Cancel
                                                                                     : QMessageBox::Ok);
    });
    Msg::SetHandler([](const QString& text, const QString& caption, unsigned type) {
        // Over the modal window that asked, even before the window manager has activated it.
        QWidget* owner = QApplication::activeModalWidget();
        QMessageBox box(owner ? owner : QApplication::activeWindow());
        box.setWindowTitle(caption);
        box.setText(text);
        switch (type & 0xf0) {
        case Msg::IconError: box.setIcon(QMessageBox::Critical); break;
        case Msg::IconQuestion: box.setIcon(QMessageBox::Question); break;
        case Msg::IconWarning: box.setIcon(QMessageBox::Warning); break;
        case Msg::IconInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        switch (type & 0x0f) {
        case Msg::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Msg::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case Msg::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        showing().push_back(&box);
        const int result = box.exec();
        showing().pop_back();
        switch (result) {
        case QMessageBox::Yes: return int(Msg::IdYes);
        case QMessageBox::No: return int(Msg::IdNo);
        case QMessageBox::Cancel: return int(Msg::IdCancel);
        default: return int(Msg::IdOk);
        }
    });
}
