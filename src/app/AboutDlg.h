#pragma once

#include "app/AboutPicture.h"
#include "platform/ui/TemplateDialog.h"

// The About box (template 100): the picture, the maker's mark, the version line and OK.
class CAboutDlg final : public CTemplateDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CAboutPicture m_picture;
};
