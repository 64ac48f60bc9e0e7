#pragma once

#include <QDialog>

class CBLDCParameters;
class QLabel;
class QLineEdit;
class QPushButton;

// "Folders...": where the files of the tool are. It edits the "Hex Files Location", the folder
// Generate writes BLDC_Params.h and BLDC_Params.c into and Reload T452 looks in for the
// firmware file (kept in the parameter file, as every setting), and shows where the link's
// traces go and which parameter file is in use.
class CFoldersDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CFoldersDialog(CBLDCParameters& parameters, QWidget* parent = nullptr);

    QLineEdit* HexFolderEdit() const { return m_hexFolder; }
    QPushButton* BrowseButton() const { return m_browse; }
    // What the folder text means on this system, and what lives there.
    QLabel* HexFolderNote() const { return m_hexNote; }
    QLineEdit* TraceFolderEdit() const { return m_traceFolder; }
    QLineEdit* ParameterFileEdit() const { return m_parameterFile; }
    QPushButton* OkButton() const { return m_ok; }

    // Browse: a folder dialog; the folder chosen goes into the edit, ending in its separator as
    // the stored folders do.
    void OnBrowse();
    // The folder as the parameter file keeps it: the file's own text while the edit still
    // shows it, else the text typed or chosen.
    QString StoredText() const;

public slots:
    // Stores a changed folder in the set, which then counts as modified.
    void accept() override;

private:
    void UpdateNote();

    CBLDCParameters& m_parameters;
    QLineEdit* m_hexFolder = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_hexNote = nullptr;
    QLineEdit* m_traceFolder = nullptr;
    QLineEdit* m_parameterFile = nullptr;
    QPushButton* m_ok = nullptr;
};
