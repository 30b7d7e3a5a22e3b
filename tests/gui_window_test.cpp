// Tests of print-dialog's window in-process on Qt's offscreen platform
// (tests/support/GuiWindowRun.h: a person's mouse and keys played into the
// windows while hostRunGui runs the Print dialog).  Pasting through the
// key filter, popup menus without hidden items, closing windows.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "GuiWindowRun.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostText.h"
#include "HostTicketOptions.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

class GuiWindow : public GuiWindowRun {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_window_test")); }

  // The prompt's window while it is up.
  QWidget *shownPrompt() {
    if (!app_.dialog()->modalWindowUp()) return nullptr;
    return shownWindow("Accounting");
  }
  // The last step: once no modal window is up, the dialog's window closes.
  std::function<bool()> closeWhenIdle(QWidget *&dialog) {
    return [&] {
      if (app_.dialog()->modalWindowUp() || QApplication::activeModalWidget()) return false;
      dialog->close();
      return true;
    };
  }

  std::string ticketString(const char *key) {
    for (const HostTicketItem &i : hostTicketItems(app_.currentTicket()))
      if (i.key == key) return i.text;
    return "(none)";
  }
};

// The default codes are typed and pasted in the pane's fields; the pasted
// delimiter is dropped by the key filter with one beep, a character beyond
// U+FFFF is typed whole, Tab moves to the
// next field, Return presses Print, and the ticket holds what was entered.
TEST_F(GuiWindow, PastedAndTypedCodesReachTheTicket) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 0)});
  QWidget *dialog = nullptr;
  int status = run({
      [&] {
        if (!(dialog = shownWindow("Print"))) return false;
        QApplication::clipboard()->setText("ab:c");
        return true;
      },
      [&] {
        // The platform's clipboard may take its text a moment later.
        if (QApplication::clipboard()->text() != "ab:c") return false;
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(302));
        return true;
      },
      [&] {
        ControlRef focus = nullptr;
        GetKeyboardFocus(app_.dialog()->frontWindow(), &focus);
        if (focus != app_.dialog()->findControl(302)) return false;
        QTest::keyClick(dialog, Qt::Key_V, Qt::ControlModifier);
        return true;
      },
      [&] {
        EXPECT_EQ(fieldText(app_.dialog()->findControl(302)), "abc") << "after pasting \"ab:c\"";
        QTest::keyClicks(dialog, "d");
        // A character beyond U+FFFF comes as one key event of two units.
        QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));
        QApplication::sendEvent(dialog, &emoji);
        QTest::keyClick(dialog, Qt::Key_Tab);
        QTest::keyClicks(dialog, "77");
        QTest::keyClick(dialog, Qt::Key_Return);
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 4u);
  EXPECT_TRUE(wrote("beep")) << "no beep for the dropped ':'";
  EXPECT_TRUE(wrote("print: accepted"));
  EXPECT_EQ(ticketString("com.orvane.Act.jopt.UID"), "abcd\xF0\x9F\x98\x80");
  EXPECT_EQ(ticketString("com.orvane.Act.jopt.AID"), "77");
}

// The prompt's modal loop runs inside the handler of the click that opened
// it; under GLib's main loop, which does not dispatch a source from within
// its own dispatch, a prompt opened from an X event's click would get none
// of its window's events.  The window's Qt runs on Qt's own dispatcher.
TEST_F(GuiWindow, ModalLoopsRunOnADispatcherThatNestsEverySource) {
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  ASSERT_NE(dispatcher, nullptr);
  EXPECT_FALSE(dispatcher->inherits("QEventDispatcherGlib")) << dispatcher->metaObject()->className();
}

// The accounting popup's menu offers Off and general accounting, never the
// hidden Tallybox item; choosing from it changes the mode.
TEST_F(GuiWindow, PopupMenuLeavesHiddenItemsOut) {
  start({});
  QWidget *dialog = nullptr;
  QStringList offered;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(100));
        return true;
      },
      [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction *action : menu->actions()) offered << action->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
      },
      [&] {
        EXPECT_EQ(GetControl32BitValue(app_.dialog()->findControl(100)), 3);
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 4u);
  EXPECT_EQ(offered, (QStringList{"Off", "General Accounting"}));
}

// Closing the dialog's window is Cancel.
TEST_F(GuiWindow, ClosingTheDialogCancelsIt) {
  start({});
  int status = run({[&] {
    QWidget *dialog = shownWindow("Print");
    if (dialog) dialog->close();
    return dialog != nullptr;
  }});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(wrote("dialog: cancelled"));
  ASSERT_NE(app_.dialog(), nullptr);
  EXPECT_EQ(app_.dialog()->ending(), HostEnding::Cancelled);
}

// Closing the dialog while the prompt is up ends the program: the prompt's
// modal run gets an error from the pump instead of waiting for ever, and
// nothing prints.
TEST_F(GuiWindow, ClosingTheDialogDuringThePromptEndsTheRun) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 1)});
  QWidget *dialog = nullptr;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(kHostPrintButtonID));
        return true;
      },
      [&] {
        if (!shownWindow("Accounting")) return false;
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
  EXPECT_FALSE(wrote("print: accepted"));
  ASSERT_NE(app_.dialog(), nullptr);
  EXPECT_NE(app_.dialog()->ending(), HostEnding::Printed);
}

// The accessible children of a window's view, by name.
std::map<QString, QAccessibleInterface *> accessibleChildren(QWidget *view) {
  std::map<QString, QAccessibleInterface *> children;
  QAccessibleInterface *window = QAccessible::queryAccessibleInterface(view);
  if (!window) return children;
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface *child = window->child(i);
    if (child && !child->state().invisible) children[child->text(QAccessible::Name)] = child;
  }
  return children;
}

// Assistive technology sees every control of the pane and the prompt with
// its role, name, state and value, labels tied to fields; Tab reaches
// them; a concealed field's text is never given; an action presses a
// button as a click does.
TEST_F(GuiWindow, AssistiveTechnologySeesEveryControlAndNoConcealedCode) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 1)});
  QWidget *dialog = nullptr, *prompt = nullptr;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        auto children = accessibleChildren(dialog);
        struct Row {
          const char *name;
          QAccessible::Role role;
          bool disabled, checked;
          const char *value;
        } rows[] = {{"Printer", QAccessible::ComboBox, false, false, nullptr},
                    {"Accounting", QAccessible::ComboBox, false, false, "General Accounting"},
                    {"Ask for codes when printing", QAccessible::RadioButton, false, true, nullptr},
                    {"Use these default codes", QAccessible::RadioButton, false, false, nullptr},
                    {"User ID", QAccessible::EditableText, true, false, ""},
                    {"Account ID", QAccessible::EditableText, true, false, ""},
                    {"Conceal user ID", QAccessible::CheckBox, false, true, nullptr},
                    {"Help", QAccessible::Button, false, false, nullptr},
                    // Without a document there is nothing to preview.
                    {"Preview", QAccessible::Button, true, false, nullptr},
                    {"Cancel", QAccessible::Button, false, false, nullptr},
                    {"Print", QAccessible::Button, false, false, nullptr}};
        for (const Row &row : rows) {
          QAccessibleInterface *child = children[QString::fromUtf8(row.name)];
          if (!child) {
            ADD_FAILURE() << "no accessible control named " << row.name;
            continue;
          }
          EXPECT_EQ(child->role(), row.role) << row.name;
          EXPECT_EQ(bool(child->state().disabled), row.disabled) << row.name;
          EXPECT_EQ(bool(child->state().checked), row.checked) << row.name;
          if (row.value) {
            EXPECT_EQ(child->text(QAccessible::Value).toStdString(), row.value) << row.name;
          }
        }
        EXPECT_TRUE(children["Print"]->state().defaultButton);
        // The popup reads its item and lists the items of its menu (the
        // hidden one left out).
        QAccessibleInterface *mode = children["Accounting"];
        EXPECT_TRUE(mode->textInterface() && mode->textInterface()->text(0, -1) == "General Accounting");
        EXPECT_EQ(mode->childCount(), 2);
        if (mode->childCount() == 2) {
          EXPECT_EQ(mode->child(1)->text(QAccessible::Name).toStdString(), "General Accounting");
          EXPECT_TRUE(mode->child(1)->state().checked && !mode->child(0)->state().checked);
        }
        auto labels = children["User ID"]->relations(QAccessible::Label);
        EXPECT_EQ(labels.size(), 1) << "the user ID field's label";
        if (!labels.empty()) {
          EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), "User ID:");
        }
        // The first Tab reaches the Printer popup, the next the popup of
        // panes, the third the accounting popup.
        QTest::keyClick(dialog, Qt::Key_Tab);
        QTest::keyClick(dialog, Qt::Key_Tab);
        QTest::keyClick(dialog, Qt::Key_Tab);
        QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(dialog)->focusChild();
        EXPECT_TRUE(focus && focus->text(QAccessible::Name) == "Accounting");
        EXPECT_TRUE(children["Accounting"]->state().focused);
        QTest::keyClick(dialog, Qt::Key_Return);
        return true;
      },
      [&] {
        if (!(prompt = shownPrompt())) return false;
        QTest::keyClicks(prompt, "alice");
        auto children = accessibleChildren(prompt);
        QAccessibleInterface *user = children["User ID"];
        EXPECT_TRUE(user && user->state().passwordEdit && user->state().focused);
        EXPECT_TRUE(user && user->text(QAccessible::Value).isEmpty()) << "not even bullets";
        // Nor through the text interface; an insertion goes through the
        // code filter, which drops the comma, at the insertion point.
        EXPECT_TRUE(user && user->textInterface() && user->textInterface()->characterCount() == 0 &&
                    user->textInterface()->text(0, -1).isEmpty());
        if (user && user->editableTextInterface()) user->editableTextInterface()->insertText(0, "b,o");
        EXPECT_EQ(fieldText(app_.dialog()->findControl(501)), "alicebo");
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(prompt);
        for (int i = 0; i < window->childCount(); ++i)
          for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            EXPECT_FALSE(window->child(i)->text(t).contains("alice")) << "a concealed code in the tree";
        QAccessibleInterface *cancel = children["Cancel"];
        EXPECT_TRUE(cancel && cancel->actionInterface());
        if (cancel && cancel->actionInterface())
          cancel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
      },
      [&] {
        QMessageBox *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
          if (widget->isVisible() && qobject_cast<QMessageBox *>(widget)) box = qobject_cast<QMessageBox *>(widget);
        if (!box) return false;
        EXPECT_FALSE(prompt->isVisible()) << "the alert came while the prompt was still shown";
        EXPECT_EQ(box->icon(), QMessageBox::Critical) << "a stop alert";
        EXPECT_EQ(box->windowTitle().toStdString(), "Accounting");
        EXPECT_EQ(box->parentWidget(), dialog) << "transient for the dialog";
        for (QAbstractButton *button : box->buttons()) EXPECT_TRUE(button->icon().isNull()) << "a stray icon";
        QLabel *label = box->findChild<QLabel *>("qt_msgbox_label");
        EXPECT_NE(label, nullptr);
        if (!label) return true;
        int lines = label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing();
        EXPECT_LE(lines, 2) << "the sentence wraps over " << lines << " lines at " << label->width() << " px";
        QTest::keyClick(box, Qt::Key_Return);
        return true;
      },
      closeWhenIdle(dialog),
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 5u);
  EXPECT_TRUE(wrote("dialog: cancelled"));
}

// Help opened from the prompt's "?" is a window of its own that the
// prompt's modality does not block; Escape closes it.
TEST_F(GuiWindow, HelpFromThePromptIsNotBlockedByIt) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 1)});
  QWidget *dialog = nullptr, *help = nullptr, *prompt = nullptr;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(kHostPrintButtonID));
        return true;
      },
      [&] {
        if (!(prompt = shownPrompt())) return false;
        EXPECT_EQ(prompt->windowModality(), Qt::WindowModal) << "modal to the dialog alone";
        EXPECT_EQ(prompt->parentWidget(), dialog) << "transient for the dialog";
        EXPECT_FALSE(prompt->windowFlags() & Qt::WindowMinimizeButtonHint);
        QTest::mouseClick(prompt, Qt::LeftButton, {}, middleOf(1002));
        return true;
      },
      [&] {
        if (!(help = shownWindow("Help: Printer Features Help"))) return false;
        EXPECT_EQ(help->parentWidget(), nullptr);
        EXPECT_TRUE(QApplication::activeModalWidget() == nullptr || QApplication::activeModalWidget() != help);
        QTest::keyClick(help, Qt::Key_Escape);
        return true;
      },
      [&] {
        if (help->isVisible()) return false;
        QTest::keyClick(prompt, Qt::Key_Escape);
        return true;
      },
      [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box) return false;
        QTest::keyClick(box, Qt::Key_Return);
        return true;
      },
      closeWhenIdle(dialog),
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 7u);
  EXPECT_TRUE(wrote("help: \"Printer Features Help\" \"Mac_topics/M_accounting_dialog.htm\""));
  EXPECT_TRUE(wrote("dialog: cancelled"));
}

// A pane whose nib is gone (a damaged installation), chosen from the
// keyboard: the box says the pane cannot be shown under the dialog's own
// title, as a refused job's box has it, with the reason under it; the
// dialog stays on its pane.
TEST_F(GuiWindow, APaneThatCannotBeBuiltIsToldUnderTheDialogsTitle) {
  platform_test::TempDir scratch("gui_window_test");
  std::string resources = scratch.path() + "/Resources";
  std::filesystem::copy(HOST_RESOURCES_DIR, resources, std::filesystem::copy_options::recursive);
  std::filesystem::remove(resources + "/PrintDialog.bundle/Contents/Resources/Base.lproj/CopiesPane.nib");
  HostOptions options = hostDefaultOptions();
  options.resourcesDir = resources;
  std::string error;
  ASSERT_TRUE(app_.start(options, &error)) << error;
  ASSERT_TRUE(app_.openDialog(&error)) << error;
  std::string pane = app_.dialog()->paneName();
  ASSERT_NE(pane, "copies");
  QWidget *dialog = nullptr;
  QString title, text, reason;
  int status = run({
      [&] {
        if (!(dialog = shownWindow("Print"))) return false;
        SetKeyboardFocus(app_.dialog()->window(), app_.dialog()->findControl(kHostPanePopupID), kControlFocusNextPart);
        // Home chooses the popup's first pane, Copies & Pages.
        QTest::keyClick(dialog, Qt::Key_Home);
        return true;
      },
      [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return false;
        title = box->windowTitle();
        text = box->text();
        reason = box->informativeText();
        box->button(QMessageBox::Ok)->click();
        return true;
      },
      [&] {
        if (QApplication::activeModalWidget()) return false;
        EXPECT_EQ(app_.dialog()->paneName(), pane);
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
  EXPECT_EQ(title.toStdString(), "Print");
  EXPECT_EQ(text.toStdString(), "This pane cannot be shown; the dialog stays on its pane.");
  EXPECT_TRUE(reason.startsWith("cannot build the pane of CopiesPane.nib in " + QString::fromStdString(resources)))
      << reason.toStdString();
  EXPECT_TRUE(wrote("dialog: cancelled"));
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiWindow, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
