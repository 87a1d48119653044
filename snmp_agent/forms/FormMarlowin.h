#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;

namespace corvantis {
class frm_SystemTray;
}

namespace marlowin {

class MarlowinAgent;
class UCTitleBar;
class UCtrlQVNButton;

// The agent's window over its core: the status page, the check boxes bound
// to the flags, Start/Stop, the closing question, the debug layout, the MIB
// link and the tray icon. The core decides when it is shown; the window only
// shows what the core reports and calls its operations.
class FormMarlowin : public QWidget {
    Q_OBJECT

public:
    static inline const QString StartCaption = QStringLiteral("Start");
    static inline const QString StopCaption = QStringLiteral("Stop");
    static inline const QString DebugOpenCaption = QStringLiteral("I/O ..>");
    static inline const QString DebugCloseCaption = QStringLiteral("I/O ..<");
    static const QString ClosingQuestion;
    static inline const QString LookupErrorTitle = QStringLiteral("GetOIDvalueFromDBError");

    // Builds the window for a started agent; creates the tray icon when the
    // agent's ShowInSysTray is 1.
    explicit FormMarlowin(MarlowinAgent &agent, QWidget *parent = nullptr);
    ~FormMarlowin() override;

    // The tray form's events.
    void m_frmSysTray_MenuClick(int lIndex, const QString &sKey);
    void m_frmSysTray_SysTrayDoubleClick(int eButton);
    void m_frmSysTray_SysTrayMouseDown(int eButton);

    // Clicks, public so that tests drive them like a user.
    void Command6_Click();
    void Command1_Click();
    void Command9_Click();
    void UCtrlQVNButton1_Click();
    void Text2_Click();

    // The status page after a settings load.
    void showLoadedSettings();
    // What the window does at each supervisor tick.
    void supervisorTicked();

    UCTitleBar *Command7;
    QLineEdit *Text1;
    QLineEdit *Text6;
    QLabel *Label7;
    QLabel *Image1;
    QLineEdit *Text7;
    std::array<QCheckBox *, 6> chkSNMPVersion{};
    std::array<QCheckBox *, 6> chkRequest{};
    QLineEdit *Text2;
    UCtrlQVNButton *Command6;
    UCtrlQVNButton *Command1;
    UCtrlQVNButton *Command9;
    UCtrlQVNButton *UCtrlQVNButton1;
    QLabel *Image2;
    QLabel *Label8;
    std::array<QPlainTextEdit *, 5> Text3{};

    // "1" while Image1 shows the running picture, "0" otherwise.
    QString image1Tag() const { return m_image1Tag; }
    corvantis::frm_SystemTray *tray() const { return m_tray; }
    QWidget *testManager() const { return m_testManager; }

    // The version text of the tray's tool tip and menu.
    static QString versionText();

    // Opens a MIB file in the desktop's browser; replaceable by tests.
    static void setUrlOpener(bool (*opener)(const QString &path));

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DoGeneralYesNo(const QString &message);
    void showRequested(bool show);
    void listenerStartedOrStopped(bool running);
    void SetTopMost(bool onTop);
    void setDebugControlsVisible(bool visible);
    void sizeInTwips(int widthTwips, int heightTwips);
    void agentFinished();
    void unloadTray();
    void showLookupError(const QString &text);

    MarlowinAgent &m_agent;
    QWidget *m_client;
    QString m_image1Tag = QStringLiteral("0");
    corvantis::frm_SystemTray *m_tray = nullptr;
    bool m_trayUnloaded = false;
    QPointer<QWidget> m_testManager;
    QPointer<QMessageBox> m_lookupErrorBox;
    bool m_finished = false;
};

} // namespace marlowin
