#pragma once

#include <QString>

#include <stdexcept>

// Raised by the serial communications control when its port cannot be opened or a write
// goes to a closed or lost port. It is caught where the user's command entered (a button,
// a page handler, the command-line tool) and never crosses the Qt event loop: the rest of
// the operation under way is not sent and its pending flags stay set.
class CPortError final : public std::runtime_error {
public:
    explicit CPortError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_strText(text)
    {
    }
    const QString& Text() const { return m_strText; }

private:
    QString m_strText;
};
