#pragma once
// The about page: the program's title and full version, what the console is
// for, and how to reach its makers (IRC channel, web site, e-mail).

#include "shell/page.h"

#include <array>

class QLabel;

namespace tb {

class frmAbout : public Page {
    Q_OBJECT
public:
    frmAbout();

    QLabel* picIcon = nullptr;
    QLabel* lblTitleApp = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    // "IRC Network :" and "IRC Chan :", both named Label2.
    std::array<QLabel*, 2> Label2{};
    QLabel* Label3 = nullptr;
    QLabel* Label35 = nullptr;
    QLabel* Label33 = nullptr;
    QLabel* Label34 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblEmail = nullptr;

    // The page frame's load, then FillAbout.
    void Form_Load() override;
    // Title, "Version <major>.<minor>.<revision>" and the description.
    void FillAbout();
    // Opens a new mail to the address of lblEmail.
    void lblEmail_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The description the page shows, lines joined by CR LF.
QString AboutDescription();

} // namespace tb
