/*
 * Builds the box from its dialog template, puts the logo into a label found there, then adds a
 * build label made in code.
 */
#include "app/AboutDlg.h"

#include "platform/Version.h"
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
    // The dialog, as parent, deletes the label; m_build only points to it.
    m_build = new QLabel(tr("Build %1").arg(Version::Commit()), this);
    m_build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // In dialog units: 206 + 134 puts the right edge at 340, where the text is aligned.
    m_build->setGeometry(Builder().MapDialogRect(206, 240, 134, 8));
    m_build->setEnabled(false); // quieter than the version line
    m_build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_build->setToolTip(Version::Line(QStringLiteral("torquell")));
}
