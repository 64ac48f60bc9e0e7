#pragma once

#include <QString>

#include <functional>

// The one way the core tells the user something. The desktop tool installs a message-box
// form, the command-line tool prints, and tests install a recorder that can also answer
// questions. The constants follow the classic message-box codes so callers read naturally.
namespace Msg {

enum Type : unsigned {
    Ok = 0x00,
    OkCancel = 0x01,
    YesNoCancel = 0x03,
    YesNo = 0x04,
    IconError = 0x10,
    IconQuestion = 0x20,
    IconWarning = 0x30,
    IconInformation = 0x40,
};

enum Answer : int {
    IdOk = 1,
    IdCancel = 2,
    IdYes = 6,
    IdNo = 7,
};

using Handler = std::function<int(const QString& text, const QString& caption, unsigned type)>;

// Shows a message through the installed handler and returns its answer. With no handler
// installed the text goes to stderr and the answer is IdOk (IdCancel for questions).
int Show(const QString& text, const QString& caption, unsigned type = Ok);

// Installs a handler and returns the previous one.
Handler SetHandler(Handler handler);

// Closes the message shown last, if one still waits for the user, as if answered `answer`: a
// question that the course of events has answered (a download that ended under "Abort the
// download?") must not stay. The handler that shows messages installs how (SetCloser).
void CloseShowing(int answer);
using Closer = std::function<void(int answer)>;
Closer SetCloser(Closer closer);

} // namespace Msg
