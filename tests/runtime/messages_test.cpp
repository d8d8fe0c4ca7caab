// The message machinery in one process: cross-thread sends, posted order,
// paint and timer messages, WM_QUIT in modal loops, Enter and Escape.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "afx/afxwin.h"
#include "win32/resource_table.h"

namespace {

// kText is the static's id in every dialog below; kDialog holds that static and an OK button that
// has no BS_DEFPUSHBUTTON style.
const int kDialog = 100, kText = 1000;
// Dialogs for the Enter key: two buttons that take the focus (the first
// one plain, the second default), two that do not, and a static alone.
const int kTabStops = 101, kNoTabStops = 102, kStaticOnly = 103;
const int kPlain = 7, kDefault = 8;

// Builds a 100x40 dialog with the static, a plain push button and a default push button; tab_stop
// is ORed into both buttons' styles, so passing 0 leaves neither button with WS_TABSTOP.
win32::DialogTemplate TwoButtons(int id, DWORD tab_stop) {
  return {
      id,
      0,
      0,
      100,
      40,
      WS_POPUP | WS_VISIBLE,
      0,
      TEXT(""),
      TEXT("System"),
      8,
      {{kText, TEXT("Static"), TEXT("text"), 2, 2, 90, 10,
        WS_CHILD | WS_VISIBLE, 0},
       {kPlain, TEXT("Button"), TEXT("Plain"), 2, 14, 40, 12,
        static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON) | tab_stop,
        0},
       {kDefault, TEXT("Button"), TEXT("Default"), 50, 14, 40, 12,
        static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON) | tab_stop,
        0}}};
}

// Language 1033 and four dialogs; kStaticOnly's only control is a static that has WS_TABSTOP, so
// the focus can land on something that is not a button.
const win32::ResourceTable kResources = {
    1033,
    {{kDialog,
      0,
      0,
      100,
      30,
      WS_POPUP | WS_VISIBLE,
      0,
      TEXT(""),
      TEXT("System"),
      8,
      {{kText, TEXT("Static"), TEXT("text"), 2, 2, 90, 10,
        WS_CHILD | WS_VISIBLE, 0},
       {IDOK, TEXT("Button"), TEXT("OK"), 2, 14, 40, 12, WS_CHILD | WS_VISIBLE,
        0}}},
     TwoButtons(kTabStops, WS_TABSTOP),
     TwoButtons(kNoTabStops, 0),
     {kStaticOnly,
      0,
      0,
      100,
      30,
      WS_POPUP | WS_VISIBLE,
      0,
      TEXT(""),
      TEXT("System"),
      8,
      {{kText, TEXT("Static"), TEXT("text"), 2, 2, 90, 10,
        WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0}}}},
    {},
    {},
    {}};

// Shared between the test thread and worker threads, so the thread id and call count are atomics.
struct Recorded {
  std::atomic<DWORD> thread{0};
  std::atomic<int> calls{0};
  HWND other = nullptr;  // a window to send to from inside the handler
};
Recorded g_recorded;

// On WM_APP + 1 it records the handling thread, optionally sends WM_APP + 2 to other, and stores
// wParam * 6 in DWLP_MSGRESULT; returning TRUE makes that stored value the send's result, so
// wParam 7 gives 42.
INT_PTR CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_APP + 1) {
    g_recorded.thread = GetCurrentThreadId();
    ++g_recorded.calls;
    // The sender waits; a message sent back to it is served meanwhile.
    if (g_recorded.other) SendMessageW(g_recorded.other, WM_APP + 2, 0, 0);
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(wParam * 6));
    return TRUE;
  }
  // Only counts, so calls reaches 2 when the nested send was served during the outer one.
  if (message == WM_APP + 2) {
    ++g_recorded.calls;
    return TRUE;
  }
  return FALSE;
}

class MessagesTest : public ::testing::Test {
 protected:
  // The resource table must be installed before any dialog is created from it.
  void SetUp() override {
    win32::SetProgramResources(&kResources);
    Drain();
  }
  void TearDown() override { Drain(); }
  // Removes every pending message without dispatching it, so nothing queued by one test reaches
  // the next.
  static void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
    }
  }
  // A modeless dialog with no owner window, owned by whichever thread calls this.
  static HWND NewDialog(DLGPROC proc = RecordingProc) {
    return CreateDialogParamW(NULL, MAKEINTRESOURCEW(kDialog), NULL, proc, 0);
  }
};

TEST_F(MessagesTest, ACrossThreadSendWaitsUntilTheOwnerHandledIt) {
  HWND dialog = NewDialog();
  ASSERT_NE(dialog, nullptr);
  g_recorded.calls = 0;
  std::atomic<bool> returned{false};
  std::atomic<LRESULT> result{0};
  std::atomic<HWND> worker_window{nullptr};
  std::thread worker([&] {
    // The worker owns this dialog, so the WM_APP + 2 sent back to it can only be served while the
    // worker is blocked inside its own SendMessageW.
    worker_window = NewDialog();
    g_recorded.other = worker_window;
    result = SendMessageW(dialog, WM_APP + 1, 7, 0);
    returned = true;
    DestroyWindow(worker_window);
  });
  // Nothing is handled until this thread retrieves messages.
  while (!worker_window) std::this_thread::yield();
  // Gives the worker time to block in SendMessageW while this thread retrieves nothing.
  Sleep(50);
  EXPECT_FALSE(returned);
  EXPECT_EQ(g_recorded.calls, 0);
  // Each PeekMessageW lets the pending sent message reach RecordingProc on this thread.
  MSG msg;
  while (!returned) PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);
  worker.join();
  EXPECT_EQ(result, 42);
  // The handler ran on the window's owner, not on the sender's thread.
  EXPECT_EQ(g_recorded.thread, GetCurrentThreadId());
  EXPECT_EQ(g_recorded.calls, 2);  // and the message sent back was served
  // Cleared so later tests that use RecordingProc do not send to the destroyed worker window.
  g_recorded.other = nullptr;
  DestroyWindow(dialog);
}

// A control's text set from another thread: a busy owner keeps the sender
// waiting; an owner waiting for messages has it set at once (the sender
// may answer for it) and still wakes to paint it.
TEST_F(MessagesTest, AControlsTextFromAnotherThreadWaitsOnlyForABusyOwner) {
  HWND dialog = NewDialog();
  HWND text = GetDlgItem(dialog, kText);
  ASSERT_NE(text, nullptr);
  // Empties the queue so the later GetMessageW loop sees only what the text changes cause.
  Drain();
  std::atomic<bool> returned{false};
  std::thread busy_sender([&] {
    EXPECT_TRUE(SetWindowTextW(text, TEXT("one")));
    returned = true;
  });
  // This thread is asleep, not retrieving messages, so the first sender must still be waiting.
  Sleep(50);
  EXPECT_FALSE(returned);
  MSG msg;
  while (!returned) PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);
  busy_sender.join();
  // Paints now so the first change leaves no pending WM_PAINT to show up in seen.
  UpdateWindow(dialog);

  std::atomic<bool> painted{false};
  std::thread idle_sender([&] {
    Sleep(20);  // mostly finds the owner in GetMessage
    EXPECT_TRUE(SetWindowTextW(text, TEXT("two")));
    WCHAR buffer[8];
    EXPECT_EQ(GetWindowTextW(text, buffer, 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"two");
    // Waits up to about 30 seconds for the paint before posting WM_APP, so the loop cannot stop
    // before the static has been painted.
    for (int i = 0; i < 30000 && !painted; ++i) Sleep(1);
    PostMessageW(dialog, WM_APP, 0, 0);
  });
  std::vector<std::pair<HWND, UINT>> seen;
  while (GetMessageW(&msg, NULL, 0, 0)) {
    seen.emplace_back(msg.hwnd, msg.message);
    DispatchMessageW(&msg);
    if (msg.message == WM_PAINT) painted = true;
    if (msg.message == WM_APP) break;
  }
  idle_sender.join();
  // The text change itself is never retrieved as a message; only the static's paint and the posted
  // WM_APP are.
  EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{text, WM_PAINT},
                                                      {dialog, WM_APP}}));
  DestroyWindow(dialog);
}

TEST_F(MessagesTest, PostedMessagesArriveInOrder) {
  HWND dialog = NewDialog();
  std::thread poster([&] {
    for (WPARAM i = 0; i < 500; ++i) PostMessageW(dialog, WM_APP, i, 0);
    // Posted last, WM_QUIT makes GetMessageW return 0 and ends the loop; none of the messages are
    // dispatched.
    PostMessageW(dialog, WM_QUIT, 0, 0);
  });
  std::vector<WPARAM> seen;
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0)) {
    if (msg.message == WM_APP) seen.push_back(msg.wParam);
  }
  poster.join();
  ASSERT_EQ(seen.size(), 500u);
  for (WPARAM i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
  DestroyWindow(dialog);
}

TEST_F(MessagesTest, PaintAndTimersComeLastAndTimersCoalesce) {
  HWND dialog = NewDialog();
  // Timer id 9 with a 10 ms period and no callback, so it arrives as WM_TIMER.
  ASSERT_EQ(SetTimer(dialog, 9, 10, NULL), 9u);
  Sleep(80);  // several periods pass
  SetDlgItemTextW(dialog, kText, TEXT("changed"));
  for (WPARAM i = 0; i < 3; ++i) PostMessageW(dialog, WM_APP, i, 0);
  std::vector<UINT> seen;
  MSG msg;
  while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
    seen.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  // Although the timer expired several times before the posts, the three posted messages come
  // first, then one paint, then a single WM_TIMER.
  EXPECT_EQ(seen,
            (std::vector<UINT>{WM_APP, WM_APP, WM_APP, WM_PAINT, WM_TIMER}));
  EXPECT_TRUE(KillTimer(dialog, 9));
  // The timer is already gone, so a second kill fails.
  EXPECT_FALSE(KillTimer(dialog, 9));
  DestroyWindow(dialog);
}

class QuittingDialog : public CDialog {
 public:
  QuittingDialog() : CDialog(kDialog) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Exit code 5 is posted while the modal loop is starting.
    PostMessageW(m_hWnd, WM_QUIT, 5, 0);
    return TRUE;
  }
};

TEST_F(MessagesTest, QuitEndsAModalLoopAndIsPostedAgain) {
  QuittingDialog dialog;
  // DoModal reports -1 when WM_QUIT ends the loop, and the quit is put back on the queue with its
  // wParam intact.
  EXPECT_EQ(dialog.DoModal(), -1);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
}

class KeyedDialog : public CDialog {
 public:
  explicit KeyedDialog(WPARAM key) : CDialog(kDialog), key_(key) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The key-down is posted to the dialog itself, so the modal loop has to route it.
    PostMessageW(m_hWnd, WM_KEYDOWN, key_, 0);
    return TRUE;
  }

 private:
  WPARAM key_;
};

TEST_F(MessagesTest, EnterAndEscapeEndADialogWithOkAndCancel) {
  KeyedDialog enter(VK_RETURN), escape(VK_ESCAPE);
  EXPECT_EQ(enter.DoModal(), IDOK);
  EXPECT_EQ(escape.DoModal(), IDCANCEL);
}

// What Enter sends, with the focus where the dialog's creation put it.
struct EnterRecord {
  // Returned from WM_INITDIALOG; FALSE means the dialog procedure sets no focus.
  BOOL init_result = TRUE;
  WPARAM command = 0;
  LPARAM control = 0;
};
EnterRecord g_enter;

INT_PTR CALLBACK EnterProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return g_enter.init_result;
  if (message == WM_COMMAND) {
    g_enter.command = wParam;
    g_enter.control = lParam;
    return TRUE;
  }
  return FALSE;
}

TEST_F(MessagesTest, EnterClicksTheFocusedPushButtonElseTheDefault) {
  struct {
    int dialog;
    BOOL init_result;  // TRUE: the focus goes to the first tab stop
    int id;            // the button Enter clicks
    bool from_button;  // lParam names that button, not 0
  } cases[] = {
      {kTabStops, TRUE, kPlain, true},      // focused, though not default
      {kTabStops, FALSE, kDefault, true},   // no focus set: the default
      {kNoTabStops, TRUE, kDefault, true},  // nothing takes the focus
      {kStaticOnly, TRUE, IDOK, false},     // a focused static is no button
      {kDialog, TRUE, IDOK, false},         // no default button at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.init_result);
    // Only init_result is given; command and control start at 0 for each case.
    g_enter = EnterRecord{c.init_result};
    HWND dialog = CreateDialogParamW(NULL, MAKEINTRESOURCEW(c.dialog), NULL,
                                     EnterProc, 0);
    ASSERT_NE(dialog, nullptr);
    // Built by hand and given straight to IsDialogMessageW, without passing through the queue.
    MSG enter{dialog, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &enter));
    // The control id is in the low word and BN_CLICKED in the high word; in the IDOK cases no
    // button carries that id, so lParam is 0.
    EXPECT_EQ(g_enter.command, MAKEWPARAM(c.id, BN_CLICKED));
    EXPECT_EQ(
        g_enter.control,
        c.from_button ? reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.id)) : 0);
    MSG escape{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &escape));
    // Escape sends IDCANCEL whatever the dialog holds.
    EXPECT_EQ(g_enter.command, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    DestroyWindow(dialog);
  }
}

TEST_F(MessagesTest, WrongAndDestroyedWindowsAreRefused) {
  HWND dialog = NewDialog();
  HWND text = GetDlgItem(dialog, kText);
  ASSERT_NE(text, nullptr);
  WCHAR buffer[32];
  EXPECT_EQ(GetWindowTextW(text, buffer, 32), 4);
  EXPECT_EQ(std::u16string(buffer), u"text");
  EXPECT_TRUE(DestroyWindow(dialog));
  // Both stale handles and a made-up one must be refused in the same way.
  for (HWND gone : {dialog, text, reinterpret_cast<HWND>(0x5678)}) {
    // The sentinel proves that SendMessageW itself sets the error.
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(SendMessageW(gone, WM_APP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageW(gone, WM_APP, 0, 0));
    EXPECT_FALSE(DestroyWindow(gone));
  }
  // No dialog with id 999 is in the table.
  EXPECT_EQ(
      CreateDialogParamW(NULL, MAKEINTRESOURCEW(999), NULL, RecordingProc, 0),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(MessagesTest, AfxBeginThreadRunsTheProcedureOnItsOwnThread) {
  static std::atomic<DWORD> ran_on{0};
  static int value = 7;
  ran_on = 0;
  // The lambda captures nothing, since it uses only statics, so it converts to a plain thread
  // procedure.
  CWinThread* thread = AfxBeginThread(
      [](LPVOID param) -> UINT {
        // Nonzero only if the parameter arrived pointing at 7; the value is then the worker's
        // thread id.
        ran_on = GetCurrentThreadId() *
                 static_cast<DWORD>(*static_cast<int*>(param) == 7);
        return 0;
      },
      &value);
  ASSERT_NE(thread, nullptr);  // deletes itself when the procedure returns
  // Polls for up to about 30 seconds because the test keeps no handle to wait on.
  for (int i = 0; i < 30000 && ran_on == 0; ++i) Sleep(1);
  EXPECT_NE(ran_on, 0u);
  EXPECT_NE(ran_on, GetCurrentThreadId());
}

}  // namespace
