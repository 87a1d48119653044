/*
 * Lays out the wizard's four pages at fixed pixel positions, one function per page, and hands back
 * pointers to the controls that other code has to reach. Small helpers create the labels, buttons,
 * boxes, options and frames with their fonts and sizes, so the page functions mostly give
 * positions and texts. The four pages cover the same spot at (0, 0) of the form and start hidden,
 * so the caller shows one at a time. Qt's parent links own the widgets: the pointers in SetupPages
 * stay valid only while the form lives.
 */
#include "installer/SetupPages.h"

#include "installer/SetupInputs.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace corvantis {

namespace {

const QString kFontFamily = QStringLiteral("Arial");
// Sizes hold fractions of a point, which is why formFont() goes through setPointSizeF(); the
// whole-number setter could not take 9.75.
constexpr qreal kHeadingPoints = 20.25;
constexpr qreal kTitlePoints = 12;
constexpr qreal kTextPoints = 9.75;
constexpr qreal kHintPoints = 8.25;

QFont formFont(qreal points)
{
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Gives the widget back in its own type, so a call can wrap a new expression and the result still
// fits, for example, a QLineEdit pointer.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Labels get no object name. The returned pointer only serves to adjust wrapping or alignment
// afterwards; the parent deletes the label.
QLabel *label(QWidget *parent, const QString &text, int x, int y, int width, int height, qreal points = kTextPoints)
{
    auto *l = new QLabel(text, parent);
    l->setFont(formFont(points));
    l->setGeometry(x, y, width, height);
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *b = named(new QPushButton(text, parent), name);
    b->setFont(formFont(kTextPoints));
    b->setGeometry(x, y, 90, 28);
    return b;
}

QFrame *panel(QWidget *parent, const char *name, int x, int y, int width, int height)
{
    auto *f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::NoFrame);
    f->setGeometry(x, y, width, height);
    // Qt remembers an explicit hide: showing a page later does not bring up the panels nested in
    // it, so an inner panel such as fam_D1 needs a show of its own.
    f->hide();
    return f;
}

// The default of 32767 is QLineEdit's own limit. The port and password boxes pass the constants
// that the checks in SetupInputs.h use, so a box cannot take more characters than its check
// accepts.
QLineEdit *box(QWidget *parent, const char *name, int x, int y, int width, int maxLength = 32767)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setFont(formFont(kTextPoints));
    e->setGeometry(x, y, width, 24);
    e->setMaxLength(maxLength);
    return e;
}

// The width of 380 lets an option in the left column, at 40, end at 420, before the right column
// starts at 450.
QRadioButton *option(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *o = named(new QRadioButton(text, parent), name);
    o->setFont(formFont(kTextPoints));
    o->setGeometry(x, y, 380, 24);
    return o;
}

struct Section {
    const char *title;
    const char *instruction;
    const char *hint;
};

// Title, instruction, a pair of options and the hint; returns the top of the
// panels' row.
int section(QWidget *page, const Section &s, int y, QRadioButton *existing, QRadioButton *fresh)
{
    label(page, QString::fromLatin1(s.title), 16, y, 200, 24, kTitlePoints);
    label(page, QString::fromLatin1(s.instruction), 230, y + 2, 620, 22);
    // Sets the final place of both options, which componentPage() creates at (0, 0); the width and
    // height from option() stay.
    existing->move(40, y + 30);
    fresh->move(450, y + 30);
    // Each pair of options is a group of its own.
    auto *group = new QButtonGroup(page);
    // Radio buttons under one parent exclude each other by default, so without separate groups
    // choosing a PHP option would clear the Apache choice.
    group->addButton(existing);
    group->addButton(fresh);
    auto *hint = label(page, QString::fromLatin1(s.hint), 40, y + 56, 390, 36, kHintPoints);
    // The hint starts level with the panel in the right column and has room for more than one
    // line; its 390 pixels end at 430, short of that panel.
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return y + 56;
}

void welcomePage(QWidget *form, SetupPages &p)
{
    p.fam_A1 = panel(form, "fam_A1", 0, 0, kSmallPageWidth, kSmallPageHeight - kCaptionHeight);
    label(p.fam_A1, QStringLiteral("Voltmere Manager start-up setting"), 24, 14, 670, 44, kHeadingPoints);
    label(p.fam_A1, QStringLiteral("Please follow the instruction to complete your own setting."), 24, 76, 670, 22);
    label(p.fam_A1, QStringLiteral("Click \"Next\" to continue or \"Cancel\" to exit."), 24, 104, 670, 22);
    p.cmd_Next = button(p.fam_A1, "cmd_Next", QStringLiteral("Next"), 506, 176);
    p.cmd_Close1 = button(p.fam_A1, "cmd_Close1", QStringLiteral("Cancel"), 610, 176);
}

void componentPage(QWidget *form, SetupPages &p)
{
    QFrame *page = p.fam_A2 = panel(form, "fam_A2", 0, 0, kComponentPageWidth, kComponentPageHeight - kCaptionHeight);
    // The form's designer doubled the ampersand so that it shows as one.
    label(page, QStringLiteral("Software component(s) analysis & installation"), 16, 8, 840, 44, kHeadingPoints);
    label(page, QStringLiteral("The following 3 software component(s) are required to run Voltmere Manager ."), 16, 56,
          840, 22);

    p.opt_A1 = option(page, "opt_A1", QStringLiteral("Use existing Apache"), 0, 0);
    p.opt_A2 = option(page, "opt_A2", QStringLiteral("Install new Apache 2.2"), 0, 0);
    // With y = 90 the options land at 120 and the returned row is 146. fam_D1 is 64 high and ends
    // at 210, which leaves 30 pixels before the next section at 240; a taller panel means moving
    // the sections below it.
    int y = section(page,
                    {"( 1 ) Apache 2.2", "Please decide to use the existing or new Apache 2.2.",
                     "( Tick this if the management PC has been already installed Apache )"},
                    90, p.opt_A1, p.opt_A2);
    p.fam_D1 = panel(page, "fam_D1", 450, y, 400, 64);
    label(p.fam_D1, QStringLiteral("Folder :"), 20, 4, 110, 22);
    p.txt_A1 = box(p.fam_D1, "txt_A1", 180, 2, 210);
    label(p.fam_D1, QStringLiteral("Port :"), 20, 34, 110, 22);
    p.txt_A2 = box(p.fam_D1, "txt_A2", 180, 32, 80, kPortBoxLength);

    p.opt_B1 = option(page, "opt_B1", QStringLiteral("Use existing PHP"), 0, 0);
    p.opt_B2 = option(page, "opt_B2", QStringLiteral("Install new PHP 5"), 0, 0);
    y = section(page,
                {"( 2 ) PHP 5", "Please decide to use the existing or new PHP 5.",
                 "( Tick this if the management PC has been already installed PHP )"},
                240, p.opt_B1, p.opt_B2);
    p.fam_E1 = panel(page, "fam_E1", 450, y, 400, 34);
    label(p.fam_E1, QStringLiteral("Folder :"), 20, 4, 110, 22);
    p.txt_B1 = box(p.fam_E1, "txt_B1", 180, 2, 210);

    p.opt_C1 = option(page, "opt_C1", QStringLiteral("Use existing PostgreSQL"), 0, 0);
    p.opt_C2 = option(page, "opt_C2", QStringLiteral("Install new PostgreSQL 9.0"), 0, 0);
    // The row is now 416, so fam_F2 with its 94 pixels ends at 510, just above the buttons at 520.
    y = section(page,
                {"( 3 ) PostgreSQL 9.0", "Please decide to use the existing or new PostgreSQL 9.0.",
                 "( Tick this if the management PC has been already installed PostgreSQL )"},
                360, p.opt_C1, p.opt_C2);
    p.fam_F2 = panel(page, "fam_F2", 450, y, 400, 94);
    label(p.fam_F2, QStringLiteral("Folder :"), 20, 4, 110, 22);
    p.txt_C1 = box(p.fam_F2, "txt_C1", 180, 2, 210);
    label(p.fam_F2, QStringLiteral("PostgreSQL login :"), 20, 34, 160, 22);
    // Fixed text instead of a box: the schema creation in frm_Setup.cpp connects as this same
    // superuser name.
    label(p.fam_F2, QStringLiteral("postgres"), 180, 34, 200, 22);
    label(p.fam_F2, QStringLiteral("PostgreSQL password :"), 20, 64, 160, 22);
    p.txt_C2 = box(p.fam_F2, "txt_C2", 180, 62, 210, kPasswordBoxLength);
    p.txt_C2->setEchoMode(QLineEdit::Password);
    // Goes 38 pixels below the row because the hint takes up the first 36 pixels of the left
    // column.
    p.fam_F1 = panel(page, "fam_F1", 40, y + 38, 400, 34);
    label(p.fam_F1, QStringLiteral("PostgreSQL password :"), 0, 4, 170, 22);
    p.txt_C3 = box(p.fam_F1, "txt_C3", 176, 2, 200, kPasswordBoxLength);
    p.txt_C3->setEchoMode(QLineEdit::Password);

    // By default the Tab key follows the order of creation, so the buttons come after the options
    // and boxes.
    p.cmd_Install = button(page, "cmd_Install", QStringLiteral("Install"), 16, 520);
    p.cmd_Close2 = button(page, "cmd_Close2", QStringLiteral("Cancel"), 120, 520);
}

void processingPage(QWidget *form, SetupPages &p)
{
    p.fam_A4 = panel(form, "fam_A4", 0, 0, kSmallPageWidth, kSmallPageHeight - kCaptionHeight);
    label(p.fam_A4, QStringLiteral("Processing"), 24, 14, 670, 44, kHeadingPoints);
    label(p.fam_A4, QStringLiteral("The process may take a few minutes to complete."), 24, 76, 670, 22);
    p.psb_A1 = named(new QProgressBar(p.fam_A4), "psb_A1");
    p.psb_A1->setRange(0, 100);
    p.psb_A1->setValue(0);
    p.psb_A1->setTextVisible(false);
    p.psb_A1->setGeometry(24, 130, 670, 26);
}

void failurePage(QWidget *form, SetupPages &p)
{
    p.fam_A3 = panel(form, "fam_A3", 0, 0, kSmallPageWidth, kSmallPageHeight - kCaptionHeight);
    label(p.fam_A3, QStringLiteral("Installation is unsccuessful"), 24, 8, 670, 44, kHeadingPoints);
    label(p.fam_A3, QStringLiteral("Your existing software component(s) may not support Voltmere Manager."), 24, 60,
          670, 22);
    label(p.fam_A3, QStringLiteral("Please"), 24, 84, 200, 22);
    // The component names go on the same line, right after the words.
    QLabel *repeat = label(p.fam_A3, QStringLiteral("-  repeat the steps to install new "), 40, 104, 250, 24);
    repeat->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The width is measured with the label's real font, as the system may replace the wanted one.
    // The advance counts the blank at the end of the text, which makes the gap before the names.
    const int after = 40 + QFontMetrics(repeat->font()).horizontalAdvance(repeat->text());
    // This label is set in larger type than the one before it; equal top and height with bottom
    // alignment keep the two on one line.
    label(p.fam_A3, QStringLiteral("Apache 2.2, PHP 5, PostgreSQL 9.0."), after, 104, 400, 24, kTitlePoints)
        ->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label(p.fam_A3, QStringLiteral("or"), 40, 132, 200, 22);
    label(p.fam_A3, QStringLiteral("-  Install the Voltmere Manager in another PC."), 40, 156, 500, 22);
    p.cmd_Back = button(p.fam_A3, "cmd_Back", QStringLiteral("Back"), 506, 186);
    p.cmd_Close3 = button(p.fam_A3, "cmd_Close3", QStringLiteral("Close"), 610, 186);
}

} // namespace

// The result is a set of plain pointers, so a copy of it refers to the same widgets.
SetupPages buildSetupPages(QWidget *form)
{
    SetupPages pages;
    welcomePage(form, pages);
    componentPage(form, pages);
    processingPage(form, pages);
    failurePage(form, pages);
    return pages;
}

} // namespace corvantis
