// The yes/no and password prompts, shown by the console's interaction and
// answered with the keyboard, the buttons and the close box.

#include "shell/prompts.h"
#include "shell/widgetinteraction.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using tb::frmEnterPassword;
using tb::frmYesNo;

namespace {

// Runs the answer once the modal prompt is up.
void whenShown(std::function<void(QDialog&)> answer) {
    // The timer has no parent so it outlives this call. It polls every 10 ms because the prompt
    // only appears once the blocking call under test runs its own event loop, and it deletes
    // itself after the first visible dialog is handled.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A tick that comes before the dialog is up, or while the active modal widget is not a
        // QDialog, just waits for the next one.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping before answering keeps a later tick from answering the same dialog again while
        // the answer's own events are processed.
        timer->stop();
        timer->deleteLater();
        answer(*dialog);
    });
    timer->start();
}

// For looking at: TB_SCREENSHOT_DIR=<folder> saves the prompt there.
void screenshot(QDialog& dialog, const QString& name) {
    // With the variable unset or empty, no picture is taken.
    const QString dir = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        dialog.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Keys go to the focused widget so the dialog handles them as it would a real keystroke; with
// nothing focused, the dialog itself takes them.
QWidget* focused(QDialog& dialog) {
    return dialog.focusWidget() ? dialog.focusWidget() : &dialog;
}

// "how" is Enter, Esc or the close box; any other value is taken as the object name of a push
// button in the dialog, which is clicked.
void answerBy(QDialog& dialog, const QString& how) {
    if (how == QLatin1String("Enter"))
        QTest::keyClick(focused(dialog), Qt::Key_Return);
    else if (how == QLatin1String("Esc"))
        QTest::keyClick(focused(dialog), Qt::Key_Escape);
    else if (how == QLatin1String("close box"))
        dialog.close();
    else
        dialog.findChild<QPushButton*>(how)->click();
}

} // namespace

class TstPrompts : public QObject {
    Q_OBJECT

private slots:
    // Only cmdYes confirms here: Enter is expected to answer No, like Esc and the close box.
    void yesNo_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Yes") << "cmdYes" << true;
        QTest::newRow("No") << "cmdNo" << false;
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("close box") << "close box" << false;
    }
    void yesNo() {
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        tb::WidgetInteraction ui;
        // Each answer sets the flag anew, whatever the last one was.
        tb::YesNoPrompt().Confirmed = !confirmed;
        QString shownTitle, shownMessage;
        // The handler must be armed before yesNoPrompt, because that call blocks until the dialog
        // is answered.
        whenShown([&](QDialog& d) {
            shownTitle = d.windowTitle();
            shownMessage = d.findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
            screenshot(d, QStringLiteral("prompt-yesno"));
            answerBy(d, how);
        });
        QCOMPARE(ui.yesNoPrompt(QStringLiteral("New version"), QStringLiteral("Download version 2.0 now?")),
                 confirmed);
        QCOMPARE(shownTitle, QStringLiteral("New version"));
        QCOMPARE(shownMessage, QStringLiteral("Download version 2.0 now?"));
        QCOMPARE(tb::YesNoPrompt().Confirmed, confirmed);
        QVERIFY(!tb::YesNoPrompt().isVisible());
        // The captions are checked after the answer to show that they keep their accelerators.
        QCOMPARE(tb::YesNoPrompt().cmdYes->text(), QStringLiteral("&Yes"));
        QCOMPARE(tb::YesNoPrompt().cmdNo->text(), QStringLiteral("&No"));
    }

    // Unlike the yes/no prompt, Enter here confirms, as Ok (cmdYes) does.
    void password_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Ok") << "cmdYes" << true;
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Cancel") << "cmdNo" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("close box") << "close box" << false;
    }
    void password() {
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        tb::WidgetInteraction ui;
        // Each row starts from an unloaded prompt, so the box begins empty and the typed text is
        // exactly s3cr3t.
        tb::UnloadEnterPassword();
        QString caption;
        whenShown([&](QDialog& d) {
            caption = d.windowTitle();
            QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("txtPassword")),
                             QStringLiteral("s3cr3t"));
            screenshot(d, QStringLiteral("prompt-password"));
            answerBy(d, how);
        });
        // The sentinel shows that a prompt which is not confirmed leaves the out string alone.
        QString typed = QStringLiteral("untouched");
        QCOMPARE(ui.passwordPrompt(&typed), confirmed);
        QCOMPARE(typed, confirmed ? QStringLiteral("s3cr3t") : QStringLiteral("untouched"));
        QCOMPARE(caption, QStringLiteral("Enter Password"));

        // Shown again without being unloaded, the prompt still holds the
        // last entry, masked; closed by its close box, it was unloaded.
        const bool unloaded = how == QLatin1String("close box");
        QString shownAgain;
        bool masked = false;
        whenShown([&](QDialog& d) {
            auto* box = d.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
            shownAgain = box->text();
            masked = box->echoMode() == QLineEdit::Password;
            QTest::keyClick(focused(d), Qt::Key_Escape);
        });
        // Escape dismisses the second showing, so this call must report no confirmation.
        QVERIFY(!ui.passwordPrompt(&typed));
        QCOMPARE(shownAgain, unloaded ? QString() : QStringLiteral("s3cr3t"));
        // "masked" starts false, so this also proves that the second prompt was shown and looked
        // at.
        QVERIFY(masked);
    }
};

QTEST_MAIN(TstPrompts)
#include "tst_prompts.moc"
