/*
 * Exercises the forms runtime's global Application: which form becomes main, how Run and its idle
 * handling wait or go on, ProcessMessages, how exceptions are written to stderr, activation
 * notifications, main-window hooks, and the order in which forms are torn down. TIdleScript
 * installs a lambda as OnIdle for its lifetime, THookLog hooks the main window and logs what
 * arrives, and TThrowingForm throws from its window procedure. Tests that call FormsUnitFinalize
 * call FormsUnitInitialize afterwards, so the fixture's own teardown still finds an application.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "FormsTestSupport.h"
#include "runtime/Forms.h"

namespace {

// Runs a test's lambda as the application's idle handler.
class TIdleScript : public TObject {
 public:
  // The script must outlive Application->Run, which calls the step through OnIdle. The destructor
  // checks Application because finalizing the unit sets it to null, as the last test shows.
  explicit TIdleScript(std::function<void(bool&)> Step) : FStep(std::move(Step)) {
    Application->OnIdle = MakeEvent<&TIdleScript::Idle>(this);
  }
  ~TIdleScript() override {
    if (Application) Application->OnIdle = nullptr;
  }
  Integer Calls = 0;

 private:
  // Calls is counted before the step runs, so a step that throws still counts. Done is passed
  // through, so a step that leaves it alone lets the loop wait for a message.
  void Idle(TObject* Sender, bool& Done) {
    EXPECT_EQ(Sender, Application);
    ++Calls;
    FStep(Done);
  }
  std::function<void(bool&)> FStep;
};

// A main-window hook that keeps a log of what it saw.
class THookLog : public TObject {
 public:
  // Hook() makes a new event each time. Unhooking relies on one built from the same method and
  // object matching the hooked one, as both the destructor and the unhooking test rely on.
  THookLog() { Application->HookMainWindow(Hook()); }
  ~THookLog() override { Application->UnhookMainWindow(Hook()); }
  TWindowHook Hook() { return MakeEvent<&THookLog::See>(this); }

  std::vector<UINT> Seen;
  UINT Handle = WM_NULL;  // marked as handled
  bool ActiveWhenSeen = false;

 private:
  // Records every message, and the Active flag as it stood at the latest one.
  void See(TMessage& Message, bool& Handled) {
    Seen.push_back(Message.Msg);
    ActiveWhenSeen = Application->Active();
    if (Message.Msg == Handle) Handled = true;
  }
};

// Raises from a message handler of a form.
class TThrowingForm : public TForm {
 public:
  using TForm::TForm;
  Integer Handled = 0;
  void WndProc(TMessage& Message) override {
    // Throws before the base handler runs. WM_USER + 1 is counted, which shows whether handling
    // went on after a throw.
    if (Message.Msg == WM_USER) throw EConvertError("'abc' ist kein gültiger Integerwert");
    if (Message.Msg == WM_USER + 1) ++Handled;
    TForm::WndProc(Message);
  }
};

// Keeps only the activation notifications, in the order they arrived.
std::vector<UINT> Notifications(const std::vector<UINT>& messages) {
  std::vector<UINT> result;
  for (UINT message : messages)
    if (message == CM_ACTIVATE || message == CM_DEACTIVATE) result.push_back(message);
  return result;
}

using ApplicationForms = FormsTest;

TEST_F(ApplicationForms, FirstCreatedFormIsTheMainFormAndHasItsWindow) {
  TForm* first = nullptr;
  TForm* second = nullptr;
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), first);
  // Only the main form gets its window at creation, and it is not visible until Run shows it.
  EXPECT_TRUE(first->HandleAllocated());
  EXPECT_FALSE(second->HandleAllocated());
  EXPECT_EQ(first->Owner(), Application);
  EXPECT_EQ(second->Owner(), Application);
  EXPECT_FALSE(first->Visible());

  delete first;
  // Deleting the main form clears MainForm.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

using ApplicationLoop = FormsTest;

TEST_F(ApplicationLoop, RunShowsTheMainFormAndEndsWhenItCloses) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  // The form is already showing at the first idle call, and closing the main window then ends Run.
  TIdleScript script([&](bool&) {
    EXPECT_TRUE(form->Showing());
    TestCloseMainWindow();
  });
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(script.Calls, 1);
  // Closing the main form ends the loop; the form itself stays until the application goes.
  EXPECT_TRUE(IsWindow(form->Handle()));
}

TEST_F(ApplicationLoop, IdleHandlerIsCalledAgainWhileItClearsDone) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  // No message arrives in between: a loop that waited for one here would never return.
  Integer calls = 0;
  TIdleScript script([&](bool& Done) {
    Done = false;
    if (++calls == 6) Application->Terminate();
  });
  Application->Run();
  EXPECT_EQ(script.Calls, 6);
}

TEST_F(ApplicationLoop, IdleHandlerThatClearsDoneIsCalledAgainOnceTheClockMovesOn) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  std::vector<DWORD> readings;
  TIdleScript script([&](bool& Done) {
    Done = false;
    readings.push_back(GetTickCount());
    if (readings.size() == 4) Application->Terminate();
  });
  // Nothing can be new for a handler that goes by this clock before its next reading.
  Application->Run();
  ASSERT_EQ(readings.size(), 4u);
  // The readings strictly rise, so Run waited for the tick count to move between calls.
  for (size_t i = 1; i < readings.size(); ++i) EXPECT_GT(readings[i], readings[i - 1]);

  // The manual clock moves only when told to: waiting for it would never end.
  TestSetManualClock(true);
  readings.clear();
  Application->Run();
  EXPECT_EQ(readings.size(), 4u);
}

TEST_F(ApplicationLoop, WaitingMessagesComeBeforeTheNextIdleCall) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  TMessageRecorder recorder(form);
  Integer posted = 0;
  // Done stays True: the loop waits for the next message, handles every one that is waiting,
  // and only then processes idle again.
  TIdleScript script([&](bool&) {
    EXPECT_EQ(std::count(recorder.Messages.begin(), recorder.Messages.end(), WM_USER), posted);
    if (posted == 6) {
      Application->Terminate();
      return;
    }
    PostMessageA(form->Handle(), WM_USER, 0, 0);
    PostMessageA(form->Handle(), WM_USER, 0, 0);
    posted += 2;
  });
  Application->Run();
  // The idle calls see 0, 2, 4 and 6 posted messages, and the fourth terminates, so there are 4
  // calls in all.
  EXPECT_EQ(script.Calls, 4);
}

TEST_F(ApplicationLoop, ProcessMessagesHandlesWhatIsWaitingAndReturns) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  TMessageRecorder recorder(form);
  PostMessageA(form->Handle(), WM_USER, 0, 0);
  PostMessageA(form->Handle(), WM_USER + 1, 0, 0);
  // Both posted messages are handled before ProcessMessages returns, and Terminated stays false.
  Application->ProcessMessages();
  EXPECT_TRUE(recorder.Saw(WM_USER));
  EXPECT_TRUE(recorder.Saw(WM_USER + 1));
  EXPECT_FALSE(Application->Terminated());
}

using ApplicationExceptions = FormsTest;

TEST_F(ApplicationExceptions, ExceptionInAHandlerIsReportedAndTheLoopGoesOn) {
  // The form is owned by Application, so the test does not delete it.
  auto* form = new TThrowingForm(Application);
  Application->SetTitle("Orvalis");
  form->HandleNeeded();
  PostMessageA(form->Handle(), WM_USER, 0, 0);
  PostMessageA(form->Handle(), WM_USER + 1, 0, 0);
  TIdleScript script([&](bool&) { Application->Terminate(); });

  testing::internal::CaptureStderr();
  Application->Run();
  const std::string report = testing::internal::GetCapturedStderr();
  // The report is the title, a colon, the message and one added period. The message posted after
  // the throwing one is still delivered.
  EXPECT_EQ(report, "Orvalis: 'abc' ist kein gültiger Integerwert.\n");
  EXPECT_EQ(form->Handled, 1) << "the message after the failing one was handled";
}

TEST_F(ApplicationExceptions, ExceptionInIdleProcessingIsReportedAndIdleGoesOn) {
  Application->SetTitle("Orvalis");
  Integer calls = 0;
  TIdleScript script([&](bool& Done) {
    // Done is cleared before the throw, so after the report the loop calls idle again, and the
    // second call terminates.
    Done = false;
    if (++calls == 1) throw Exception("Datei gfx\\ship2.dxg kann nicht geöffnet werden");
    Application->Terminate();
  });
  testing::internal::CaptureStderr();
  Application->Run();
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report, "Orvalis: Datei gfx\\ship2.dxg kann nicht geöffnet werden.\n");
  EXPECT_EQ(script.Calls, 2);
}

TEST_F(ApplicationExceptions, OnExceptionReplacesTheReport) {
  struct TCatcher : TObject {
    std::string Text;
    TObject* From = nullptr;
    void Caught(TObject* Sender, Exception& E) {
      From = Sender;
      Text = E.Message();
    }
  } catcher;
  // With OnException set, the handler gets the exception with the throwing form as sender, and
  // nothing goes to stderr. SendMessageA delivers synchronously, so the checks can follow
  // directly.
  Application->OnException = MakeEvent<&TCatcher::Caught>(&catcher);
  auto* form = new TThrowingForm(Application);
  testing::internal::CaptureStderr();
  form->HandleNeeded();
  SendMessageA(form->Handle(), WM_USER, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(catcher.Text, "'abc' ist kein gültiger Integerwert");
  EXPECT_EQ(catcher.From, form);
}

TEST_F(ApplicationExceptions, ReportEndsWithOnePeriod) {
  // An empty title leaves out the prefix, and a message already ending in a period gets no second
  // one.
  Application->SetTitle("");
  testing::internal::CaptureStderr();
  Application->ShowException(Exception("Form not found."));
  Application->ShowException(Exception("Display mode cannot be changed (1024x768 32bit)"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Form not found.\nDisplay mode cannot be changed (1024x768 32bit).\n");
}

TEST_F(ApplicationExceptions, RepeatedReportIsWrittenOnceAndCountedUntilAnotherOrTheEnd) {
  Application->SetTitle("Orvalis");
  const EListError listError("Listenindex überschreitet das Maximum (0)");
  testing::internal::CaptureStderr();
  // Trace: the first list error is written and the next two are counted. The read error flushes
  // "came 2 more times" and is then written. The next list error is written, the last is counted,
  // and finalizing flushes "came once more".
  for (int frame = 0; frame < 3; ++frame) Application->ShowException(listError);
  Application->ShowException(EReadError("Stream-Lesefehler"));
  Application->ShowException(listError);
  Application->ShowException(listError);
  FormsUnitFinalize();  // the end of the run
  const std::string report = testing::internal::GetCapturedStderr();
  FormsUnitInitialize();  // for the fixture's own end
  EXPECT_EQ(report,
            "Orvalis: Listenindex überschreitet das Maximum (0).\n"
            "  (the message above came 2 more times)\n"
            "Orvalis: Stream-Lesefehler.\n"
            "Orvalis: Listenindex überschreitet das Maximum (0).\n"
            "  (the message above came once more)\n");
}

TEST_F(ApplicationExceptions, ReportCannotDriveTheTerminalAndALongOneIsCut) {
  Application->SetTitle("Orvalis");
  // A configuration line with escape sequences, line ends, a NUL, DEL, an encoded C1 control
  // (CSI), characters that reorder the line (RIGHT-TO-LEFT OVERRIDE, LEFT-TO-RIGHT ISOLATE),
  // German UTF-8 and stray Windows-1252 bytes (an umlaut and an undefined byte).
  std::string line = "'\x1b[2J\x1b]0;pwned\x07\r\n\t";
  line += '\0';
  line += "x\x7f \xC2\x9B \xE2\x80\xAE\xE2\x81\xA6Ungültige Typumwandlung \xFC\x81' ist kein "
          "gültiger Integerwert";
  const std::string longLine(1 << 20, 'x');
  std::string umlauts;
  for (int i = 0; i < 600; ++i) umlauts += "ä";
  testing::internal::CaptureStderr();
  Application->ShowException(EConvertError(line));
  Application->ShowException(Exception(longLine));
  Application->ShowException(Exception(umlauts));
  const std::string report = testing::internal::GetCapturedStderr();

  // kLongestShownMessage includes the 9-byte title prefix. A cut keeps only whole two-byte
  // umlauts, so (limit − 9) / 2 of them remain. The totals are title plus message plus period: 9 +
  // 1048576 + 1 = 1048586 and 9 + 1200 + 1 = 1210.
  const std::string title = "Orvalis: ";
  const size_t keptUmlauts = (kLongestShownMessage - title.size()) / 2;
  std::string cutUmlauts;
  for (size_t i = 0; i < keptUmlauts; ++i) cutUmlauts += "ä";
  // Control characters, C1 characters and reordering characters come out as escapes, while the
  // UTF-8 text is kept as it is.
  EXPECT_EQ(report,
            title + "'\\x1b[2J\\x1b]0;pwned\\x07\\r\\n\\t\\x00x\\x7f \\u009b \\u202e\\u2066Ungültige "
                    "Typumwandlung ü\\u0081' ist kein gültiger Integerwert.\n" +
                title + std::string(kLongestShownMessage - title.size(), 'x') +
                "... (cut; 1048586 bytes in all)\n" + title + cutUmlauts +
                "... (cut; 1210 bytes in all)\n");
}

using ApplicationActivation = FormsTest;

TEST_F(ApplicationActivation, HooksGetTheNotificationsAfterTheActiveFlagChanged) {
  THookLog log;
  TForm* form = nullptr;
  Application->CreateForm(form);
  EXPECT_FALSE(Application->Active());

  form->Show();  // the program's first window: it becomes the active program
  EXPECT_TRUE(Application->Active());
  // The notification is posted, so the hook sees it only here, after Active has already turned
  // true.
  Application->ProcessMessages();
  EXPECT_EQ(Notifications(log.Seen), std::vector<UINT>{CM_ACTIVATE});
  EXPECT_TRUE(log.ActiveWhenSeen);

  // Active clears at once, and the hook later sees CM_DEACTIVATE with the flag already false.
  TestSetApplicationActive(false);
  EXPECT_FALSE(Application->Active());
  Application->ProcessMessages();
  EXPECT_EQ(Notifications(log.Seen), (std::vector<UINT>{CM_ACTIVATE, CM_DEACTIVATE}));
  EXPECT_FALSE(log.ActiveWhenSeen);

  TestSetApplicationActive(true);
  Application->ProcessMessages();
  EXPECT_EQ(Notifications(log.Seen), (std::vector<UINT>{CM_ACTIVATE, CM_DEACTIVATE, CM_ACTIVATE}));
}

TEST_F(ApplicationActivation, HooksSeeTheWindowsMessagesBeforeTheApplication) {
  THookLog log;
  log.Handle = WM_ACTIVATEAPP;
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  Application->ProcessMessages();
  EXPECT_NE(std::find(log.Seen.begin(), log.Seen.end(), WM_ACTIVATEAPP), log.Seen.end());
  // Handled by the hook: the application never learnt that it became active.
  EXPECT_FALSE(Application->Active());
  EXPECT_TRUE(Notifications(log.Seen).empty());
}

TEST_F(ApplicationActivation, OnActivateAndOnDeactivateFireFromTheNotifications) {
  struct TCounter : TObject {
    Integer Activated = 0, Deactivated = 0;
    void Activate(TObject*) { ++Activated; }
    void Deactivate(TObject*) { ++Deactivated; }
  } counter;
  Application->OnActivate = MakeEvent<&TCounter::Activate>(&counter);
  Application->OnDeactivate = MakeEvent<&TCounter::Deactivate>(&counter);
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  // The notification is posted, so OnActivate does not fire until messages are processed.
  EXPECT_EQ(counter.Activated, 0) << "posted, not sent";
  Application->ProcessMessages();
  EXPECT_EQ(counter.Activated, 1);
  TestSetApplicationActive(false);
  Application->ProcessMessages();
  EXPECT_EQ(counter.Deactivated, 1);
}

TEST_F(ApplicationActivation, UnhookedAndSelfUnhookingHooksSeeNoMore) {
  Application->Handle();  // its creation messages are not what this test counts
  auto* first = new THookLog;
  auto* second = new THookLog;
  // A hook that unhooks the other one while it runs: the other is not called afterwards.
  struct TUnhooker : TObject {
    THookLog* Victim;
    Integer Calls = 0;
    void See(TMessage&, bool&) {
      ++Calls;
      if (Victim) {
        Application->UnhookMainWindow(Victim->Hook());
        Victim = nullptr;
      }
    }
  } unhooker;
  unhooker.Victim = first;
  Application->HookMainWindow(MakeEvent<&TUnhooker::See>(&unhooker));
  // Hooks run newest first. The unhooker runs before both logs and removes first, so only second
  // still sees WM_USER.
  SendMessageA(Application->Handle(), WM_USER, 0, 0);
  EXPECT_EQ(unhooker.Calls, 1);
  EXPECT_TRUE(first->Seen.empty());
  EXPECT_EQ(second->Seen, std::vector<UINT>{WM_USER});

  Application->UnhookMainWindow(MakeEvent<&TUnhooker::See>(&unhooker));
  delete second;
  // Both remaining hooks are gone, so Calls stays at 1. Deleting first then unhooks a hook that is
  // no longer there.
  SendMessageA(Application->Handle(), WM_USER, 0, 0);
  EXPECT_EQ(unhooker.Calls, 1);
  delete first;
}

// The last words of a component that calls back into its form while it goes.
bool gFormWholeWhenWindowWent = false;
// TFormWatcher sets these flags to record whether its form was still a TCallbackForm at each of
// its last calls.
bool gFormWholeWhenComponentWent = false;

class TCallbackForm : public TForm {
 public:
  using TForm::TForm;
  std::vector<std::string> Log;
};

class TFormWatcher : public TComponent {
 public:
  // The watcher is owned by the form it watches. It replaces the form's window procedure with its
  // own, forwards to the saved one, and puts the saved one back in its destructor. dynamic_cast to
  // TCallbackForm gives null once the form's derived part has been destroyed, so the flags show
  // whether teardown reached the watcher while the form was whole.
  explicit TFormWatcher(TComponent* AOwner)
      : TComponent(AOwner), FForm(static_cast<TControl*>(AOwner)), FSaved(FForm->WindowProc()) {
    FForm->SetWindowProc(MakeEvent<&TFormWatcher::WndProc>(this));
  }
  ~TFormWatcher() override {
    gFormWholeWhenComponentWent = dynamic_cast<TCallbackForm*>(FForm) != nullptr;
    FForm->SetWindowProc(FSaved);
  }

 private:
  void WndProc(TMessage& Message) {
    if (Message.Msg == WM_DESTROY) {
      auto* form = dynamic_cast<TCallbackForm*>(FForm);
      gFormWholeWhenWindowWent = form != nullptr;
      if (form) form->Log.push_back("destroy");
    }
    FSaved(Message);
  }
  TControl* FForm;
  TWndMethod FSaved;
};

TEST_F(ApplicationActivation, FormsGoWholeWithTheApplicationWindowFirstThenComponents) {
  TCallbackForm* form = nullptr;
  Application->CreateForm(form);
  new TFormWatcher(form);
  gFormWholeWhenWindowWent = false;
  gFormWholeWhenComponentWent = false;
  // Finalizing must destroy the form's window, then its components, while the form is still a
  // TCallbackForm, and it must leave Application null.
  FormsUnitFinalize();
  EXPECT_TRUE(gFormWholeWhenWindowWent);
  EXPECT_TRUE(gFormWholeWhenComponentWent);
  EXPECT_EQ(Application, nullptr);
  FormsUnitInitialize();  // for the fixture's own end
}

}  // namespace
