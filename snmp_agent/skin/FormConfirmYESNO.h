#pragma once

#include <QDialog>

class QLabel;

namespace marlowin {

class UCTitleBar;
class UCtrlQVNButton;

// The agent's modal yes/no question, skinned like its window: title bar,
// warning picture, the question and the buttons "Yes" and "No". It reads
// ConfirmTitle and ConfirmMessage when it loads (is constructed), sizes
// itself to the question and leaves the answer in ConfirmAnswer. Being
// modal through a nested event loop, the caller's timers and sockets go on
// while it is open.
class FormConfirmYESNO : public QDialog {
    Q_OBJECT
public:
    // Loads the dialog; at most one is loaded, so a leftover one that is not
    // being asked is unloaded.
    explicit FormConfirmYESNO(QWidget *owner = nullptr);
    ~FormConfirmYESNO() override;

    // A caller's question once ConfirmTitle, ConfirmMessage and ConfirmAnswer
    // are set: unloads any leftover dialog, shows a new one modally over the
    // owner and returns true when it has closed. While a question is being
    // asked, returns false at once and asks nothing: the open dialog lives in
    // the frame of the first caller, and its answer is the one that stands.
    static bool askModal(QWidget *owner);
    // Whether a question is being asked now.
    static bool asking();
    // The dialog loaded now, or none.
    static FormConfirmYESNO *loaded();

    // Every way of closing but Yes (No, the close image, Escape, the window
    // manager's close) answers "NO", so that nothing but Yes closes the
    // agent.
    void reject() override;

private slots:
    void Command1_Click();
    void Command2_Click();
    void labFormTitle_Click();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_client;
    UCTitleBar *m_labFormTitle;
    QLabel *m_image1;
    QLabel *m_label1;
    UCtrlQVNButton *m_command1;
    UCtrlQVNButton *m_command2;
    bool m_asking = false;
};

} // namespace marlowin
