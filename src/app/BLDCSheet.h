#pragma once

#include <QDialog>
#include <QIcon>
#include <QKeySequence>

#include <memory>

class CBLDCMainPage;
class CBLDCParameters;
class CMotorCommands;
class CBLDCMotorPropertiesPage;
class CBLDCSystemPropertiesPage;
class CCommandKeys;
class CDownloadDialog;
class CLinkMonitorWindow;
class CSheetUndo;
class CTelemetryWindow;
class CStopShortcut;
class QPushButton;
class QScrollArea;
class QTabWidget;

// The main window: a property sheet with the tabs Main, System Properties and Motor Properties,
// OK and Cancel, and a column of seven command buttons on its right. It runs the 100 ms tick of
// the Main page, asks to save unsaved changes when it closes and hands what the board says
// through the Main page's link to the System and Motor Properties pages.
class CBLDCSheet final : public QDialog {
    Q_OBJECT
public:
    // Command ids of the added buttons.
    static constexpr int ID_LOAD = 32771;
    static constexpr int ID_SAVE = 32772;
    static constexpr int ID_RESET = 32773;
    static constexpr int ID_START = 32774;
    static constexpr int ID_GENERATE_CODE = 32775;
    static constexpr int ID_ABOUT = 32776;
    static constexpr int ID_RELOAD_FIRMWARE = 32777;
    static constexpr int kExtraWidth = 115; // room for the button column
    static constexpr QSize kButtonSize{85, 23};
    // The keys of the file commands; they work over every page.
    static QKeySequence LoadKey();
    static QKeySequence SaveKey();
    static QKeySequence GenerateKey();
    // Undo and redo of the last finished edit, over every page.
    static QKeySequence UndoKey();
    static QKeySequence RedoKey();

    // The sheet of one parameter set: every page edits it, the buttons act on it.
    explicit CBLDCSheet(CBLDCParameters& parameters, QWidget* parent = nullptr);
    ~CBLDCSheet() override;

    // The button of a command id, and the page widgets (for tests and the app).
    QPushButton* Button(int id) const;
    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    // "Folders...", in the free corner left of OK and Cancel.
    QPushButton* FoldersButton() const { return m_foldersButton; }
    // The size the property sheet has before the button column widens it.
    QSize SheetSize() const { return m_sheetSize; }
    // What the sheet's controls sit on; it scrolls when the screen is smaller than the sheet.
    QScrollArea* ScrollArea() const { return m_scroll; }

    void OnLoad();
    void OnSave();
    void OnGenerateCode();
    void OnReset();
    void OnStart();
    void OnReloadFirmware();
    void OnAbout();
    // The link monitor, in a window of its own beside the sheet (Ctrl+D, or "Link Monitor..."
    // on the Main page).
    void OnLinkMonitor();
    CLinkMonitorWindow* LinkMonitor() const { return m_pLinkMonitor; }
    // The edits of all three pages, for Ctrl+Z and Ctrl+Shift+Z.
    CSheetUndo& EditHistory() const { return *m_undo; }
    // The Telemetry window, of its own beside the sheet (Ctrl+T, "Telemetry..." beside
    // "Folders..." and in the link monitor).
    void OnTelemetry();
    CTelemetryWindow* Telemetry() const { return m_pTelemetry; }
    QPushButton* TelemetryButton() const { return m_telemetryButton; }
    // The Folders dialog: where Generate writes and Reload looks, where the traces go.
    void OnFolders();
    // Saves when the user wants to; false when the user goes back to the tool (Cancel,
    // Escape, the box's close button).
    bool PromptSaveChanges();
    // Closing while the last status says the motor runs: stop it and close, close and leave it
    // running, or stay. False to stay.
    bool PromptMotorRunning();

    // Reload T452 with the motor running asks this; the stop key during a download says that.
    static QString ReloadQuestion();
    static QString StoppedForDownloadText();
    // The stop key while the Download dialog still shows how its download ended.
    static QString DownloadEndedStopText(bool complete);

    QPushButton* m_pLoadButton = nullptr;
    QPushButton* m_pSaveButton = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QPushButton* m_pStartButton = nullptr;
    QPushButton* m_pGenerateButton = nullptr;
    QPushButton* m_pReloadButton = nullptr;
    QPushButton* m_pAboutButton = nullptr;
    CBLDCMainPage* m_pMainPage = nullptr;
    CBLDCSystemPropertiesPage* m_pSystemPage = nullptr;
    CBLDCMotorPropertiesPage* m_pMotorPage = nullptr;
    // Made with the sheet and fed from its start; shown on demand, never as a tab.
    CLinkMonitorWindow* m_pLinkMonitor = nullptr;
    CTelemetryWindow* m_pTelemetry = nullptr;
    QIcon m_hIcon;

public slots:
    // Every way of closing (OK, Cancel, Escape, the close box) ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // A right click on free space of any page offers "Folders...".
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The constructor's steps, in this order: the pages on their tabs, the tool windows beside
    // the sheet, OK and Cancel with the free corner's buttons, the command column, the keys
    // (SheetKeys.cpp) and Reload T452's Download dialog (SheetCommands.cpp).
    void BuildPages();
    void BuildToolWindows();
    void LayOutSheet();
    void BuildCommandColumn();
    void BuildKeys();
    void InstallDownloadHook();
    static QString KeyText(const QKeySequence& key);
    void OnInitDialog();
    void DestroyWindow();
    // The motor commands of the Main page's board link.
    CMotorCommands& Commands();
    void SetTitleFromFile();
    // Every page shows the set again (after an undo or a redo).
    void RefreshPages();
    QPushButton* AddButton(const char* text, int top);
    // A window's key, from anywhere in the program; in the window itself it puts it away.
    void AddWindowKey(const QKeySequence& key, QWidget* window, void (CBLDCSheet::*show)());
    void FitToScreen(QSize content);
    // The row of OK, Cancel, Folders... and Telemetry... on the scrolled surface, or pinned in a
    // band below it.
    void PinButtons(bool pin);
    void LayOutViews();
    QMargins FrameMargins() const;

    CBLDCParameters& m_parameters;
    std::unique_ptr<CStopShortcut> m_stopShortcut;
    std::unique_ptr<CCommandKeys> m_commandKeys;
    std::unique_ptr<CSheetUndo> m_undo;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_foldersButton = nullptr;
    QPushButton* m_telemetryButton = nullptr;
    QSize m_sheetSize;
    int m_buttonsTop = 0; // the row of OK and Cancel, on the sheet
    int m_okGap = 0;      // between OK and Cancel
    bool m_bButtonsPinned = false;
    int m_nTimer = 0;
    bool m_bInitDone = false;
    bool m_bDestroyed = false;
    bool m_bDownloading = false; // the Download dialog holds the port
    bool m_bReloading = false;   // Reload T452 is under way (the stop sent, the port let go)
    CDownloadDialog* m_pDownload = nullptr; // while it runs
};
