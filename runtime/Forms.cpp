/*
 * Gives forms their top-level frame, visibility and closing rules, and runs the one application
 * object that owns them. FormsUnitInitialize makes the application. CreateForm hands each new form
 * to FormCreated, and the first one becomes the main form. Run shows that form and loops through
 * HandleMessage, which dispatches one queued message or does idle processing. Closing the main
 * form posts WM_QUIT, and ProcessMessage turns that into FTerminated. Release posts CM_RELEASE to
 * the application's hidden window, whose WndProc frees the form later, while exceptions from the
 * loop and the window procedure go through HandleException to OnException or ShowException.
 */
#include "runtime/Forms.h"

#include <algorithm>
#include <filesystem>

#include "runtime/ComponentStreamText.h"

// Null outside FormsUnitInitialize/FormsUnitFinalize; CreateParams, Close and Release check it
// before use.
TApplication* Application = nullptr;

namespace {

// The platform's palette messages (WM_QUERYNEWPALETTE, WM_PALETTECHANGED), which a form passes
// on to its controls as PaletteChanged.
constexpr UINT kQueryNewPaletteMessage = 0x030F;
constexpr UINT kPaletteChangedMessage = 0x0311;

}  // namespace

void FormsUnitInitialize() {
  // A second call keeps the existing object; the application has no owner, so only
  // FormsUnitFinalize frees it.
  if (Application == nullptr) Application = new TApplication(nullptr);
}

void FormsUnitFinalize() {
  // The forms' components still reach the application while they go.
  delete Application;
  // Cleared so that later checks against Application see no object instead of a freed one.
  Application = nullptr;
}

const TTypeInfo& EnumTypeInfo(TypeTag<TFormBorderStyle>) {
  // The names follow the enum's declaration order, so a name's position matches its enumerator's
  // value; built once on the first call.
  static const TTypeInfo info = MakeEnumTypeInfo(
      "TFormBorderStyle",
      {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
  return info;
}

// ---- TCustomForm ----

const TClassInfo& TCustomForm::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TCustomForm>();
  return info;
}

// A new form starts hidden, uses its own colour rather than its parent's, and measures 320 by 240.
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  FVisible = false;
  FParentColor = false;
  FColor = clBtnFace;
  FWidth = 320;
  FHeight = 240;
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  // Setting the same style again does not rebuild the window.
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // Without a window, FrameStyle picks up the new style when the window is first made.
  if (!HandleAllocated()) return;
  // The frame comes from the styles given at creation, so the window is destroyed and made again;
  // the new one is then shown if the form is visible.
  DestroyHandle();
  HandleNeeded();
  if (FVisible) ShowWindowState();
}

void TCustomForm::FrameStyle(DWORD& Style, DWORD& ExStyle) {
  // A form placed inside another control gets the ordinary child-control frame.
  if (Parent() != nullptr) {
    inherited::FrameStyle(Style, ExStyle);
    return;
  }
  // Only the two tool-window styles set an extended style; every other case leaves it 0.
  ExStyle = 0;
  switch (FBorderStyle) {
    case bsNone:
      Style = WS_POPUP;
      break;
    case bsSingle:
      Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case bsSizeable:
      Style = WS_OVERLAPPEDWINDOW;
      break;
    case bsDialog:
      Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
      break;
    case bsToolWindow:
      Style = WS_CAPTION | WS_SYSMENU;
      ExStyle = WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      Style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      ExStyle = WS_EX_TOOLWINDOW;
      break;
  }
  // Keeps the form's painting off its child controls.
  Style |= WS_CLIPCHILDREN;
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Top-level forms belong to the application's window, which takes them along when it goes.
  if (Parent() == nullptr && Application != nullptr) Params.WndParent = Application->Handle();
}

void TCustomForm::ShowWindowState() {
  if (Parent() != nullptr) {
    inherited::ShowWindowState();
    return;
  }
  // Hiding checks HandleAllocated first, so a hidden form without a window does not get one just
  // to hide it.
  if (FVisible)
    ShowWindow(Handle(), SW_SHOWNORMAL);
  else if (HandleAllocated())
    ShowWindow(Handle(), SW_HIDE);
}

void TCustomForm::Show() {
  SetVisible(true);
  // A form that was visible already comes to the front.
  SetForegroundWindow(Handle());
}

bool TCustomForm::CloseQuery() {
  // Closing is allowed unless OnCloseQuery clears the flag.
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  // caNone cancels the close for every form, the main form included.
  if (action == caNone) return;
  // For the main form, any action other than caNone ends the application, caHide included; the
  // form itself stays until the application is freed.
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      ShowWindow(Handle(), SW_MINIMIZE);
      break;
    // caFree: the form is freed later through Release, because Close can run inside the form's own
    // message handling (WM_CLOSE).
    default:
      Release();
      break;
  }
}

void TCustomForm::Release() {
  // Posted, not sent, so the form lives until the application's loop reaches the message; with no
  // application nothing happens.
  if (Application != nullptr)
    PostMessageA(Application->Handle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

void TCustomForm::DestroyWindowAndComponents() {
  // Destroying is called first, then the window goes, then the components, all while the derived
  // form is still whole.
  Destroying();
  DestroyHandle();
  DestroyComponents();
}

// The form itself is the root that the component text fills.
void TCustomForm::ReadFormText(std::string_view Text) { ReadComponentText(Text, this); }

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE:
      // Closing is the form's decision (OnCloseQuery, OnClose), not the window's default.
      Close();
      return;
    case WM_ACTIVATE:
      // The low word is WA_INACTIVE on deactivation; the events run only after the inherited
      // handling.
      FActive = LOWORD(Message.WParam) != WA_INACTIVE;
      inherited::WndProc(Message);
      if (FActive && OnActivate) OnActivate(this);
      if (!FActive && OnDeactivate) OnDeactivate(this);
      return;
    case kQueryNewPaletteMessage:
      Message.Result = PaletteChanged(true) ? TRUE : FALSE;
      return;
    case kPaletteChangedMessage:
      // The form's own change needs no second round.
      if (reinterpret_cast<HWND>(Message.WParam) != Handle()) PaletteChanged(false);
      return;
    case WM_SHOWWINDOW:
      // FVisible follows WM_SHOWWINDOW, so it also tracks visibility changes that do not come
      // through SetVisible.
      FVisible = Message.WParam != 0;
      inherited::WndProc(Message);
      if (FVisible && OnShow) OnShow(this);
      if (!FVisible && OnHide) OnHide(this);
      return;
    default:
      inherited::WndProc(Message);
  }
}

// ---- TForm ----

const TClassInfo& TForm::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TForm>({
      Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone),
      Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
          .Default(bsSizeable),
      Property("Caption", &TControl::Caption, &TControl::SetCaption),
      Property("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight),
      Property("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth),
      Property("Color", ColorTypeInfo(), &TControl::Color, &TControl::SetColor),
      Property("Cursor", CursorTypeInfo(), &TControl::Cursor, &TControl::SetCursor)
          .Default(crDefault),
      Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true),
      Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(false),
      Property("OnActivate", &TCustomForm::OnActivate, &TCustomForm::OnActivate),
      Property("OnClick", &TControl::OnClick, &TControl::OnClick),
      Property("OnClose", &TCustomForm::OnClose, &TCustomForm::OnClose),
      Property("OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::OnCloseQuery),
      Property("OnDeactivate", &TCustomForm::OnDeactivate, &TCustomForm::OnDeactivate),
      Property("OnHide", &TCustomForm::OnHide, &TCustomForm::OnHide),
      Property("OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown),
      Property("OnKeyPress", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress),
      Property("OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp),
      Property("OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown),
      Property("OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove),
      Property("OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp),
      Property("OnResize", &TControl::OnResize, &TControl::OnResize),
      Property("OnShow", &TCustomForm::OnShow, &TCustomForm::OnShow),
  });
  return info;
}

// ---- TApplication ----

namespace {

std::string ExecutableName() {
  std::error_code error;
  // Reads the running program's path from Linux /proc and keeps the name without its extension; on
  // failure the title is empty and exception reports carry no prefix.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : executable.stem().string();
}

}  // namespace

LRESULT ApplicationWindowProcedure(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* application = static_cast<TApplication*>(WindowObject(Window, Msg, LParam));
  // Messages that reach no application object get the default processing.
  if (application == nullptr) return DefWindowProcA(Window, Msg, WParam, LParam);
  // FHandle is set during CreateWindowExA itself, which is why Handle() reads FHandle after the
  // call instead of the call's result.
  if (Msg == WM_NCCREATE) application->FHandle = Window;
  LRESULT result = 0;
  // An exception is reported here instead of leaving the window procedure, and the message's
  // result is then 0.
  try {
    result = application->WndProc(Msg, WParam, LParam);
  } catch (...) {
    application->HandleException(application);
  }
  // Cleared after the last message, so the destructor does not destroy the window again.
  if (Msg == WM_NCDESTROY) application->FHandle = nullptr;
  return result;
}

const TClassInfo& TApplication::StaticClassInfo() {
  static const TClassInfo info = DefineClass<TApplication>();
  return info;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FTitle(ExecutableName()) {}

TApplication::~TApplication() {
  Destroying();
  // Frees the newest component first; the loop ends only because each delete takes the component
  // off this owner's list.
  while (ComponentCount() > 0) {
    TComponent* component = Components(ComponentCount() - 1);
    if (auto* form = dynamic_cast<TCustomForm*>(component)) form->DestroyWindowAndComponents();
    delete component;
  }
  if (FHandle != nullptr) DestroyWindow(FHandle);
}

HWND TApplication::Handle() {
  if (FHandle != nullptr) return FHandle;
  static constexpr const char* kClassName = "TApplication";
  // The window class is registered on the first call in the process and reused afterwards.
  if (!GetClassInfoA(nullptr, kClassName, nullptr)) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ApplicationWindowProcedure;
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
  }
  // Hidden and without extent: it exists for its messages only.
  CreateWindowExA(0, kClassName, FTitle.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                  this);
  // FHandle is still null only if creation failed before WM_NCCREATE reached the application.
  if (FHandle == nullptr) throw EOutOfResources(SWindowCreate);
  return FHandle;
}

void TApplication::FormCreated(TCustomForm* Form) {
  // Only the first form created becomes the main form; later calls do nothing.
  if (FMainForm != nullptr) return;
  Form->HandleNeeded();
  FMainForm = Form;
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Prevents MainForm() and Run() from using a freed main form.
  if (Operation == opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::Run() {
  // Reset, so Run may be called again after an earlier termination.
  FTerminated = false;
  if (FMainForm != nullptr) FMainForm->Show();
  while (!FTerminated) {
    try {
      // An exception in a message handler is reported and the loop continues.
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::HandleMessage() {
  if (!ProcessMessage()) Idle();
}

void TApplication::ProcessMessages() {
  // Returns once the queue is empty; a WM_QUIT met here only sets FTerminated, which Run checks.
  while (ProcessMessage()) {
  }
}

bool TApplication::ProcessMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  // WM_QUIT is never dispatched: it only ends Run's loop.
  if (message.message == WM_QUIT) {
    FTerminated = true;
  } else {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return true;
}

void TApplication::Idle() {
  // With the default, WaitMessage blocks until a new message arrives; an exception in OnIdle
  // leaves done at its last value.
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
  // A handler asking to be called again still waits for the clock's next millisecond: idle work
  // here goes by that clock and finds nothing new before then, so calling it sooner only spins.
  if (done)
    WaitMessage();
  else
    WaitMessageOrNextTick();
}

// WM_QUIT is queued behind the messages already waiting, so those are handled first.
void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::HookMainWindow(TWindowHook Hook) {
  // The newest hook sees the messages first, as with stacked window procedures.
  FWindowHooks.insert(FWindowHooks.begin(), Hook);
}

void TApplication::UnhookMainWindow(TWindowHook Hook) {
  auto found = std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook);
  // Removes only the first equal hook, so a hook added twice needs two calls.
  if (found != FWindowHooks.end()) FWindowHooks.erase(found);
}

LRESULT TApplication::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage message{Msg, WParam, LParam, 0};
  bool handled = false;
  // A hook may unhook itself or others while it runs: only hooks still hooked are called.
  for (const TWindowHook& hook : std::vector<TWindowHook>(FWindowHooks)) {
    if (std::find(FWindowHooks.begin(), FWindowHooks.end(), hook) == FWindowHooks.end()) continue;
    hook(message, handled);
    if (handled) return message.Result;
  }
  switch (Msg) {
    case WM_ACTIVATEAPP:
      FActive = WParam != 0;
      // Posted, so OnActivate and OnDeactivate run later as CM_ACTIVATE/CM_DEACTIVATE, which the
      // hooks see first.
      PostMessageA(FHandle, FActive ? CM_ACTIVATE : CM_DEACTIVATE, 0, 0);
      return 0;
    case CM_ACTIVATE:
      if (OnActivate) OnActivate(this);
      return 0;
    case CM_DEACTIVATE:
      if (OnDeactivate) OnDeactivate(this);
      return 0;
    case CM_RELEASE:
      // LParam carries the form pointer that Release posted.
      ReleaseForm(reinterpret_cast<TCustomForm*>(LParam));
      return 0;
    case WM_CLOSE:
      // Closing the application's window closes the main form, with its OnCloseQuery and OnClose.
      if (FMainForm != nullptr) FMainForm->Close();
      return 0;
    default:
      return DefWindowProcA(FHandle, Msg, WParam, LParam);
  }
}

void TApplication::ReleaseForm(TCustomForm* Form) {
  // The form may have gone since the request was posted: only a form still owned here is freed.
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (Components(i) == Form) {
      Form->DestroyWindowAndComponents();
      delete Form;
      return;
    }
}

void TApplication::HandleException(TObject* Sender) {
  try {
    // Rethrows the exception being handled, so this must be called from inside a catch handler.
    throw;
  } catch (Exception& E) {
    ReportException(Sender, E);
  } catch (std::exception& E) {
    // A standard exception is wrapped with its what() text, so OnException always receives an
    // Exception.
    Exception wrapped(E.what());
    ReportException(Sender, wrapped);
  }
}

void TApplication::ReportException(TObject* Sender, Exception& E) {
  if (OnException)
    OnException(Sender, E);
  else
    ShowException(E);
}

void TApplication::ShowException(const Exception& E) {
  std::string text = E.Message();
  // Adds a full stop when the message lacks end punctuation: "File not found" becomes "File not
  // found."; an empty message stays empty.
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  // With title "Editor" the line is "Editor: File not found."; with an empty title the prefix is
  // left out.
  FReports.Write((FTitle.empty() ? "" : FTitle + ": ") + text);
}
