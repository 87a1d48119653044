#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace platform {
class Clock;
class UdpSocketControl;
} // namespace platform

namespace marlowin {

struct AgentSettings;
class UCTitleBar;
class UCtrlQVNButton;

// The built-in test manager: composes one request, sends it from a socket of
// its own and shows the decoded answer. It shares the agent's settings but
// not its listener or responders.
class FormSNMPManager : public QWidget {
    Q_OBJECT

public:
    static constexpr int RingSize = 100;
    static const QStringList VersionTexts;

    // Its debug-log lines carry the clock's time (the agent's).
    explicit FormSNMPManager(AgentSettings &settings, QWidget *parent = nullptr,
                             platform::Clock &clock = platform::systemClock());
    ~FormSNMPManager() override;

    void DoInitialForm();
    void DoTestSend();
    void Command3_Click(); // Auto ID
    // Refills the request types for the selected version.
    void cmbSNMPVersion_Click();
    void Timer1_Timer();

    UCTitleBar *Command7;
    QLineEdit *txConnetToAgentIP;
    QLineEdit *txConnectToAgentPort;
    QLabel *Label7;
    QLabel *Image1;
    QLineEdit *Text2;
    QLineEdit *txSNMPCommunity;
    QLineEdit *txRequestID;
    QComboBox *cmbSNMPVersion;
    QComboBox *cmbSNMPDUType;
    QLineEdit *txOID;
    QLineEdit *txOIDValue;
    QPlainTextEdit *Text1;
    UCtrlQVNButton *Command1;
    UCtrlQVNButton *Command2;
    UCtrlQVNButton *Command3;

    QString image1Tag() const { return m_image1Tag; }
    bool timerRunning() const { return m_timer.isActive(); }
    int socketState() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void dataArrival(const QByteArray &bytes);
    void showStatePicture(bool running);

    AgentSettings &m_settings;
    platform::Clock &m_clock;
    platform::UdpSocketControl *m_socket;
    QTimer m_timer;
    std::array<QByteArray, RingSize> m_ring;
    qint16 m_ringIndex = RingSize - 1;
    QList<int> m_queue;
    qint16 m_idleTicks = 0;
    bool m_filled = false;
    QString m_image1Tag = QStringLiteral("0");
};

} // namespace marlowin
