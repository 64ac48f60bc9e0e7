/*
 * Edits one folder setting of the parameter set and shows two read-only paths beside it. The set
 * keeps the folder as one character per byte while the edit shows it decoded; shownFolder and
 * storedFolder convert between the two, and StoredText picks the form to keep. Each change of the
 * edit runs UpdateNote, which rewrites the note and enables or disables OK. Nothing reaches the
 * set until accept.
 */
#include "app/FoldersDialog.h"

#include "codegen/GenerateCode.h"
#include "download/FirmwareImage.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/ui/FileDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The trace that every run writes first: its folder is where all of them go.
const char* const kFirstTrace = "rs232.txt";

QLineEdit* readOnlyLine(const QString& text, QWidget* parent)
{
    auto* line = new QLineEdit(text, parent);
    line->setReadOnly(true);
    // With the cursor at the start, a path too long for the field shows its beginning rather than
    // its end.
    line->setCursorPosition(0);
    return line;
}

// A parameter file holds bytes, one character each; as a folder those bytes mean what the
// system's file names mean. The edit shows the folder as the user reads it.
QString shownFolder(const QString& stored)
{
    // A character above 0xff cannot be a single byte, so such text is already readable and
    // toLatin1 would lose it; it is returned as it is.
    for (const QChar c : stored)
        if (c.unicode() > 0xff)
            return stored;
    // Where file names are UTF-8, the two stored characters 0xC3 0xBC come out here as one "ü".
    return QFile::decodeName(stored.toLatin1());
}

QString storedFolder(const QString& shown)
{
    // The reverse step: each byte of the encoded name becomes one character, so with UTF-8 names
    // "ü" is stored as 0xC3 0xBC.
    return QString::fromLatin1(QFile::encodeName(shown));
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CFoldersDialog::CFoldersDialog(CBLDCParameters& parameters, QWidget* parent)
    : QDialog(parent)
    , m_parameters(parameters)
{
    setWindowTitle(tr("Folders"));

    auto* hex = new QGroupBox(tr("Generated files and firmware"), this);
    auto* hexLayout = new QGridLayout(hex);
    auto* hexLabel = new QLabel(tr("Hex Files Location:"), hex);
    m_hexFolder = new QLineEdit(shownFolder(m_parameters.m_strHexFolder), hex);
    m_hexFolder->setMinimumWidth(360);
    hexLabel->setBuddy(m_hexFolder);
    m_browse = new QPushButton(tr("Browse..."), hex);
    // Push buttons in a dialog are auto-default; without this, Browse could become the button that
    // Enter presses.
    m_browse->setAutoDefault(false);
    m_hexNote = note(QString(), hex);
    hexLayout->addWidget(hexLabel, 0, 0);
    hexLayout->addWidget(m_hexFolder, 0, 1);
    hexLayout->addWidget(m_browse, 0, 2);
    hexLayout->addWidget(m_hexNote, 1, 1, 1, 2);
    hexLayout->setColumnStretch(1, 1);

    auto* traces = new QGroupBox(tr("Traces"), this);
    auto* tracesLayout = new QVBoxLayout(traces);
    m_traceFolder = readOnlyLine(QFileInfo(Paths::TracePath(QLatin1String(kFirstTrace))).absolutePath(), traces);
    tracesLayout->addWidget(m_traceFolder);
    tracesLayout->addWidget(note(tr("rs232.txt, debug.txt, test.txt and, for recorded runs, DebugBuffer.txt: what the "
                                    "board sends, replaced at every run."),
                                 traces));

    auto* file = new QGroupBox(tr("Parameter file"), this);
    auto* fileLayout = new QVBoxLayout(file);
    const QString current = m_parameters.m_strFileName;
    // An empty name leaves the line empty, which is what lets the placeholder below appear.
    m_parameterFile = readOnlyLine(current.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(current).absoluteFilePath()), file);
    m_parameterFile->setPlaceholderText(tr("none: the built-in defaults, until Save"));
    fileLayout->addWidget(m_parameterFile);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hex);
    layout->addWidget(traces);
    layout->addWidget(file);
    layout->addStretch(1);
    layout->addWidget(buttons);

    connect(m_browse, &QPushButton::clicked, this, &CFoldersDialog::OnBrowse);
    connect(m_hexFolder, &QLineEdit::textChanged, this, &CFoldersDialog::UpdateNote);
    // The edit got its text before the signal was connected, so the first note is made by hand. It
    // needs m_ok and m_hexNote, hence the place at the end.
    UpdateNote();
}

void CFoldersDialog::UpdateNote()
{
    const QString stored = StoredText();
    // Spaces alone count as empty, here and in accept.
    const bool empty = stored.trimmed().isEmpty();
    m_ok->setEnabled(!empty);
    if (empty) {
        m_hexNote->setText(tr("Generate needs a folder here."));
        m_hexNote->setStyleSheet(QStringLiteral("color: #b00000"));
        return;
    }
    // Takes off the red that an empty folder may have left.
    m_hexNote->setStyleSheet(QString());
    // The folder as the generator forms it, so the note names exactly where the files go.
    const QString folder = QFileInfo(CodeGen::HeaderPathIn(stored)).absolutePath();
    const QString shown = QDir::toNativeSeparators(folder);
    const QString variant = CFirmwareImage::VariantFileName(m_parameters.m_nBldcMode, m_parameters.m_bRecordMode,
                                                            m_parameters.m_bComparatorsMode, m_parameters.m_strClock);
    QString text = QFileInfo(folder).isDir() ? tr("Used as %1.").arg(shown)
                                             : tr("Used as %1, which Generate makes (it is not there yet).").arg(shown);
    text += QLatin1Char(' ') + tr("Generate writes BLDC_Params.h and BLDC_Params.c here");
    // With no variant name for these settings, the note leaves out the sentence about Reload.
    if (!variant.isEmpty())
        text += tr("; Reload T452 looks here for %1, the firmware file of these settings").arg(variant);
    text += tr(". Kept in the parameter file.");
    m_hexNote->setText(text);
}

void CFoldersDialog::OnBrowse()
{
    const QString stored = StoredText();
    // The dialog opens at the folder now in the edit, formed as in UpdateNote, and at the home
    // folder when the edit is blank or that folder does not exist.
    const QString start = stored.trimmed().isEmpty() ? QDir::homePath() : QFileInfo(CodeGen::HeaderPathIn(stored)).absolutePath();
    const QString chosen = FileDialogs::PromptFolder(this, tr("Hex Files Location"), QFileInfo(start).isDir() ? start : QDir::homePath());
    // An empty answer means nothing was chosen; the edit keeps its text.
    if (chosen.isEmpty())
        return;
    // Stored folders end in their separator ("C:\BLDC\T452\"); a chosen one does too.
    QString folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    // cleanPath drops a trailing separator except at a root, so "/home/u/out" gets one added while
    // "/" is left alone.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    // Changes only the edit; textChanged then refreshes the note, and the set waits for OK.
    m_hexFolder->setText(folder);
}

QString CFoldersDialog::StoredText() const
{
    // Untouched, the setting keeps its text exactly as the file held it.
    const QString shown = m_hexFolder->text();
    // Decoding and encoding again need not give back the same characters, so converting an
    // untouched text could look like a change and mark the set as modified.
    return shown == shownFolder(m_parameters.m_strHexFolder) ? m_parameters.m_strHexFolder : storedFolder(shown);
}

void CFoldersDialog::accept()
{
    const QString folder = StoredText();
    // OK is disabled for a blank folder, but this slot can be called without the button. Returning
    // before QDialog::accept keeps the dialog open.
    if (folder.trimmed().isEmpty())
        return;
    // An unchanged folder leaves m_bModified as it was; it is not cleared, since other settings
    // may have set it.
    if (folder != m_parameters.m_strHexFolder) {
        m_parameters.m_strHexFolder = folder;
        m_parameters.m_bModified = true;
    }
    QDialog::accept();
}
