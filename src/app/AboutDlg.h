#pragma once

#include "app/AboutPicture.h"
#include "platform/ui/TemplateDialog.h"

class QLabel;

// The About box (template 100): the picture, the maker's mark, the version line and OK, and in
// the free corner right of OK the source commit the program was built from.
class CAboutDlg final : public CTemplateDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CAboutPicture m_picture;
    QLabel* m_build = nullptr;
};
