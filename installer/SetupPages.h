#pragma once

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace corvantis {

// The controls of the wizard's four pages, under the names the form's
// handlers use; each also carries its name as object name, so tests find it.
struct SetupPages {
    // Welcome.
    QFrame *fam_A1 = nullptr;
    QPushButton *cmd_Next = nullptr;
    QPushButton *cmd_Close1 = nullptr;

    // Components.
    QFrame *fam_A2 = nullptr;
    QRadioButton *opt_A1 = nullptr;
    QRadioButton *opt_A2 = nullptr;
    QRadioButton *opt_B1 = nullptr;
    QRadioButton *opt_B2 = nullptr;
    QRadioButton *opt_C1 = nullptr;
    QRadioButton *opt_C2 = nullptr;
    QFrame *fam_D1 = nullptr;
    QFrame *fam_E1 = nullptr;
    QFrame *fam_F1 = nullptr;
    QFrame *fam_F2 = nullptr;
    QLineEdit *txt_A1 = nullptr;
    QLineEdit *txt_A2 = nullptr;
    QLineEdit *txt_B1 = nullptr;
    QLineEdit *txt_C1 = nullptr;
    QLineEdit *txt_C2 = nullptr;
    QLineEdit *txt_C3 = nullptr;
    QPushButton *cmd_Install = nullptr;
    QPushButton *cmd_Close2 = nullptr;

    // Processing.
    QFrame *fam_A4 = nullptr;
    QProgressBar *psb_A1 = nullptr;

    // Failure.
    QFrame *fam_A3 = nullptr;
    QPushButton *cmd_Back = nullptr;
    QPushButton *cmd_Close3 = nullptr;
};

// Outer window sizes of the pages, in pixels (twips / 15), the window
// system's caption included.
constexpr int kSmallPageWidth = 719;
constexpr int kSmallPageHeight = 243;
constexpr int kComponentPageWidth = 873;
constexpr int kComponentPageHeight = 581;
// The caption the window system draws above the page (300 twips). The page
// fills the rest, the window's inside, which is all the program sizes.
constexpr int kCaptionHeight = 20;

// Builds the four pages as children of the form, all hidden.
SetupPages buildSetupPages(QWidget *form);

} // namespace corvantis
