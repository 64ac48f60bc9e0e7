#include "app/AboutDlg.h"

#include "res/Pictures.h"
#include "res/Resource.h"
#include "res/Templates.h"

#include <QLabel>

CAboutDlg::CAboutDlg(QWidget* parent)
    : CTemplateDialog(Res::DialogTemplate(Res::IDD_ABOUTBOX), parent)
{
    Bind(Res::IDC_ABOUT_PICTURE, &m_picture);
    BuildTemplate();
    setWindowIcon(Res::LoadIcon(Res::IDR_MAINFRAME));
    // A static bitmap control takes the size of its picture.
    if (auto* logo = Item<QLabel>(Res::IDC_ABOUT_LOGO)) {
        logo->setPixmap(QPixmap::fromImage(Res::LoadBitmap(Res::IDB_LOGO)));
        logo->adjustSize();
        logo->resize(logo->pixmap().size());
    }
}
